/*
 * Runs the e-mail sign-up and sign-in forms and the popups around them. Enabling the component
 * starts a connection probe, and about a second later the stored result decides between the login
 * popup and the no-connection one. A submitted form is checked locally, sent to the authentication
 * service and answered in a callback, which either shows a refusal word or passes on to `GSM`,
 * which loads the player's data. `awake` has to run before `start`, because it sets the `auth`
 * that `start` subscribes to.
 */
#include "accounts/UyeIslemleri.h"

#include "accounts/GameSceneManager.h"
#include "accounts/Refusals.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "kernel/PrefKeys.h"
#include "kernel/Probe.h"
#include "platform/l10n/L10n.h"

namespace quillo::accounts {

using namespace kernel;

using backend::BackendResult;
using backend::User;

namespace {
// The Google tokens of GoogleLogin, where a deployment configures them.
[[maybe_unused]] const bool kKeys = qe::Settings::declare({"googleIdToken", "googleAccessToken"});

// No input, or an empty text. Nothing is trimmed: a single space counts as filled.
bool empty(const qe::Ref<qe::TextInput>& in) {
    return !in || in->text().empty();
}
std::string textOf(const qe::Ref<qe::TextInput>& in) {
    return in ? in->text() : std::string();
}
void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
// Sets a label by word id and shows it; an empty word clears the text and hides the label, so
// say(AgeHint, "") puts the hint away.
void say(const qe::Ref<qe::Label>& l, const std::string& word) {
    if (!l) return;
    l->wordId = word;
    l->text = word.empty() ? std::string() : qe::L10n::text(word);
    l->object().setActive(!word.empty());
}
// Used on password inputs once the service has accepted them; after a refusal the typed text
// stays.
void forget(const qe::Ref<qe::TextInput>& in) {
    if (in) in->setTextWithoutNotify("");
}
std::string signedInLine(const char* what, const User& u) {
    return std::string(what) + u.displayName + " (" + u.uid + ")";
}
}  // namespace

void UyeIslemleri::describe(qe::Fields& f) {
    f.field("UserInformation", UserInformation);
    f.field("LoginPopup", LoginPopup);
    f.field("RegissterPopup", RegissterPopup);
    f.field("Home", Home);
    f.field("Nointernet", Nointernet);
    f.field("LoadingPopup", LoadingPopup);
    f.field("GameCards", GameCards);
    f.field("ErrorPopupLogin", ErrorPopupLogin);
    f.field("girisEmail", girisEmail);
    f.field("girisSifre", girisSifre);
    f.field("uyeOlEmail", uyeOlEmail);
    f.field("uyeOlSifre", uyeOlSifre);
    f.field("uyeOlSifreKontrol", uyeOlSifreKontrol);
    f.field("Name", Name);
    f.field("Surname", Surname);
    f.field("Age", Age);
    f.field("GSM", GSM);
    f.field("googleIdToken", googleIdToken);
    f.field("googleAccessToken", googleAccessToken);
    f.field("ErrorReason", ErrorReason);
    f.field("RegisterReason", RegisterReason);
    f.field("AgeHint", AgeHint);
    f.op("UyeOl", [this] { UyeOl(); });
    f.op("UyeGirisi", [this] { UyeGirisi(); });
    f.op("GoogleLogin", [this] { GoogleLogin(); });
    f.op("VeriCekmee", [this] { VeriCekmee(); });
    f.op("AlanlarHatali", [this] { startRoutine(AlanlarHatali()); });
    f.op("internetcontrol", [this] { internetcontrol(); });
    f.op("OpenRegister", [this] { OpenRegister(); });
    f.op("CloseRegister", [this] { CloseRegister(); });
    f.op("CloseNointernet", [this] { CloseNointernet(); });
}

void UyeIslemleri::awake() {
    auth = &backend::Auth::defaultInstance();
    // A manager that is already set is kept; the scene is searched only when there is none, and
    // only if this component has an object in a scene.
    if (!GSM && objectPtr() && object().scene())
        GSM = object().scene()->findComponent<GameSceneManager>();
    // The settings replace whatever the two token fields held before.
    googleIdToken = qe::Settings::text("googleIdToken");
    googleAccessToken = qe::Settings::text("googleAccessToken");
    // A changed age puts the hint away until the next refusal.
    if (Age)
        Age->onValueChanged = [hint = AgeHint](const std::string&) {
            // `hint` is a copy of `AgeHint` taken in `awake`, so assigning the field later does
            // not reach this callback.
            if (hint) hint->object().setActive(false);
        };
}

void UyeIslemleri::start() {
    if (!auth) return;
    // Remembers which service got the handler, so that `onDestroy` removes it from that same one.
    subscribed_ = auth;
    stateHandler_ = auth->addStateChanged([this] { AuthStateChange(); });
}

void UyeIslemleri::onEnable() {
    // The id is kept so that `onDisable` can stop the routine; each enabling runs the whole check
    // again.
    workCollection_ = startRoutine(WorkCollection());
}

void UyeIslemleri::onDisable() {
    // Without this, a check still waiting could open or close popups after the component was
    // disabled.
    stopRoutine(workCollection_);
    workCollection_ = 0;
}

void UyeIslemleri::onDestroy() {
    // The handler captures a bare `this`, so it must be gone before the component is.
    if (subscribed_ && stateHandler_) subscribed_->removeStateChanged(stateHandler_);
    subscribed_ = nullptr;
    stateHandler_ = 0;
}

bool UyeIslemleri::signedIn() const {
    return auth && auth->currentUser();
}

bool UyeIslemleri::UyeOlVeriKontrol() {
    if (empty(uyeOlEmail)) return false;
    if (empty(uyeOlSifre)) return false;
    if (!uyeOlSifreKontrol) return false;
    if (empty(uyeOlSifre)) return false;
    // The match is exact, including case and spaces. An empty repeat needs no test of its own: the
    // password is known to be filled here, so the comparison fails.
    if (uyeOlSifre->text() != uyeOlSifreKontrol->text()) return false;
    // Age is only tested for being filled; `UyeOl` parses it.
    return !empty(Name) && !empty(Surname) && !empty(Age);
}

bool UyeIslemleri::GirisVeriKontrol() {
    return !empty(girisEmail) && !empty(girisSifre);
}

void UyeIslemleri::UyeOl() {
    if (!UyeOlVeriKontrol()) {
        qe::Log::warning("Alanlar hatalı");
        return;
    }
    // An age must be a whole number before anything is sent or stored.
    int32_t age = 0;
    // "12" passes as 12, while "abc" shows the hint and returns before the service is called.
    if (!parseDecimal(Age->text(), age)) {
        qe::Log::warning("Alanlar hatalı");
        say(AgeHint, "Agemustbeawholenumber");
        return;
    }
    // Messages of an earlier attempt are cleared first, so they do not stand beside the new one.
    say(AgeHint, "");
    say(RegisterReason, "");
    if (!auth) return;
    // The answers as they were sent: the account's e-mail is the one the service was given.
    const std::string email = uyeOlEmail->text();
    const std::string name = textOf(Name), surname = textOf(Surname);
    auth->createUserWithEmailAndPasswordAsync(email, uyeOlSifre->text())
        .then([this, alive = weak_from_this(), email, name, surname,
               age](const BackendResult<User>& r) {
            // The reply may come after the component is destroyed, when `this` no longer points to
            // anything. This test must stay ahead of every use of a member.
            if (alive.expired()) return;
            // A canceled sign-up is only logged and shows no word, unlike a canceled sign-in.
            if (r.isCanceled()) {
                qe::Log::info("İptal Edildi");
                return;
            }
            if (r.isFaulted()) {
                qe::Log::error("CreateUserWithEmailAndPasswordAsync encountered an error: " +
                               r.error);
                say(RegisterReason, signUpRefusalWord(Refusal::of(r)));
                return;
            }
            qe::Log::info(signedInLine("User created successfully: ", r.value));
            // The preferences are written only after the service accepted the account, so a
            // refused sign-up leaves the stored values as they were.
            setPrefText(pref::Name, name);
            setPrefText(pref::Surname, surname);
            setPrefText(pref::Email, email);
            setPrefInt(pref::Age, age);
            forget(uyeOlSifre);
            forget(uyeOlSifreKontrol);
            // The manager is given the new account's uid before the load below is scheduled, with
            // a delay of 1.0.
            if (GSM) GSM->awaitLoad(r.value.uid);
            invoke("VeriCekmee", 1.0f);
        });
}

void UyeIslemleri::UyeGirisi() {
    if (!GirisVeriKontrol() || !auth) return;
    auth->signInWithEmailAndPasswordAsync(girisEmail->text(), girisSifre->text())
        .then([this, alive = weak_from_this()](const BackendResult<User>& r) {
            if (alive.expired()) return;
            // Cancellation counts as a refusal here: its code matches no specific word, so the
            // player normally sees "Loginfailed".
            if (r.isCanceled()) return refuseSignIn(signInRefusalWord(Refusal::of(r)));
            if (r.isFaulted()) {
                qe::Log::error("Databese Error: " + r.error);
                return refuseSignIn(signInRefusalWord(Refusal::of(r)));
            }
            qe::Log::info(signedInLine("User signed in successfully: ", r.value));
            forget(girisSifre);
            // An existing account is loaded at once, without the delay that `UyeOl` uses.
            if (GSM) GSM->VeriCekmee();
        });
}

// The reason is set before the routine shows the popup, so both sign-in failure paths look the
// same to the player.
void UyeIslemleri::refuseSignIn(const std::string& word) {
    say(ErrorReason, word);
    startRoutine(AlanlarHatali());
}

// Shows the login error for two seconds, then hides it. It is a routine, so callers pass it to
// `startRoutine`.
qe::Routine UyeIslemleri::AlanlarHatali() {
    show(ErrorPopupLogin, true);
    co_await qe::Wait(2.0f);
    show(ErrorPopupLogin, false);
}

// Signs in with the tokens read from the settings in `awake`. The reply is only logged; closing
// the popups is left to `AuthStateChange`.
void UyeIslemleri::GoogleLogin() {
    if (!auth) return;
    auth->signInWithCredentialAsync(backend::googleCredential(googleIdToken, googleAccessToken))
        .then([alive = weak_from_this()](const BackendResult<User>& r) {
            if (alive.expired()) return;
            if (r.isCanceled()) {
                qe::Log::error("SignInWithCredentialAsync was canceled.");
                return;
            }
            if (r.isFaulted()) {
                qe::Log::error("SignInWithCredentialAsync encountered an error: " + r.error);
                return;
            }
            qe::Log::info(signedInLine("User signed in successfully: ", r.value));
        });
}

void UyeIslemleri::VeriCekmee() {
    if (GSM) GSM->VeriCekmee();
}

// Closes both forms however the sign-in came about. A change that leaves no user returns early, so
// signing out does not reopen the login popup here.
void UyeIslemleri::AuthStateChange() {
    if (!signedIn()) return;
    show(LoginPopup, false);
    show(RegissterPopup, false);
}

// Starts the probe and returns without waiting for it; no result is handed back to the caller.
void UyeIslemleri::internetcontrol() {
    startRoutine(kernel::probe(*this));
}

qe::Routine UyeIslemleri::WorkCollection() {
    internetcontrol();
    show(LoadingPopup, true);
    co_await qe::Wait(1.0f);
    // Read only after the one-second wait, which gives the probe started above time to run. Any
    // value other than 1 takes the no-connection path.
    if (prefInt(pref::InternetControl) == 1) {
        if (signedIn()) {
            show(LoadingPopup, false);
            show(LoginPopup, false);
        } else {
            show(LoginPopup, true);
            show(LoadingPopup, false);
        }
        co_return;
    }
    // With no connection the steps are staggered, counted from the start: the notice and home at
    // 1.0 s, the loading popup away at 1.2 s, the game cards away at 1.4 s.
    show(Nointernet, true);
    show(Home, true);
    co_await qe::Wait(0.2f);
    show(LoadingPopup, false);
    co_await qe::Wait(0.2f);
    show(GameCards, false);
}

void UyeIslemleri::OpenRegister() {
    // Removes the last refusal, so the form does not open with an old reason on it.
    say(RegisterReason, "");
    show(RegissterPopup, true);
}

// Only hides the form; the typed answers stay in the inputs.
void UyeIslemleri::CloseRegister() {
    show(RegissterPopup, false);
}

// Only hides the notice; the connection is not probed again.
void UyeIslemleri::CloseNointernet() {
    show(Nointernet, false);
}

}  // namespace quillo::accounts
