/*
 * Runs the Google sign-in and the adding of a phone number to the signed-in account. A sign-in
 * method sets up the shared configuration and calls startSignIn(); the result reaches
 * OnGoogleAuthenticationFinished(), which trades the Google token for a backend session, and
 * followUser() then updates the greeting. For the phone, a sent code leaves its id in phoneId, the
 * typed code and that id make a credential, and OnVerifyCode() links it before UpdatePhoneNumber()
 * stores the number. ChancePhoneNumber holds back the sign-in button until the name, surname and
 * age inputs have each been changed.
 */
#include "accounts/GoogleSignInScreen.h"

#include "accounts/Refusals.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Settings.h"
#include "kernel/PrefKeys.h"
#include "kernel/Privacy.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"

namespace quillo::accounts {

using namespace kernel;

using googlesignin::GoogleSignIn;

namespace {
// Only the call matters, not the value: it declares the key during static initialisation, before
// awake() reads it.
[[maybe_unused]] const bool kKeys = qe::Settings::declare({"GoogleSignin.webClientId"});

void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}

void say(const qe::Ref<qe::Label>& l, const std::string& word) {
    if (!l) return;
    // The word id and the text are set together, so the label's id and what it shows agree; an
    // empty word clears both.
    l->wordId = word;
    l->text = word.empty() ? std::string() : qe::L10n::text(word);
}

// What a refused Google sign-in tells the player.
std::string signInFailureWord(const googlesignin::SignInResult& r) {
    using googlesignin::StatusCode;
    // Only the first inner error decides the word. With none, the code counts as a plain Error and
    // ends at the general "Googlesigninfailed".
    StatusCode code = r.innerErrors.empty() ? StatusCode::Error : r.innerErrors.front().status;
    if (code == StatusCode::InternalError) return "Browsernotopened";
    if (code == StatusCode::NetworkError) return "Noconnection";
    return "Googlesigninfailed";
}

constexpr qe::Color kGood = qe::Color::rgb(46, 204, 113);
constexpr qe::Color kBad = qe::Color::rgb(255, 82, 82);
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
    f.field("PhoneMessage", PhoneMessage);
    f.field("PhoneHint", PhoneHint);
    f.field("SignInProgress", SignInProgress);
    f.field("SignInProgressText", SignInProgressText);
    f.field("SignInProgressButton", SignInProgressButton);
    f.op("SaveLoginibfo", [this] { SaveLoginibfo(); });
    f.op("OnSignIn", [this] { OnSignIn(); });
    f.op("OnSignInSilently", [this] { OnSignInSilently(); });
    f.op("OnGamesSignIn", [this] { OnGamesSignIn(); });
    f.op("OnSignOut", [this] { OnSignOut(); });
    f.op("OnDisconnect", [this] { OnDisconnect(); });
    f.op("PhoneGetVerificationCode_Click", [this] { PhoneGetVerificationCode_Click(); });
    f.op("PhoneVerifyCode_Click", [this] { PhoneVerifyCode_Click(); });
    f.op("CloseSignIn", [this] { CloseSignIn(); });
}

void GoogleSignin::awake() {
    // An id set on the component wins over the one in the settings.
    if (webClientId.empty())
        webClientId = qe::Settings::text("GoogleSignin.webClientId", "quillomar-game");
    configuration = {};
    configuration.webClientId = webClientId;
    configuration.requestIdToken = true;
    configuration.requestProfile = true;
    auth = &backend::Auth::defaultInstance();
}

void GoogleSignin::onEnable() {
    // Open, the screen shows whoever is signed in now, and follows every change.
    followUser();
    // The id is kept so that onDisable() can take the handler off; a closed screen then no longer
    // follows sign-ins.
    stateHandler_ = auth->addStateChanged([this, alive = weak_from_this()] {
        if (!alive.expired()) followUser();
    });
}

void GoogleSignin::onDisable() {
    if (auth && stateHandler_) auth->removeStateChanged(stateHandler_);
    stateHandler_ = 0;
}

