#include "accounts/GoogleSignInScreen.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Settings.h"
#include "kernel/PrefKeys.h"
#include "platform/prefs/Prefs.h"

namespace quillo::accounts {

using namespace kernel;

using googlesignin::GoogleSignIn;

namespace {
[[maybe_unused]] const bool kKeys = qe::Settings::declare({"GoogleSignin.webClientId"});

void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
}  // namespace

void GoogleSignin::describe(qe::Fields& f) {
    f.field("statusText", statusText);
    f.field("Name", Name);
    f.field("Surname", Surname);
    f.field("Age", Age);
    f.field("SignedUsername", SignedUsername);
    f.field("txtPhoneCountryNumber", txtPhoneCountryNumber);
    f.field("txtPhoneNumber", txtPhoneNumber);
    f.field("txtCodeNumber", txtCodeNumber);
    f.field("txtBtnGetCode", txtBtnGetCode);
    f.field("VerifyCodePanel", VerifyCodePanel);
    f.field("PhoneNumberVerifacionPanel", PhoneNumberVerifacionPanel);
    f.field("Account", Account);
    f.field("Loading", Loading);
    f.field("webClientId", webClientId);
    f.op("SaveLoginibfo", [this] { SaveLoginibfo(); });
    f.op("OnSignIn", [this] { OnSignIn(); });
    f.op("OnSignInSilently", [this] { OnSignInSilently(); });
    f.op("OnGamesSignIn", [this] { OnGamesSignIn(); });
    f.op("OnSignOut", [this] { OnSignOut(); });
    f.op("OnDisconnect", [this] { OnDisconnect(); });
    f.op("PhoneGetVerificationCode_Click", [this] { PhoneGetVerificationCode_Click(); });
    f.op("PhoneVerifyCode_Click", [this] { PhoneVerifyCode_Click(); });
}

void GoogleSignin::awake() {
    if (webClientId.empty())
        webClientId = qe::Settings::text("GoogleSignin.webClientId", "quillomar-game");
    configuration = {};
    configuration.webClientId = webClientId;
    configuration.requestIdToken = true;
    configuration.requestProfile = true;
    auth = &backend::Auth::defaultInstance();
}

void GoogleSignin::AddStatusText(const std::string& text) {
    if (messages.size() >= kStatusLines) messages.erase(messages.begin());
    messages.push_back(text);
    std::string joined;
    for (auto& m : messages) joined += "\n" + m;
    if (statusText) statusText->text = joined;
}

void GoogleSignin::SaveLoginibfo() {
    qe::Prefs::setString(pref::Name, Name ? Name->text() : "");
    qe::Prefs::setString(pref::Surname, Surname ? Surname->text() : "");
    int32_t age = 0;
    std::string ageText = Age ? Age->text() : "";
    // An age that is not a whole number is kept as 0, as an absent one reads.
    if (!parseDecimal(ageText, age)) {
        age = 0;
        qe::Log::warning("The age is not a whole number; 0 is kept");
    }
    qe::Prefs::setInt(pref::Age, age);
    qe::Prefs::save();
    OnSignIn();
}

void GoogleSignin::startSignIn(bool silent) {
    auto& client = GoogleSignIn::defaultInstance();
    auto task = silent ? client.signInSilently() : client.signIn();
    std::weak_ptr<qe::Component> self = weak_from_this();
    task.then([this, self](const googlesignin::SignInResult& r) {
        if (!self.expired()) OnGoogleAuthenticationFinished(r);
    });
}

void GoogleSignin::OnSignIn() {
    AddStatusText("Calling SignIn");
    configuration.useGameSignIn = false;
    configuration.requestIdToken = true;
    configuration.requestEmail = true;
    GoogleSignIn::configuration() = configuration;
    startSignIn(false);
}

void GoogleSignin::OnSignInSilently() {
    configuration.useGameSignIn = false;
    configuration.requestIdToken = true;
    GoogleSignIn::configuration() = configuration;
    AddStatusText("Calling SignIn Silently");
    startSignIn(true);
}

void GoogleSignin::OnGamesSignIn() {
    configuration.useGameSignIn = true;
    configuration.requestIdToken = false;
    GoogleSignIn::configuration() = configuration;
    AddStatusText("Calling Games SignIn");
    startSignIn(false);
}

void GoogleSignin::OnSignOut() {
    AddStatusText("Calling SignOut");
    GoogleSignIn::defaultInstance().signOut();
}

void GoogleSignin::OnDisconnect() {
    AddStatusText("Calling Disconnect");
    GoogleSignIn::defaultInstance().disconnect();
}

void GoogleSignin::OnGoogleAuthenticationFinished(const googlesignin::SignInResult& result) {
    if (result.isFaulted()) {
        if (!result.innerErrors.empty()) {
            const auto& e = result.innerErrors.front();
            AddStatusText("Got Error: " + std::string(googlesignin::statusCodeName(e.status)) +
                          " " + e.message);
        } else {
            AddStatusText("Got Unexpected Exception?!?" + result.error);
        }
        return;
    }
    if (result.isCanceled()) {
        AddStatusText("Canceled");
        return;
    }
    AddStatusText("Welcome: " + result.user.displayName + " " + result.user.email + " ");
    if (SignedUsername) SignedUsername->text = "Welcome " + result.user.displayName + "!";
    auto credential = backend::GoogleAuthProvider::getCredential(result.user.idToken, "");
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->signInWithCredentialAsync(credential)
        .then([self](const backend::BackendResult<backend::User>& r) {
            if (self.expired()) return;
            if (r.isCanceled())
                qe::Log::error("SignInWithCredentialAsync was canceled.");
            else if (r.isFaulted())
                qe::Log::error("SignInWithCredentialAsync encountered an error: " + r.error);
            // Signed in: the home scene's panels follow the signed-in state and load the record.
        });
}

void GoogleSignin::PhoneGetVerificationCode_Click() {
    auto provider = backend::PhoneAuthProvider::getInstance(*auth);
    reference = backend::Database::defaultInstance().rootReference();
    std::string country = txtPhoneCountryNumber ? txtPhoneCountryNumber->text() : "";
    std::string number = txtPhoneNumber ? txtPhoneNumber->text() : "";
    qe::Log::info("Verify Phone Number: " + country + number);
    if (txtBtnGetCode) txtBtnGetCode->text = "Resend Verification Code";
    show(VerifyCodePanel, true);
    std::weak_ptr<qe::Component> self = weak_from_this();
    backend::PhoneAuthOptions options;
    // As typed: the country code and the number with nothing added or taken away.
    options.phoneNumber = country + number;
    options.autoRetrievalTimeoutMs = 60;
    options.owner = self;
    provider.verifyPhoneNumber(
        options,
        {.verificationCompleted =
             [this](const backend::Credential& credential) {
                 qe::Log::info(
                     "Auto-sms-retrieval or instant validation has succeeded (Android only).");
                 OnVerifyCode(credential);
             },
         .verificationFailed =
             [](const std::string& error) {
                 qe::Log::info("The verification code was not sent.");
                 qe::Log::info(error);
             },
         .codeSent =
             [this](const std::string& verificationId, const backend::ForceResendingToken&) {
                 qe::Log::info("Verification code was successfully sent via SMS.");
                 // The id is a secret: the line says one came, not what it is.
                 qe::Log::info("Id: (hidden)");
                 phoneId = verificationId;
             },
         .codeAutoRetrievalTimeOut =
             [](const std::string&) {
                 qe::Log::info("Auto-sms-retrieval has timed out");
                 qe::Log::info("Id: (hidden)");
             }});
}

void GoogleSignin::PhoneVerifyCode_Click() {
    OnVerifyCode(backend::PhoneAuthProvider::getCredential(
        phoneId, txtCodeNumber ? txtCodeNumber->text() : ""));
}

void GoogleSignin::OnVerifyCode(const backend::Credential& credential) {
    if (!auth->currentUser()) return;  // the number goes to a signed-in player's account
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->linkWithCredentialAsync(credential)
        .then([this, self](const backend::BackendResult<backend::User>& r) {
            if (self.expired()) return;
            if (r.isCanceled()) {
                qe::Log::error("LinkWithCredentialAsync was canceled.");
                return;
            }
            if (r.isFaulted()) {
                qe::Log::error("LinkWithCredentialAsync encountered an error: " + r.error);
                return;
            }
            qe::Log::info("Credentials successfully linked to the account: " + r.value.displayName +
                          " (" + r.value.uid + ")");
            startRoutine(UpdatePhoneNumber());
        });
}

qe::Routine GoogleSignin::UpdatePhoneNumber() {
    show(Loading, true);
    co_await qe::Wait(1.0f);
    if (const backend::User* user = auth->currentUser()) {
        if (!reference) reference = backend::Database::defaultInstance().rootReference();
        reference->child(db::kPlayers)
            .child(user->uid)
            .child("PhoneNumber")
            .setValueAsync(user->phoneNumber);
    }
    co_await qe::Wait(0.5f);
    show(PhoneNumberVerifacionPanel, false);
    show(Account, false);
    co_await qe::Wait(1.0f);
    show(Account, true);
    co_await qe::Wait(0.5f);
    show(Loading, false);
}

void ChancePhoneNumber::describe(qe::Fields& f) {
    f.field("SigninButton", SigninButton);
    f.field("PassiveButtonLogin", PassiveButtonLogin);
    f.field("ErrorSignMessage", ErrorSignMessage);
    f.field("Name", Name);
    f.field("Surname", Surname);
    f.field("Age", Age);
    f.field("Name2", Name2);
    f.field("Surname2", Surname2);
    f.field("Age2", Age2);
    f.op("NameValueChangeCheck", [this] { NameValueChangeCheck(); });
    f.op("SurnameValueChangeCheck", [this] { SurnameValueChangeCheck(); });
    f.op("AgeValueChangeCheck", [this] { AgeValueChangeCheck(); });
}

void ChancePhoneNumber::start() {
    // Each input's first change sets its flag; whatever listened before keeps listening.
    std::weak_ptr<qe::Component> self = weak_from_this();
    auto listen = [self](qe::Ref<qe::TextInput>& input, bool ChancePhoneNumber::*flag) {
        if (!input) return;
        auto before = input->onValueChanged;
        input->onValueChanged = [self, before, flag](const std::string& text) {
            if (before) before(text);
            if (auto c = std::static_pointer_cast<ChancePhoneNumber>(self.lock()))
                (*c).*flag = true;
        };
    };
    listen(Name, &ChancePhoneNumber::Name2);
    listen(Surname, &ChancePhoneNumber::Surname2);
    listen(Age, &ChancePhoneNumber::Age2);
}

void ChancePhoneNumber::update() {
    bool all = Name2 && Surname2 && Age2;
    show(SigninButton, all);
    show(PassiveButtonLogin, !all);
    show(ErrorSignMessage, !all);
}

}  // namespace quillo::accounts
