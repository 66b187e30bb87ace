/*
 * Runs the account console: it signs players in by e-mail, Google or phone, and switches panels to
 * match the result. start() checks the backend's dependencies, then InitializeAuth() listens for
 * account changes and may sign in with a remembered password. A sign-in made here is shown by its
 * own completion, while followUser() shows changes made elsewhere; ownSignIn_ and shownUid_ keep
 * the two from repeating each other. The stored LOGGED value names the provider and steers
 * sign-out, settings and the next start. Most completions hold a weak reference and test it before
 * they touch the component.
 */
#include "accounts/AuthController.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "engine/render/Textures.h"
#include "kernel/PrefKeys.h"
#include "kernel/Privacy.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"
#include "platform/web/Web.h"

namespace quillo::accounts {

using namespace kernel;

using backend::BackendResult;
using backend::Unit;
using backend::User;
using googlesignin::GoogleSignIn;

// Static, so the numbering and the entries carry over from one console to the next until
// resetLog() clears them.
int AuthController::cntLog = 0;
std::vector<std::string> AuthController::lstLog;

namespace {
// Declared while statics are initialized, before awake() reads the key.
[[maybe_unused]] const bool kKeys = qe::Settings::declare({"AuthController.webClientId"});
const char* kPwd = "Pwd";
const char* kAvatarTexture = "AuthController.avatar";

// Skips an object that is not bound, so callers can switch a whole set of panels without testing
// each one.
void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}

// Cuts blanks at both ends only: "  a b " has a = 2 and b = 4, so three characters from 2 on give
// "a b". A text of nothing but blanks comes back empty.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n\v\f");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(a, b - a + 1);
}

// A missing input reads as empty text, so the click handlers treat it like a field left blank.
std::string textOf(const qe::Ref<qe::TextInput>& input) {
    return input ? input->text() : std::string();
}

// The console's texts are English as written; a Turkish game shows its own words for them.
std::string inGameLanguage(const std::string& english) {
    // The whole message must match, line breaks included. A popup text changed at its ShowPopup
    // call but not here is shown in English as written.
    static const std::pair<const char*, const char*> kWords[] = {
        {"Error Message", "ConsoleErrorTitle"},
        {"Information", "ConsoleInformationTitle"},
        {"Password Error", "ConsolePasswordErrorTitle"},
        {"Email or Password is null", "ConsoleEmailOrPasswordEmpty"},
        {"Email or Pwd or Username is null", "ConsoleSignUpEmpty"},
        {"SigninAsync was canceled.\n Please check log for more detail.", "ConsoleSignInCanceled"},
        {"SigninAsync encountered an error.\n Please check log for more detail.",
         "ConsoleSignInError"},
        {"Email can't be empty", "ConsoleEmailEmpty"},
        {"Password reset email sent successfully.", "ConsoleResetSent"},
        {"Passwords do not match", "ConsolePasswordsDiffer"},
        {"Password updated successfully.", "ConsolePasswordUpdated"},
    };
    for (auto& [text, word] : kWords)
        if (english == text) return qe::L10n::text(word);
    return english;
}

// "Welcome {0}!" with the name, in the game's language.
void welcome(const qe::Ref<qe::Label>& l, const std::string& name) {
    if (!l) return;
    // Unbinds the label from the word that word() gave it, such as ConsoleUserName. With wordId
    // left set, a change of language could put that word back over the name.
    l->wordId.clear();
    l->text = qe::L10n::format("ConsoleWelcome", name);
}

// A label that says `text` as it is (a phone number): no word behind it.
void plain(const qe::Ref<qe::Label>& l, const std::string& text) {
    if (!l) return;
    l->wordId.clear();
    l->text = text;
}

// A label bound to a word, following the language from now on.
void word(const qe::Ref<qe::Label>& l, const std::string& id) {
    if (!l) return;
    l->wordId = id;
    l->text = qe::L10n::text(id);
}

// Saved at once because the value must outlive the process: InitializeAuth() reads it at the next
// start to decide on the automatic sign-in, and Setting_Click() to choose its buttons.
void setLogged(int provider) {
    qe::Prefs::setInt(Utils::LOGGED, provider);
    qe::Prefs::save();
}

// Said once per process: remember-me cannot keep a password where nothing protects it.
bool& saidNoStore() {
    // Handed out by reference so that HandleEmailSigninResult() can set the flag and the reset
    // below can clear it.
    static bool said = false;
    return said;
}

// The log and the flag are static and would otherwise survive a reset of the game's state within
// the same process.
[[maybe_unused]] const bool kReset =
    qe::ProcessState::onReset(qe::ResetStage::GameStatics, "account console log", [] {
        AuthController::resetLog();
        saidNoStore() = false;
    });
}  // namespace

// Clears the counter and the entries together, so the next entry is number 1. A console's own
// joined text in log stays until its next WriteLog() rebuilds it.
void AuthController::resetLog() {
    cntLog = 0;
    lstLog.clear();
}

