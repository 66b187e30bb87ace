#pragma once
// The authentication client: e-mail and password accounts on the backend, the signed-in user,
// its state-changed event, profile and password updates and account mails. The session (its
// refresh token) is kept in the protected credential store and restored at the next launch.
// Everything here is main-thread only; results complete in frame step 3.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/BackendResult.h"
#include "platform/backend/HttpClient.h"
#include "platform/backend/PhoneAuth.h"

namespace quillo::credentials {
class CredentialStore;
}

namespace quillo::backend {

struct User {
    std::string uid;
    std::string email;
    std::string displayName;
    std::string photoUrl;
    std::string phoneNumber;
    std::string providerId;
    bool emailVerified = false;
};

struct UserProfile {
    std::optional<std::string> displayName;
    std::optional<std::string> photoUrl;
};

struct AuthOptions {
    std::string baseUrl;  // empty: the setting BackendUrl at each call
    std::shared_ptr<credentials::CredentialStore> credentials;  // null: the default store
    std::function<int64_t()> clock;  // seconds since the epoch; tests replace it
};

class Auth {
  public:
    static Auth& defaultInstance();
    // Drops the default instance, as at the end of a run; the next use starts afresh.
    static void resetDefaultInstance();

    explicit Auth(AuthOptions options = {});
    ~Auth();
    Auth(const Auth&) = delete;
    Auth& operator=(const Auth&) = delete;

    // The signed-in user, or nullptr.
    const User* currentUser() const { return user_ ? &*user_ : nullptr; }

    // Called on the main thread whenever a user signs in or out (and once the saved session
    // is restored at start). Returns an id for removeStateChanged.
    int addStateChanged(std::function<void()> handler);
    void removeStateChanged(int id);

    Task<User> createUserWithEmailAndPasswordAsync(const std::string& email,
                                                   const std::string& password);
    Task<User> signInWithEmailAndPasswordAsync(const std::string& email,
                                               const std::string& password);
    // A Google ID token or a phone verification (PhoneAuth.h) signs in; the account is made on
    // first use.
    Task<User> signInWithCredentialAsync(const Credential& credential);
    // Adds the credential to the signed-in account; CREDENTIAL_ALREADY_IN_USE when it belongs to
    // another one.
    Task<User> linkWithCredentialAsync(const Credential& credential);
    void signOut();
    Task<Unit> updateUserProfileAsync(const UserProfile& profile);
    // Needs a recent sign-in (reauthenticateAsync) or fails with CREDENTIAL_TOO_OLD_LOGIN_AGAIN.
    Task<Unit> updatePasswordAsync(const std::string& newPassword);
    Task<Unit> reauthenticateAsync(const std::string& email, const std::string& password);
    // Deletes the signed-in account with everything the service keeps about it; needs a recent
    // sign-in like updatePasswordAsync. Once done, this device is signed out too.
    Task<Unit> deleteUserAsync();
    Task<Unit> sendPasswordResetEmailAsync(const std::string& email);
    Task<Unit> sendEmailVerificationAsync();
    // From now on the service writes this player's account mails in the app's language (en or
    // tr): every call names it, and the signed-in account keeps it for mails asked for later.
    void useAppLanguage();
    void setLanguageCode(std::string code) { language_ = std::move(code); }
    const std::string& languageCode() const { return language_; }

    // For the other clients: sends req with the current ID token (refreshed when due), on a
    // worker; onWorker receives the reply there. Ordered requests run one after another.
    void authorizedRequest(HttpRequest req, std::function<void(HttpResponse)> onWorker,
                           bool ordered = false);
    std::string baseUrl() const;

    struct Shared;

  private:
    // `secrets` (the password, the tokens) never reach a failure's text.
    Task<User> signInCall(const std::string& route, Json body, std::vector<std::string> secrets);
    Task<Unit> authorizedCall(const std::string& route, Json body,
                              std::function<void(const Json&)> onSuccess);
    void acceptSession(const Json& reply);
    void setUserFrom(const Json& j);
    void saveSession();
    void endSession();
    void fireStateChanged();

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<credentials::CredentialStore> store_;
    std::optional<User> user_;
    std::map<int, std::function<void()>> handlers_;
    std::string language_;
    int nextHandler_ = 1;
};

}  // namespace quillo::backend
