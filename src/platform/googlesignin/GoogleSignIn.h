#pragma once
// The Google-account sign-in client: OpenID Connect with the authorization code flow, PKCE and a
// loopback redirect (RFC 8252). The system browser opens the provider's sign-in page; a listener
// on 127.0.0.1 takes the redirect, checks `state`, and the code is exchanged for tokens. The
// provider is the setting GoogleSignIn.Issuer (Google's, or the backend's development provider);
// its endpoints come from its discovery document unless set. The refresh token is kept in the
// protected credential store for silent sign-in; sign-out forgets it, disconnect also revokes it.
//
//   GoogleSignIn::configuration() = {.webClientId = id, .requestIdToken = true};
//   GoogleSignIn::defaultInstance().signIn().then([](const SignInResult& r) { ... });
//
// Main thread only; results complete on the main thread (frame step 3). An interactive sign-in
// the player abandons ends as canceled after GoogleSignIn.TimeoutSeconds of unscaled time.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Async.h"
#include "platform/googlesignin/LoopbackListener.h"

namespace quillo::credentials {
class CredentialStore;
}

namespace quillo::googlesignin {

enum class StatusCode {
    SuccessCached,
    Success,
    ApiNotConnected,
    Canceled,
    Interrupted,
    InvalidAccount,
    Timeout,
    DeveloperError,
    InternalError,
    NetworkError,
    Error,
    SignInRequired,
};
const char* statusCodeName(StatusCode code);

struct Configuration {
    std::string webClientId;  // the OAuth client id the provider knows the game by
    bool requestIdToken = false;
    bool requestEmail = false;
    bool requestProfile = true;
    bool useGameSignIn = false;  // the games services' sign-in: not on this platform
};

struct User {
    std::string userId;  // the provider's subject
    std::string displayName;
    std::string email;
    std::string idToken;  // only when asked for; never logged or shown
    std::string imageUrl;
};

// The failure behind a faulted sign-in.
struct SignInError {
    StatusCode status = StatusCode::Error;
    std::string message;
};

enum class ResultStatus { Completed, Canceled, Faulted };

struct SignInResult {
    ResultStatus status = ResultStatus::Completed;
    User user;
    std::vector<SignInError> innerErrors;  // the first names what failed
    std::string error;                     // the failure's full text

    bool isCompleted() const { return status == ResultStatus::Completed; }
    bool isCanceled() const { return status == ResultStatus::Canceled; }
    bool isFaulted() const { return status == ResultStatus::Faulted; }
    static SignInResult ok(User u);
    static SignInResult canceled();
    static SignInResult failed(StatusCode code, std::string message);
};

using SignInTask = qe::Async<SignInResult>;

class GoogleSignIn {
  public:
    // What the next sign-in asks for.
    static Configuration& configuration();
    static GoogleSignIn& defaultInstance();
    static void resetDefaultInstance();

    // Opens the provider's page: the system browser by default. Tests and the automation
    // driver put their own in (they fill the page over HTTP, as a browser would). The function
    // returns false when it could not open the page.
    using Browser = std::function<bool(const std::string& url)>;
    static void setBrowser(Browser browser);

    explicit GoogleSignIn(std::shared_ptr<credentials::CredentialStore> store = nullptr);
    ~GoogleSignIn();
    GoogleSignIn(const GoogleSignIn&) = delete;
    GoogleSignIn& operator=(const GoogleSignIn&) = delete;

    SignInTask signIn();
    // Ends the interactive sign-in under way as canceled: the player stopped waiting for the
    // browser. Nothing when none is under way.
    void cancel();
    bool signingIn() const { return flow_ != nullptr; }
    // With the kept refresh token; SignInRequired when there is none or it no longer works.
    SignInTask signInSilently();
    // Forgets the account on this device.
    void signOut();
    // Also revokes the grant at the provider.
    void disconnect();
    // The account of the last sign-in, or nullptr.
    const User* currentUser() const { return user_ ? &*user_ : nullptr; }

    struct Flow;

  private:
    // By value: `flow` may be flow_ itself, which this resets.
    void finish(std::shared_ptr<Flow> flow, SignInResult result);
    // The browser's arrival at the loopback address (on the listener's thread).
    LoopbackListener::Page redirected(std::weak_ptr<Flow> flow, std::weak_ptr<int> alive,
                                      const LoopbackListener::Query& query);
    std::shared_ptr<credentials::CredentialStore> store_;
    std::optional<User> user_;
    std::shared_ptr<Flow> flow_;  // the interactive sign-in under way
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quillo::googlesignin