// After onDisable() the id is already 0 and this does nothing; it matters when the handler is
// still registered.
void GoogleSignin::onDestroy() {
    if (auth && stateHandler_) auth->removeStateChanged(stateHandler_);
    stateHandler_ = 0;
}

void GoogleSignin::followUser() {
    const backend::User* u = auth->currentUser();
    if (SignedUsername) {
        // The first name that is not empty is used: display name, then e-mail, then phone number.
        // An account made with a phone alone is greeted by its number.
        std::string name = !u                        ? std::string()
                           : !u->displayName.empty() ? u->displayName
                           : !u->email.empty()       ? u->email
                                                     : u->phoneNumber;
        SignedUsername->text =
            name.empty() ? std::string() : qe::L10n::format("ConsoleWelcome", name);
    }
    // What the number's messages said was about the player before.
    sayPhone("");
}

// The message and the hint take turns: a word shows the message in its colour and hides the hint,
// and an empty word does the reverse.
void GoogleSignin::sayPhone(const std::string& word, bool good) {
    say(PhoneMessage, word);
    if (PhoneMessage) {
        PhoneMessage->color = good ? kGood : kBad;
        PhoneMessage->object().setActive(!word.empty());
    }
    show(PhoneHint, word.empty());
}

// One panel and one button serve both stages. While busy the button reads as cancel and the
// spinner shows; afterwards the panel stays with its message until the player closes it.
// CloseSignIn() decides by the client's own state what the press does.
void GoogleSignin::progress(const std::string& word, bool busy) {
    show(SignInProgress, true);
    say(SignInProgressText, word);
    say(SignInProgressButton, busy ? "Cancel" : "CLOSE");
    show(SignInSpinner, busy);
}

void GoogleSignin::CloseSignIn() {
    if (GoogleSignIn::defaultInstance().signingIn()) {
        // The flag is true only for the length of cancel(). A canceled result delivered inside
        // that call is thus known as the player's own doing, and one that comes at another time is
        // not.
        canceling_ = true;
        GoogleSignIn::defaultInstance().cancel();  // its completion closes the panel
        canceling_ = false;
        return;
    }
    show(SignInProgress, false);
}

void GoogleSignin::AddStatusText(const std::string& text) {
    // The oldest line goes first, so the list holds at most kStatusLines. That limit has to be at
    // least 1, since with 0 the first call would erase from an empty list.
    if (messages.size() >= kStatusLines) messages.erase(messages.begin());
    messages.push_back(text);
    std::string joined;
    // Each line brings its break in front, so "a" and "b" join to a text that starts with an empty
    // line.
    for (auto& m : messages) joined += "\n" + m;
    if (statusText) statusText->text = joined;
}

void GoogleSignin::SaveLoginibfo() {
    // Saved before the sign-in starts, because GameSceneManager::BosVeriOlustur() reads these
    // preferences when the new account turns out to have no record.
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
    // The browser takes a while, or never opens: the player sees it is under way and can stop.
    if (!silent && !task.ready()) progress("Googlesigninwaiting", true);
    std::weak_ptr<qe::Component> self = weak_from_this();
    task.then([this, self](const googlesignin::SignInResult& r) {
        if (!self.expired()) OnGoogleAuthenticationFinished(r);
    });
}

void GoogleSignin::OnSignIn() {
    AddStatusText("Calling SignIn");
    // The configuration member is shared by the sign-in methods and keeps its values between
    // calls. OnGamesSignIn() leaves the game flag on and the id token off, so both are set again
    // here.
    configuration.useGameSignIn = false;
    configuration.requestIdToken = true;
    configuration.requestEmail = true;
    // The client reads its own configuration, so the member has to be copied over before
    // startSignIn().
    GoogleSignIn::configuration() = configuration;
    startSignIn(false);
}

// requestEmail is not touched here: it is on if OnSignIn() has run before, and otherwise as
// awake() left it.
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
    // Addresses the Google client; the backend session is ended by GameSceneManager::CikisYap(),
    // which calls auth->signOut().
    GoogleSignIn::defaultInstance().signOut();
}