// Registers the members and click handlers under names. These strings are separate from the C++
// identifiers: renaming a member does not change the name it is registered under.
void AuthController::describe(qe::Fields& f) {
    f.field("PanelSignIn", PanelSignIn);
    f.field("PanelSignUp", PanelSignUp);
    f.field("PanelSigned", PanelSigned);
    f.field("PanelProfile", PanelProfile);
    f.field("PanelSettings", PanelSettings);
    f.field("PanelLoading", PanelLoading);
    f.field("PanelPopup", PanelPopup);
    f.field("PanelLog", PanelLog);
    f.field("PanelPhoneSignIn", PanelPhoneSignIn);
    f.field("PanelChangePassword", PanelChangePassword);
    f.field("PanelResetPassword", PanelResetPassword);
    f.field("txtSignInEmail", txtSignInEmail);
    f.field("ipfSignInPwd", ipfSignInPwd);
    f.field("toggleRememberMe", toggleRememberMe);
    f.field("txtSignUpEmail", txtSignUpEmail);
    f.field("ipfSignUpPwd", ipfSignUpPwd);
    f.field("txtSignUpUsername", txtSignUpUsername);
    f.field("txtPhoneNumber", txtPhoneNumber);
    f.field("txtCodeNumber", txtCodeNumber);
    f.field("txtBtnGetCode", txtBtnGetCode);
    f.field("ipfNewPassword", ipfNewPassword);
    f.field("ipfConfirmPassword", ipfConfirmPassword);
    f.field("ipfResetPassword", ipfResetPassword);
    f.field("txtSignedUsername", txtSignedUsername);
    f.field("Avata", Avata);
    f.field("defaultSprite", defaultSprite);
    f.field("avatarFace", avatarFace);
    f.field("PopupTitle", PopupTitle);
    f.field("PopupMessage", PopupMessage);
    f.field("txtLog", txtLog);
    f.field("btnLogout", btnLogout);
    f.field("grbLogout", grbLogout);
    f.field("BtnChangePassword", BtnChangePassword);
    f.field("webClientId", webClientId);
    f.field("prevAction", prevAction);
    f.field("isSettingFlag", isSettingFlag);
    f.field("isToggleClick", isToggleClick);
    f.field("log", log);
    f.field("isWrite", isWrite);
    // Listed under statics because the counter belongs to the class and not to one console.
    f.statics([&] { f.field("cntLog", cntLog); });
    // These handlers capture this without a weak reference, so they may be called only while the
    // component is alive.
    f.op("SignIn_Click", [this] { SignIn_Click(); });
    f.op("SignUp_Click", [this] { SignUp_Click(); });
    f.op("GotoSignUp", [this] { GotoSignUp(); });
    f.op("GotoSignIn", [this] { GotoSignIn(); });
    f.op("ToggleRememberMe_Click", [this] { ToggleRememberMe_Click(); });
    f.op("Setting_Click", [this] { Setting_Click(); });
    f.op("ChangePassword_Click", [this] { ChangePassword_Click(); });
    f.op("CancelChangePassword_Click", [this] { CancelChangePassword_Click(); });
    f.op("ForgotPassword_Click", [this] { ForgotPassword_Click(); });
    f.op("CancelResetPassword_Click", [this] { CancelResetPassword_Click(); });
    f.op("SetPassword", [this] { SetPassword(); });
    f.op("SendPasswordResetEmail", [this] { SendPasswordResetEmail(); });
    f.op("SendVerificationEmail", [this] { SendVerificationEmail(); });
    f.op("Logout_Click", [this] { Logout_Click(); });
    f.op("GoogleSignIn_Click", [this] { GoogleSignIn_Click(); });
    f.op("PhoneSignIn_Click", [this] { PhoneSignIn_Click(); });
    f.op("PhoneGetVerificationCode_Click", [this] { PhoneGetVerificationCode_Click(); });
    f.op("PhoneVerifyCode_Click", [this] { PhoneVerifyCode_Click(); });
    f.op("OK_Click", [this] { OK_Click(); });
    f.op("Log_Click", [this] { Log_Click(); });
    f.op("CloseLog_Click", [this] { CloseLog_Click(); });
}

void AuthController::awake() {
    // A value already bound to the component wins; the setting comes next, and the literal is the
    // default passed with it.
    if (webClientId.empty())
        webClientId = qe::Settings::text("AuthController.webClientId", "quillomar-console");
    configuration = {};
    configuration.webClientId = webClientId;
    configuration.requestIdToken = true;
    if (toggleRememberMe) {
        // The toggle shows the stored choice; setting it here is no change of the player's.
        toggleRememberMe->setIsOnWithoutNotify(qe::Prefs::getInt(Utils::REMEMBER_ME, 0) == 1);
        // The toggle holds this handler and could call it after the console is gone. The raw this
        // is used only once the weak reference shows that the component still exists.
        std::weak_ptr<qe::Component> self = weak_from_this();
        toggleRememberMe->onValueChanged = [this, self](bool) {
            if (!self.expired()) ToggleRememberMe_Click();
        };
    }
}

