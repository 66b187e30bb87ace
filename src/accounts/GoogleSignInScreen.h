#pragma once
// The home scene's Google-account sign-in and phone verification. A short form (first name,
// last name, age) seeds the first player record; the Google-account client gets an ID token and
// the authentication service signs in with it. A phone number proven by an SMS code is linked
// to the signed-in account and written into the player record. `ChancePhoneNumber` keeps the
// form's sign-in button unavailable until all three inputs were edited.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Widget.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"
#include "platform/googlesignin/GoogleSignIn.h"

namespace quillo::accounts {

class GoogleSignin : public qe::ComponentT<GoogleSignin> {
  public:
    static constexpr const char* kTypeName = "GoogleSignin";
    // At most this many status lines are kept.
    static constexpr size_t kStatusLines = 5;

    qe::Ref<qe::Label> statusText;
    std::vector<std::string> messages;  // oldest first
    qe::Ref<qe::TextInput> Name;
    qe::Ref<qe::TextInput> Surname;
    qe::Ref<qe::TextInput> Age;
    qe::Ref<qe::Label> SignedUsername;
    qe::Ref<qe::TextInput> txtPhoneCountryNumber;
    qe::Ref<qe::TextInput> txtPhoneNumber;
    qe::Ref<qe::TextInput> txtCodeNumber;
    qe::Ref<qe::Label> txtBtnGetCode;
    qe::ObjRef VerifyCodePanel;
    qe::ObjRef PhoneNumberVerifacionPanel;
    qe::ObjRef Account;
    qe::ObjRef Loading;
    // The verification id of the last code sent. A secret: neither shown, logged nor inspected.
    std::string phoneId;
    std::string webClientId;  // the setting GoogleSignin.webClientId
    googlesignin::Configuration configuration;

    // What the player is told: how the phone number fares (why a code did not go out, why a
    // code linked nothing, that it did), and a Google sign-in under way or why it failed, with
    // a button to stop waiting or to close.
    qe::Ref<qe::Label> PhoneMessage;
    qe::ObjRef PhoneHint;  // the example's line, which a message takes the place of
    qe::ObjRef SignInProgress;
    qe::Ref<qe::Label> SignInProgressText;
    qe::Ref<qe::Label> SignInProgressButton;
    qe::ObjRef SignInSpinner;

    void describe(qe::Fields& f) override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void SaveLoginibfo();
    void OnSignIn();
    void OnSignInSilently();
    void OnGamesSignIn();
    void OnSignOut();
    void OnDisconnect();
    void OnGoogleAuthenticationFinished(const googlesignin::SignInResult& result);
    void AddStatusText(const std::string& text);
    void PhoneGetVerificationCode_Click();
    void PhoneVerifyCode_Click();
    void OnVerifyCode(const backend::Credential& credential);
    qe::Routine UpdatePhoneNumber();
    // The progress panel's button: stops waiting for the browser, or closes the panel.
    void CloseSignIn();

  private:
    // Starts a sign-in of the client with `configuration` as it stands.
    void startSignIn(bool silent);
    // The welcome line follows whoever is signed in, wherever they signed in.
    void followUser();
    void sayPhone(const std::string& word, bool good = false);
    // Shows the progress panel: `word` says what happens; `busy` while the sign-in runs.
    void progress(const std::string& word, bool busy);
    backend::Auth* auth = nullptr;
    std::optional<backend::DbRef> reference;
    int stateHandler_ = 0;
    bool canceling_ = false;  // the player pressed the progress panel's cancel
};

class ChancePhoneNumber : public qe::ComponentT<ChancePhoneNumber> {
  public:
    static constexpr const char* kTypeName = "ChancePhoneNumber";
    qe::ObjRef SigninButton;
    qe::ObjRef PassiveButtonLogin;
    qe::ObjRef ErrorSignMessage;
    qe::Ref<qe::TextInput> Name;
    qe::Ref<qe::TextInput> Surname;
    qe::Ref<qe::TextInput> Age;
    bool Name2 = false;
    bool Surname2 = false;
    bool Age2 = false;

    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;
    void NameValueChangeCheck() { Name2 = true; }
    void SurnameValueChangeCheck() { Surname2 = true; }
    void AgeValueChangeCheck() { Age2 = true; }
};

}  // namespace quillo::accounts
