#pragma once
// Credentials of other sign-in providers for the authentication client, and the phone-number
// provider: a code sent by SMS, then a credential from (verification id, code).
//
//   PhoneAuthProvider provider = PhoneAuthProvider::getInstance(Auth::defaultInstance());
//   provider.verifyPhoneNumber({"+905551234567", 60}, {
//       .verificationCompleted = [](const Credential& c) { ... },
//       .verificationFailed = [](const std::string& error, const std::string& code) { ... },
//       .codeSent = [](const std::string& id, const ForceResendingToken&) { ... },
//       .codeAutoRetrievalTimeOut = [](const std::string& id) { ... }});
//   Credential c = PhoneAuthProvider::getCredential(id, typedCode);
//
// A desktop never reads the SMS itself: codeAutoRetrievalTimeOut follows codeSent once the
// time-out (unscaled time) has passed, and the player types the code. The handlers run on the
// main thread. Verification ids and codes are secrets: never log or show them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillo::backend {

class Auth;

// What signs in or links, as the sign-in clients hand it over: a Google ID token, or a phone
// verification.
struct Credential {
    std::string provider;  // "google.com" or "phone"; empty: no credential
    std::string idToken;
    std::string accessToken;
    std::string verificationId;
    std::string code;
    bool valid() const { return !provider.empty(); }
};
// A Google credential from the tokens of a Google sign-in (either may be empty).
Credential googleCredential(const std::string& idToken, const std::string& accessToken);

struct GoogleAuthProvider {
    static Credential getCredential(const std::string& idToken, const std::string& accessToken);
};

// Handed with codeSent; passing it back asks for the same number again sooner (the backend
// rations codes per number either way).
struct ForceResendingToken {
    std::string number;
};

struct PhoneAuthOptions {
    std::string phoneNumber;  // E.164, as the player typed it
    uint32_t autoRetrievalTimeoutMs = 60;
    const ForceResendingToken* forceResendingToken = nullptr;
    // When set, nothing is called once it is gone (the screen that asked was closed).
    std::weak_ptr<const void> owner;
};

struct PhoneAuthHandlers {
    std::function<void(const Credential&)> verificationCompleted;
    // `code` is the service's ("INVALID_PHONE_NUMBER", "TOO_MANY_ATTEMPTS_TRY_LATER",
    // "NETWORK_ERROR"…), for telling the player why; `error` the whole text.
    std::function<void(const std::string& error, const std::string& code)> verificationFailed;
    std::function<void(const std::string& verificationId, const ForceResendingToken&)> codeSent;
    std::function<void(const std::string& verificationId)> codeAutoRetrievalTimeOut;
};

class PhoneAuthProvider {
  public:
    static PhoneAuthProvider getInstance(Auth& auth);
    void verifyPhoneNumber(const PhoneAuthOptions& options, PhoneAuthHandlers handlers);
    static Credential getCredential(const std::string& verificationId, const std::string& code);

  private:
    explicit PhoneAuthProvider(Auth& auth) : auth_(&auth) {}
    Auth* auth_;
};

}  // namespace quillo::backend