void AuthController::start() {
    std::weak_ptr<qe::Component> self = weak_from_this();
    // The answer can arrive after the console was destroyed, so the weak reference is tested
    // before any member is used. The other completions below follow the same pattern.
    backend::checkAndFixDependenciesAsync().then([this, self](backend::DependencyStatus status) {
        if (self.expired()) return;
        dependencyStatus = status;
        if (status != backend::DependencyStatus::Available) {
            WriteLog("Start", std::string("Could not resolve all backend dependencies: ") +
                                  backend::statusName(status));
            // Nothing listens for account changes in this case, and no automatic sign-in is tried.
            // The form still works as far as the backend allows, since the click handlers fetch
            // the default Auth themselves.
            return;
        }
        WriteLog("Start", "Backend dependencies resolved; initializing the authentication");
        InitializeAuth();
    });
}

void AuthController::InitializeAuth() {
    auth = &backend::Auth::defaultInstance();
    std::weak_ptr<qe::Component> self = weak_from_this();
    // The returned handle is kept so that onDestroy() can remove exactly this handler.
    stateHandler_ = auth->addStateChanged([this, self] {
        if (!self.expired()) AuthStateChanged();
    });
    // Called once by hand so that a session already in place is looked at now, without waiting for
    // a change. It must come before the check below, which relies on this first look leaving
    // LOGGED as it was stored.
    AuthStateChanged();
    // Both must hold: the player asked to be remembered, and the last recorded sign-in was by
    // e-mail. A sign-out sets LOGGED to NONE, so it also ends the automatic sign-in.
    if (qe::Prefs::getInt(Utils::REMEMBER_ME, 0) == 1 &&
        qe::Prefs::getInt(Utils::LOGGED, Utils::NONE) == Utils::EM) {
        auto password = credentials::CredentialStore::defaultStore()->get(kPwd);
        if (!password) {
            WriteLog("InitializeAuth", "No remembered password: sign in with the form");
            return;
        }
        // Passing false marks a sign-in that did not come from the form, so its completion does
        // not store the address and password again.
        SigninAsync(qe::Prefs::getString(pref::Email), *password, false);
    }
}

void AuthController::onDestroy() {
    // auth is still null when the dependency check failed or has not answered and no click has
    // fetched it; stateHandler_ is unset when a click fetched auth but InitializeAuth() never ran.
    if (auth && stateHandler_) auth->removeStateChanged(stateHandler_);
    stateHandler_ = 0;
    auth = nullptr;
}

void AuthController::AuthStateChanged() {
    WriteLog("AuthStateChanged", "Auth State Changed");
    followUser();
}

void AuthController::followUser() {
    const User* u = user();
    const std::string uid = u ? u->uid : std::string();
    // The first look must not touch LOGGED. InitializeAuth() reads it right afterwards, and
    // clearing it here because no session exists yet would stop the sign-in with the remembered
    // password.
    const bool first = !followed_;
    followed_ = true;
    // A change that leaves the same account signed in ends here, so the panels the player has open
    // are not switched and the photo is not loaded again.
    if (uid == shownUid_) return;
    shownUid_ = uid;
    if (!u) {
        // Forgotten on sign-out, so that the same account signing in again from elsewhere is shown
        // and not taken for this console's own sign-in.
        ownSignIn_.clear();
        // Signed out elsewhere (the home card, a lost session): no automatic sign-in at the next
        // start either, as after this console's own sign-out (which does this itself).
        if (!first && !loggingOut_) {
            // Reads the provider before setLogged() below overwrites it; the other way round, the
            // Google session would never be signed out here.
            if (qe::Prefs::getInt(Utils::LOGGED, Utils::NONE) == Utils::GG)
                GoogleSignIn::defaultInstance().signOut();
            setLogged(Utils::NONE);
        }
        showSignedOut();
        return;
    }
    // Holds when the completion ran before this state change. When the change comes first,
    // ownSignIn_ is not set yet: the account is shown here, and the completion then shows it once
    // more.
    if (uid == ownSignIn_) return;  // its own completion has shown it
    // The console's provider record names how this account signs in, so its settings offer
    // what fits (sign-out, a password change for e-mail accounts). At the first look the
    // record is the one the saved session was made with.
    if (!first)
        setLogged(u->providerId == "google.com" ? Utils::GG
                  : u->providerId == "phone"    ? Utils::PH
                                                : Utils::EM);
    showSignedIn(*u);
}

void AuthController::showSignedIn(const User& u) {
    show(PanelSignIn, false);
    show(PanelSignUp, false);
    show(PanelPhoneSignIn, false);
    show(PanelSigned, true);
    // The label falls back step by step: display name, then e-mail address, then the phone number.
    // An account made by phone with neither name nor address shows its bare number, without the
    // welcome text.
    const std::string& name = u.displayName.empty() ? u.email : u.displayName;
    if (name.empty())
        plain(txtSignedUsername, u.phoneNumber);
    else
        welcome(txtSignedUsername, name);
    showFace(&u);
    if (!u.photoUrl.empty()) startRoutine(LoadImage(u.photoUrl));
}