void GoogleSignin::OnDisconnect() {
    AddStatusText("Calling Disconnect");
    GoogleSignIn::defaultInstance().disconnect();
}

void GoogleSignin::OnGoogleAuthenticationFinished(const googlesignin::SignInResult& result) {
    if (result.isFaulted()) progress(signInFailureWord(result), false);
    // The panel tells the cases apart. A cancel by the player arrives with canceling_ set and
    // hides it; a silent attempt that is canceled finds it hidden and leaves it so; any other
    // cancel, with the panel still open, turns it into a message with a close button.
    if (result.isCanceled()) {
        // Canceled by the player: nothing more to say. Given up on by the client (no answer from
        // the browser in time): say so.
        if (canceling_ || !SignInProgress || !SignInProgress->activeSelf())
            show(SignInProgress, false);
        else
            progress("Googlesigninnotfinished", false);
    }
    if (result.isFaulted()) {
        // The first inner error gives a status name and a message for the log lines; without one,
        // the result's own error text is used.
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
    // Google has answered but the backend has not, so the panel is put back to busy for the second
    // stage.
    progress("Googlesigninsigningin", true);
    AddStatusText("Welcome: " + result.user.displayName + " " + result.user.email + " ");
    if (SignedUsername)
        SignedUsername->text = qe::L10n::format("ConsoleWelcome", result.user.displayName);
    auto credential = backend::GoogleAuthProvider::getCredential(result.user.idToken, "");
    std::weak_ptr<qe::Component> self = weak_from_this();
    // Only this call signs the player in to the backend; until it completes, auth still has its
    // former user.
    auth->signInWithCredentialAsync(credential)
        .then([this, self](const backend::BackendResult<backend::User>& r) {
            if (self.expired()) return;
            if (r.isCanceled())
                qe::Log::error("SignInWithCredentialAsync was canceled.");
            else if (r.isFaulted())
                qe::Log::error("SignInWithCredentialAsync encountered an error: " + r.error);
            // Canceled and faulted end alike for the player: the panel stays with a reason, and
            // only a network error gets a word of its own.
            if (r.isCompleted())
                show(SignInProgress, false);
            else
                progress(r.code == "NETWORK_ERROR" ? "Noconnection" : "Googlesigninfailed", false);
            // Signed in: the home scene's panels follow the signed-in state and load the record.
        });
}

void GoogleSignin::PhoneGetVerificationCode_Click() {
    // The number goes to a signed-in player's account: without one, no code is worth sending.
    if (!auth->currentUser()) return sayPhone("Signintoaddnumber");
    std::string country = txtPhoneCountryNumber ? txtPhoneCountryNumber->text() : "";
    std::string number = txtPhoneNumber ? txtPhoneNumber->text() : "";
    // Both parts are needed, so a number without its country code is refused before anything is
    // sent.
    if (country.empty() || number.empty()) return sayPhone("Phonenumberinvalid");
    auto provider = backend::PhoneAuthProvider::getInstance(*auth);
    reference = backend::Database::defaultInstance().rootReference();
    // The number goes to the log only in its masked form; the full one is used just for the
    // request.
    qe::Log::info("Verify Phone Number: " + maskedPhone(country + number));
    sayPhone("Codesending", true);
    std::weak_ptr<qe::Component> self = weak_from_this();
    backend::PhoneAuthOptions options;
    // As typed: the country code and the number with nothing added or taken away.
    options.phoneNumber = country + number;
    options.autoRetrievalTimeoutMs = 60;
    // The callbacks below use a bare this and make no test of their own, so this weak pointer is
    // what tells the provider about the screen's lifetime.
    options.owner = self;
    provider.verifyPhoneNumber(
        options,
        {.verificationCompleted =
             [this](const backend::Credential& credential) {
                 qe::Log::info(
                     "Auto-sms-retrieval or instant validation has succeeded (Android only).");
                 // Here the credential comes ready-made, so the player types no code, but it takes
                 // the same path as a typed one.
                 OnVerifyCode(credential);
             },
         .verificationFailed =
             [this](const std::string& error, const std::string& code) {
                 qe::Log::info("The verification code was not sent.");
                 qe::Log::info(error);
                 sayPhone(phoneCodeRefusalWord({code, 0}));
             },
         .codeSent =
             [this](const std::string& verificationId, const backend::ForceResendingToken&) {
                 qe::Log::info("Verification code was successfully sent via SMS.");
                 // The id is a secret: the line says one came, not what it is.
                 qe::Log::info("Id: (hidden)");
                 // A resent code overwrites the id, so PhoneVerifyCode_Click() pairs the typed
                 // code with the latest message.
                 phoneId = verificationId;
                 // Only a code that went out has anything to verify, or to send again.
                 show(VerifyCodePanel, true);
                 if (txtBtnGetCode) say(txtBtnGetCode, "ResendVerificationCode");
                 sayPhone("Codesent", true);
             },
         .codeAutoRetrievalTimeOut =
             [](const std::string&) {
                 // Nothing is reset: phoneId stays, and the player can still type the code by
                 // hand.
                 qe::Log::info("Auto-sms-retrieval has timed out");
                 qe::Log::info("Id: (hidden)");
             }});
}

void GoogleSignin::PhoneVerifyCode_Click() {
    // The typed code means nothing without the id from codeSent, the callback that also opens the
    // panel for typing it.
    OnVerifyCode(backend::PhoneAuthProvider::getCredential(
        phoneId, txtCodeNumber ? txtCodeNumber->text() : ""));
}

void GoogleSignin::OnVerifyCode(const backend::Credential& credential) {
    // The number goes to a signed-in player's account.
    if (!auth->currentUser()) return sayPhone("Signintoaddnumber");
    std::weak_ptr<qe::Component> self = weak_from_this();
    // Linking adds the number to the account already signed in, where signing in with the
    // credential would be a sign-in of its own.
    auth->linkWithCredentialAsync(credential)
        .then([this, self](const backend::BackendResult<backend::User>& r) {
            if (self.expired()) return;
            if (r.isCanceled()) {
                qe::Log::error("LinkWithCredentialAsync was canceled.");
                return sayPhone(phoneLinkRefusalWord(Refusal::of(r)));
            }
            if (r.isFaulted()) {
                qe::Log::error("LinkWithCredentialAsync encountered an error: " + r.error);
                return sayPhone(phoneLinkRefusalWord(Refusal::of(r)));
            }
            sayPhone("Numberadded", true);
            qe::Log::info("Credentials successfully linked to the account: " + r.value.displayName +
                          " (" + r.value.uid + ")");
            // Started only after the link has succeeded, since the routine stores the number that
            // the account itself now reports.
            startRoutine(UpdatePhoneNumber());
        });
}

// Writes the linked number to the player record, then closes the panels after 1.5 seconds, opens
// Account again at 2.5 and lifts the overlay at 3.
qe::Routine GoogleSignin::UpdatePhoneNumber() {
    show(Loading, true);
    co_await qe::Wait(1.0f);
    // Asked for afresh after the wait, as the player may have signed out meanwhile; the panels
    // still go through their steps, but nothing is written.
    if (const backend::User* user = auth->currentUser()) {
        // Asking for a code has usually set the reference already; this covers the other case.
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
    // The pointer to a bool member lets one lambda serve all three inputs. An input that is not
    // set gets no listener, so its flag has to come from elsewhere.
    auto listen = [self](qe::Ref<qe::TextInput>& input, bool ChancePhoneNumber::*flag) {
        if (!input) return;
        auto before = input->onValueChanged;
        input->onValueChanged = [self, before, flag](const std::string& text) {
            // The earlier callback runs first and even after this component is gone; only the flag
            // depends on the weak pointer.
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
    // The flags record that an input was changed, not what it holds, and nothing here clears them.
    // A text typed and erased again still counts.
    bool all = Name2 && Surname2 && Age2;
    show(SigninButton, all);
    // The passive button and the message are the exact opposite of the real button, so the player
    // sees one or the other at any time.
    show(PassiveButtonLogin, !all);
    show(ErrorSignMessage, !all);
}

}  // namespace quillo::accounts