// Brings the console back to the sign-in form from whichever panel was open, and binds the name
// label to its placeholder word again so that it follows the language.
void AuthController::showSignedOut() {
    show(PanelProfile, true);
    show(PanelSignIn, true);
    show(PanelSettings, false);
    show(PanelPhoneSignIn, false);
    show(PanelSigned, false);
    show(PanelSignUp, false);
    word(txtSignedUsername, "ConsoleUserName");
    showFace(nullptr);
}

void AuthController::showFace(const User* u) {
    // The default picture goes back first. Otherwise the previous account's photo would stay while
    // the new one loads, or for good when the new account has none or its download fails.
    if (Avata) Avata->texture = defaultSprite;
    if (!avatarFace) return;
    if (!u) return avatarFace->nobody();
    const std::string& name = u->displayName.empty() ? u->email : u->displayName;
    if (name.empty())
        avatarFace->nobody();
    else
        avatarFace->person(name, u->uid);
}

// Copies the log to its label at most once per update, however many entries WriteLog() added since
// the last one.
void AuthController::update() {
    if (!isWrite) return;
    isWrite = false;
    if (txtLog) txtLog->text = log;
}

// Keeps two versions of an entry: message goes to the console's own log, and logged, when given,
// replaces it in the process log. Callers use that to mask e-mail addresses and phone numbers
// there, so new entries with personal data need a masked second text.
void AuthController::WriteLog(const std::string& operation, const std::string& message,
                              const std::optional<std::string>& logged) {
    // Counts on even when old entries are dropped below, so a number is not given twice between
    // resets.
    ++cntLog;
    lstLog.push_back(std::to_string(cntLog) + ". [" + operation + "] " + message + "\n");
    // A game left running for days must not grow the log without end.
    if (lstLog.size() > kLogEntries) lstLog.erase(lstLog.begin(), lstLog.end() - kLogEntries);
    // Rebuilt from the whole list, because dropping an old entry removes text from the front. The
    // list is shared, so entries written by an earlier console appear here too.
    log.clear();
    for (auto& entry : lstLog) log += entry;
    isWrite = true;
    qe::Log::info("[AuthController." + operation + "] " + logged.value_or(message));
}

// Titles and messages pass through inGameLanguage() and must match its table to be translated. A
// caller whose popup has a follow-up sets prevAction first, since OK_Click() acts on it when the
// player closes the popup.
void AuthController::ShowPopup(const std::string& title, const std::string& message) {
    if (PopupTitle) PopupTitle->text = inGameLanguage(title);
    if (PopupMessage) PopupMessage->text = inGameLanguage(message);
    show(PanelPopup, true);
}

// ---- e-mail sign-in and sign-up

void AuthController::SignIn_Click() {
    std::string email = textOf(txtSignInEmail);
    std::string password = trim(textOf(ipfSignInPwd));
    if (trim(email).empty() || password.empty()) {
        WriteLog("SignIn_Click", "Email or Pwd is null");
        ShowPopup("Error Message", "Email or Password is null");
        return;
    }
    // Shown for sign-ins from the form only; HandleEmailSigninResult() takes it down before it
    // looks at the outcome.
    show(PanelLoading, true);
    SigninAsync(email, password, true);
}

void AuthController::SigninAsync(const std::string& email, const std::string& password,
                                 bool fromForm) {
    // A click can come before start() has its answer, or after the dependency check failed, when
    // auth is still null.
    if (!auth) auth = &backend::Auth::defaultInstance();
    WriteLog("SigninAsync", "Email: " + email, "Email: " + maskedEmail(email));
    std::weak_ptr<qe::Component> self = weak_from_this();
    // The completion keeps its own copies of the address and password: the references end with the
    // caller, and both may have to be stored once the sign-in has succeeded.
    auth->signInWithEmailAndPasswordAsync(email, password)
        .then([this, self, fromForm, email, password](const BackendResult<User>& r) {
            if (!self.expired()) HandleEmailSigninResult(r, fromForm, email, password);
        });
}

void AuthController::HandleEmailSigninResult(const BackendResult<User>& result, bool fromForm,
                                             const std::string& email,
                                             const std::string& password) {
    const char* op = "HandleEmailSigninResult";
    // Taken down before the outcome is examined, so that no early return below can leave the
    // loading panel over the form.
    show(PanelLoading, false);
    if (result.isCanceled()) {
        WriteLog(op, "SigninAsync was canceled.");
        ShowPopup("Error Message", "SigninAsync was canceled.\n Please check log for more detail.");
        return;
    }
    if (result.isFaulted()) {
        WriteLog(op, "SigninAsync encountered an error: " + result.error);
        ShowPopup("Error Message",
                  "SigninAsync encountered an error.\n Please check log for more detail.");
        return;
    }
    // Marks the account as shown by this completion, so a state change that arrives afterwards
    // does not show it again.
    ownSignIn_ = result.value.uid;
    show(PanelSignIn, false);
    show(PanelSigned, true);
    setLogged(Utils::EM);
    WriteLog(op, "Email signin done.");
    // Only a sign-in from the form is remembered. The automatic one used the stored values
    // already, and the toggle may have been changed since.
    if (fromForm && toggleRememberMe && toggleRememberMe->isOn()) {
        // The address is kept even when no protected store can hold the password. The next start
        // then finds no password and leaves the player at the form.
        qe::Prefs::setString(pref::Email, email);
        qe::Prefs::save();
        // The password that signed in: the one the next start signs in with. Only a protected
        // store may hold it; without one nothing is kept (never a plain file).
        auto store = credentials::CredentialStore::defaultStore();
        if (store->persistent()) {
            if (!store->set(kPwd, password)) WriteLog(op, "The password could not be remembered");
        } else if (!saidNoStore()) {
            saidNoStore() = true;
            WriteLog(op,
                     "No protected credential storage is reachable: remember-me keeps no "
                     "password on this device");
        }
    }
    // Read again from auth instead of taken from the result, and it may be null if the session has
    // ended meanwhile.
    const User* u = user();
    if (!u) {
        WriteLog(op, "User is null.");
        return;
    }
    welcome(txtSignedUsername, u->displayName);
    showFace(u);
    WriteLog(op, "User:" + u->displayName);
    // The photo's address goes to the console's log; the process log only learns whether there is
    // one.
    WriteLog(op, "PhotoUrl:" + u->photoUrl, u->photoUrl.empty() ? "PhotoUrl:" : "PhotoUrl: (set)");
    if (!u->photoUrl.empty()) startRoutine(LoadImage(u->photoUrl));
}

void AuthController::SignUp_Click() {
    std::string email = textOf(txtSignUpEmail);
    std::string password = trim(textOf(ipfSignUpPwd));
    std::string username = textOf(txtSignUpUsername);
    if (trim(email).empty() || password.empty() || trim(username).empty()) {
        WriteLog("SignUp_Click", "Email or Pwd or Username is null");
        ShowPopup("Error Message", "Email or Pwd or Username is null");
        return;
    }
    show(PanelLoading, true);
    CreateUserAsync(email, password, username);
}

void AuthController::CreateUserAsync(const std::string& email, const std::string& password,
                                     const std::string& username) {
    const char* op = "CreateUserAsync";
    if (!auth) auth = &backend::Auth::defaultInstance();
    WriteLog(op, "Create user:");
    WriteLog(op, "Email: " + email, "Email: " + maskedEmail(email));
    std::weak_ptr<qe::Component> self = weak_from_this();
    // The catch below is for a request that throws while it is being started. Without it the
    // loading panel would stay up, as the completion that hides it might not run.
    try {
        auth->createUserWithEmailAndPasswordAsync(email, password)
            .then([this, self, username, op](const BackendResult<User>& r) {
                if (self.expired()) return;
                if (r.isCanceled()) {
                    WriteLog(op, "CreateUserWithEmailAndPasswordAsync was canceled.");
                    show(PanelLoading, false);
                    return;
                }
                if (r.isFaulted()) {
                    WriteLog(
                        op, "CreateUserWithEmailAndPasswordAsync encountered an error: " + r.error);
                    show(PanelLoading, false);
                    return;
                }
                // Set before the profile update and the panels, so that a later state change for
                // the new account is left to this completion.
                ownSignIn_ = r.value.uid;
                WriteLog(op, "User created successfully: " + r.value.email,
                         "User created successfully: " + maskedEmail(r.value.email));
                // Creating the account takes only an address and a password, so the user name
                // follows in a second request. The panels switch without waiting for it, and the
                // welcome text is set when it completes.
                UpdateUserProfileAsync(username);
                show(PanelLoading, false);
                show(PanelSignIn, false);
                // The form is done with: left open it would cover the signed-in view.
                show(PanelSignUp, false);
                show(PanelSigned, true);
            });
    } catch (const std::exception& e) {
        show(PanelLoading, false);
        WriteLog(op, std::string("Exception:") + e.what());
    }
}

void AuthController::UpdateUserProfileAsync(const std::string& username) {
    const char* op = "UpdateUserProfileAsync";
    const User* u = user();
    if (!u) {
        WriteLog(op, "Not signed in, unable to update user profile");
        return;
    }
    WriteLog(op, "Updating user profile");
    backend::UserProfile profile;
    profile.displayName = username;
    // The profile carries both name and photo, so the current photo is passed along with the new
    // name instead of an empty one.
    profile.photoUrl = u->photoUrl;
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->updateUserProfileAsync(profile).then([this, self, op](const BackendResult<Unit>& r) {
        if (self.expired()) return;
        if (r.isCanceled()) return WriteLog(op, "UpdateUserProfileAsync was canceled.");
        if (r.isFaulted())
            return WriteLog(op, "UpdateUserProfileAsync encountered an error: " + r.error);
        WriteLog(op, "User profile updated completed");
        setLogged(Utils::EM);
        // user() is read again here to get the name as it stands after the update, not the state
        // from before the request.
        if (user()) welcome(txtSignedUsername, user()->displayName);
        // Redraws the face for the new name only when there is no photo, because showFace() would
        // put the default picture over one already loaded.
        if (user() && user()->photoUrl.empty()) showFace(user());
    });
}

// The address is taken by value: a coroutine keeps its parameters in its own frame, and a
// reference could outlive the caller's string while the download is awaited.
qe::Routine AuthController::LoadImage(std::string url) {
    WriteLog("LoadImage", "Loading Image");
    qe::WebResult r = co_await qe::Web::downloadImage(url, weak_from_this());
    // One string carries the result of both steps: the kind of failure when the download failed,
    // otherwise what registering the picture returned. Empty means that both worked.
    std::string error =
        r.ok() ? qe::render::registerTextureImage(
                     kAvatarTexture, std::vector<uint8_t>(r.body.begin(), r.body.end()))
               : std::string(qe::webResultKindName(r.kind));
    // A picture that did not come is not called a success.
    if (!error.empty()) {
        WriteLog("LoadImage", "Get Image failed: " + error);
        co_return;
    }
    auto picture = qe::render::textureData(kAvatarTexture);
    // The texture data can be missing even after success was reported, and the sizes are then
    // logged as 0.
    WriteLog("LoadImage", "Get Image success, width = " + std::to_string(picture ? picture->w : 0) +
                              ", height = " + std::to_string(picture ? picture->h : 0));
    // The same texture name is used for each photo, so loading another account's picture registers
    // it under the name of the last one.
    if (Avata) Avata->texture = kAvatarTexture;
    if (avatarFace) avatarFace->photo(kAvatarTexture);
}

// ---- mails and passwords

void AuthController::SendPasswordResetEmail() {
    const char* op = "SendPasswordResetEmail";
    // Despite its name, this input holds the e-mail address that the reset mail goes to, not a
    // password.
    std::string email = trim(textOf(ipfResetPassword));
    if (email.empty()) {
        ShowPopup("Information", "Email can't be empty");
        return;
    }
    if (!auth) auth = &backend::Auth::defaultInstance();
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->sendPasswordResetEmailAsync(email).then([this, self, op](const BackendResult<Unit>& r) {
        if (self.expired()) return;
        if (r.isCanceled()) return WriteLog(op, "SendPasswordResetEmailAsync was canceled.");
        if (r.isFaulted())
            return WriteLog(op, "SendPasswordResetEmailAsync encountered an error: " + r.error);
        WriteLog(op, "Password reset email sent successfully.");
        // Set before the popup opens, so that its OK button closes the reset panel as well. A
        // failed request gets no popup and leaves the panel open.
        prevAction = Utils::RESET_PASS;
        ShowPopup("Information", "Password reset email sent successfully.");
    });
}

void AuthController::SendVerificationEmail() {
    const char* op = "SendVerificationEmail";
    if (!user()) return;
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->sendEmailVerificationAsync().then([this, self, op](const BackendResult<Unit>& r) {
        if (self.expired()) return;
        if (r.isCanceled()) return WriteLog(op, "SendEmailVerificationAsync was canceled.");
        if (r.isFaulted())
            return WriteLog(op, "SendEmailVerificationAsync encountered an error: " + r.error);
        WriteLog(op, "Email sent successfully.");
    });
}

void AuthController::SetPassword() {
    const char* op = "SetPassword";
    std::string next = textOf(ipfNewPassword);
    // The two inputs are compared exactly as typed, before anything is sent; two texts that differ
    // only by a trailing blank do not match.
    if (next != textOf(ipfConfirmPassword)) {
        ShowPopup("Password Error", "Passwords do not match");
        return;
    }
    if (!user()) return;
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->updatePasswordAsync(next).then([this, self, op](const BackendResult<Unit>& r) {
        if (self.expired()) return;
        if (r.isCanceled()) return WriteLog(op, "UpdatePasswordAsync was canceled.");
        if (r.isFaulted())
            return WriteLog(op, "UpdatePasswordAsync encountered an error: " + r.error);
        WriteLog(op, "Password updated successfully.");
        // Makes the popup's OK close the password panel and sign the player out, so the next
        // sign-in uses the new password.
        prevAction = Utils::CHANGE_PASS;
        ShowPopup("Information", "Password updated successfully.");
    });
}

void AuthController::ReAuthenticate(const std::string& email, const std::string& password) {
    const char* op = "ReAuthenticate";
    if (!user()) return;
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->reauthenticateAsync(email, password).then([this, self, op](const BackendResult<Unit>& r) {
        if (self.expired()) return;
        if (r.isCanceled()) return WriteLog(op, "ReauthenticateAsync was canceled.");
        if (r.isFaulted())
            return WriteLog(op, "ReauthenticateAsync encountered an error: " + r.error);
        WriteLog(op, "User reauthenticated successfully.");
    });
}

// ---- Google and phone

void AuthController::GoogleSignIn_Click() {
    OnGoogleSignIn();
}

// Google sign-in takes two steps: Google's own dialogue yields an ID token, and
// OnGoogleAuthenticationFinished() exchanges that token for a backend session. Only the second
// step changes the account shown here.
void AuthController::OnGoogleSignIn() {
    configuration.useGameSignIn = false;
    configuration.requestIdToken = true;
    configuration.requestEmail = true;
    // The configuration is shared and not an argument of signIn(), so it has to be set before the
    // call. requestIdToken must be on, because the second step builds its credential from that
    // token.
    GoogleSignIn::configuration() = configuration;
    std::weak_ptr<qe::Component> self = weak_from_this();
    GoogleSignIn::defaultInstance().signIn().then(
        [this, self](const googlesignin::SignInResult& r) {
            if (!self.expired()) OnGoogleAuthenticationFinished(r);
        });
}

void AuthController::OnGoogleAuthenticationFinished(const googlesignin::SignInResult& result) {
    const char* op = "OnGoogleAuthenticationFinished";
    if (result.isFaulted()) {
        // The first inner error carries a status code and a message; without one, only the general
        // error text is left to log.
        if (!result.innerErrors.empty()) {
            const auto& e = result.innerErrors.front();
            WriteLog(op, "Got Error: " + std::string(googlesignin::statusCodeName(e.status)) + " " +
                             e.message);
        } else {
            WriteLog(op, "Got Unexpected Exception?!?" + result.error);
        }
        return;
    }
    if (result.isCanceled()) {
        WriteLog(op, "Canceled");
        return;
    }
    WriteLog(op, "Google Sign-In successed");
    if (!auth) auth = &backend::Auth::defaultInstance();
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->signInWithCredentialAsync(
            backend::GoogleAuthProvider::getCredential(result.user.idToken, ""))
        .then([this, self, op](const BackendResult<User>& r) {
            if (self.expired()) return;
            if (r.isCanceled()) return WriteLog(op, "SignInWithCredentialAsync was canceled.");
            if (r.isFaulted())
                return WriteLog(op, "SignInWithCredentialAsync encountered an error: " + r.error);
            // From here on this completion owns the display: it records the provider, so that
            // sign-out also ends the Google session, and switches the panels itself.
            ownSignIn_ = r.value.uid;
            setLogged(Utils::GG);
            welcome(txtSignedUsername, r.value.displayName);
            showFace(&r.value);
            show(PanelSignIn, false);
            show(PanelSignUp, false);
            show(PanelSigned, true);
            // The provider gives the account a photo: it becomes the avatar, as after an e-mail
            // sign-in.
            if (!r.value.photoUrl.empty()) startRoutine(LoadImage(r.value.photoUrl));
        });
}

void AuthController::PhoneSignIn_Click() {
    show(PanelPhoneSignIn, true);
}

void AuthController::PhoneGetVerificationCode_Click() {
    const char* op = "PhoneGetVerificationCode_Click";
    if (!auth) auth = &backend::Auth::defaultInstance();
    auto provider = backend::PhoneAuthProvider::getInstance(*auth);
    std::string number = textOf(txtPhoneNumber);
    WriteLog(op, "Verify Phone Number" + number, "Verify Phone Number" + maskedPhone(number));
    // The button offers to resend from the first request on, whether or not that request succeeds.
    word(txtBtnGetCode, "ResendVerificationCode");
    backend::PhoneAuthOptions options;
    options.phoneNumber = number;
    options.autoRetrievalTimeoutMs = 60;  // milliseconds, as the provider counts
    // Ties the request to this component through a weak reference; the callbacks below capture
    // this and do no check of their own.
    options.owner = weak_from_this();
    provider.verifyPhoneNumber(
        options,
        {.verificationCompleted =
             [this, op](const backend::Credential& credential) {
                 WriteLog(op,
                          "Auto-sms-retrieval or instant validation has succeeded "
                          "(Android only).");
                 // The credential arrives without a typed code here and takes the same path as one
                 // built by PhoneVerifyCode_Click().
                 OnVerifyCode(credential);
             },
         .verificationFailed =
             [this, op](const std::string& error, const std::string&) {
                 WriteLog(op, "The verification code was not sent.");
                 WriteLog(op, error);
             },
         .codeSent =
             [this, op](const std::string& verificationId, const backend::ForceResendingToken&) {
                 WriteLog(op, "Verification code was successfully sent via SMS.");
                 // PhoneVerifyCode_Click() pairs this id with the typed code. A resend replaces
                 // it, so the code is checked against the latest request.
                 phoneId = verificationId;
             },
         .codeAutoRetrievalTimeOut =
             [this, op](const std::string&) { WriteLog(op, "Auto-sms-retrieval has timed out"); }});
}

void AuthController::PhoneVerifyCode_Click() {
    OnVerifyCode(backend::PhoneAuthProvider::getCredential(phoneId, textOf(txtCodeNumber)));
}

// Both phone paths end here: the code typed by the player and the automatic verification. On
// failure the phone panel stays open, so the player can try another code.
void AuthController::OnVerifyCode(const backend::Credential& credential) {
    const char* op = "OnVerifyCode";
    if (!auth) auth = &backend::Auth::defaultInstance();
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->signInWithCredentialAsync(credential)
        .then([this, self, op](const BackendResult<User>& r) {
            if (self.expired()) return;
            // Canceled or failed: no sign-in either way.
            if (r.isCanceled()) return WriteLog(op, "SignInWithCredentialAsync was canceled.");
            if (r.isFaulted())
                return WriteLog(op, "SignInWithCredentialAsync encountered an error: " + r.error);
            WriteLog(op, "Phone Sign In successed.");
            ownSignIn_ = r.value.uid;
            setLogged(Utils::PH);
            show(PanelPhoneSignIn, false);
            show(PanelSigned, true);
            const std::string provider = " (ProviderID = " + r.value.providerId + ")";
            WriteLog(op, "User signed in successfully: " + r.value.phoneNumber + provider,
                     "User signed in successfully: " + maskedPhone(r.value.phoneNumber) + provider);
            // Shows the number itself, without the welcome text, as showSignedIn() does for an
            // account with neither name nor address.
            plain(txtSignedUsername, r.value.phoneNumber);
            showFace(&r.value);
        });
}

// ---- sign-out and the small controls

void AuthController::Logout_Click() {
    if (!auth) auth = &backend::Auth::defaultInstance();
    // Raised only while signOut() runs. A state change delivered within that call then leaves the
    // Google sign-out and the record to the lines below, instead of doing them in followUser()
    // too.
    loggingOut_ = true;
    auth->signOut();
    loggingOut_ = false;
    // The provider is read before setLogged() clears it, so this order must stay.
    if (qe::Prefs::getInt(Utils::LOGGED, Utils::NONE) == Utils::GG)
        GoogleSignIn::defaultInstance().signOut();
    setLogged(Utils::NONE);
    showSignedOut();
}

void AuthController::GotoSignUp() {
    show(PanelSignIn, false);
    show(PanelSignUp, true);
}

void AuthController::GotoSignIn() {
    show(PanelSignIn, true);
    show(PanelSignUp, false);
    show(PanelSigned, false);
    show(PanelPhoneSignIn, false);
}

void AuthController::ToggleRememberMe_Click() {
    if (!isToggleClick) {
        isToggleClick = true;
        return;
    }
    // Stores the toggle's state at this moment, not a flip of the stored value; a console without
    // a toggle stores 0.
    qe::Prefs::setInt(Utils::REMEMBER_ME, toggleRememberMe && toggleRememberMe->isOn() ? 1 : 0);
    qe::Prefs::save();
}

void AuthController::Setting_Click() {
    int logged = qe::Prefs::getInt(Utils::LOGGED, Utils::NONE);
    if (logged != Utils::NONE) {
        show(btnLogout, true);
        show(grbLogout, true);
        // Only e-mail accounts have a password to change here; Google and phone accounts get the
        // sign-out button without it.
        show(BtnChangePassword, logged == Utils::EM);
    } else {
        show(btnLogout, false);
        show(grbLogout, false);
    }
    // One button switches both ways. With isSettingFlag false, the profile is hidden, the settings
    // are shown and the flag becomes true; the next click reverses all three.
    show(PanelProfile, isSettingFlag);
    show(PanelSettings, !isSettingFlag);
    isSettingFlag = !isSettingFlag;
}

void AuthController::ChangePassword_Click() {
    show(PanelChangePassword, true);
}

void AuthController::CancelChangePassword_Click() {
    show(PanelChangePassword, false);
}

void AuthController::ForgotPassword_Click() {
    show(PanelResetPassword, true);
}

void AuthController::CancelResetPassword_Click() {
    show(PanelResetPassword, false);
}

// Closes the popup and runs the follow-up that the finished request left in prevAction. The value
// is cleared first, so a later popup does not repeat it.
void AuthController::OK_Click() {
    show(PanelPopup, false);
    if (prevAction == Utils::CHANGE_PASS) {
        prevAction = 0;
        show(PanelChangePassword, false);
        // After a password change the player is signed out and must sign in again with the new
        // password.
        Logout_Click();
    } else if (prevAction == Utils::RESET_PASS) {
        prevAction = 0;
        show(PanelResetPassword, false);
    }
}

void AuthController::Log_Click() {
    // Error popups send the player to the log, so the popup gives way to it.
    show(PanelPopup, false);
    show(PanelLog, true);
}

void AuthController::CloseLog_Click() {
    show(PanelLog, false);
}

}  // namespace quillo::accounts
