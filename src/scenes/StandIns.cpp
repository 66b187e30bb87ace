#include "scenes/StandIns.h"

#include "accounts/Records.h"
#include "platform/backend/Auth.h"
#include "platform/engine/Object.h"
#include "platform/games/GamesSettings.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/l10n/L10n.h"
#include "round/Store.h"

namespace quillo::scenes {

void SignInStandIn::describe(qe::Fields& f) {
    f.field("email", email);
    f.field("password", password);
    f.field("statusLabel", statusLabel);
    f.field("status", status);
    f.op("SignIn", [this] { SignIn(); });
    f.op("SignOut", [this] { SignOut(); });
}

void SignInStandIn::start() {
    const backend::User* u = backend::Auth::defaultInstance().currentUser();
    setStatus(u ? "signed in" : "signed out");
}

void SignInStandIn::setStatus(const std::string& s) {
    status = s;
    if (!statusLabel) return;
    const backend::User* u = backend::Auth::defaultInstance().currentUser();
    if (s == "signed in" && u)
        statusLabel->text = qe::L10n::text("Signedinas") + u->email;
    else if (s == "signed out")
        statusLabel->text = qe::L10n::text("Signedout");
    else if (s == "signing in")
        statusLabel->text = qe::L10n::text("Signingin");
    else if (s.rfind("failed: ", 0) == 0)
        statusLabel->text = qe::L10n::text("Signinfailed") + s.substr(8);
    else
        statusLabel->text = s;
}

void SignInStandIn::SignIn() {
    if (!email || !password || status == "signing in") return;
    std::string secret = password->text();
    password->setTextWithoutNotify("");
    startRoutine(signIn(email->text(), std::move(secret)));
}

qe::Routine SignInStandIn::signIn(std::string address, std::string secret) {
    setStatus("signing in");
    auto task = backend::Auth::defaultInstance().signInWithEmailAndPasswordAsync(address, secret);
    secret.assign(secret.size(), '\0');
    auto r = co_await task;
    setStatus(r.isCompleted() ? "signed in" : "failed: " + (r.code.empty() ? "ERROR" : r.code));
}

void SignInStandIn::SignOut() {
    backend::Auth::defaultInstance().signOut();
    setStatus("signed out");
}

void GamesStartup::start() {
    using games::PlayGamesPlatform;
    if (PlayGamesPlatform::isActivated()) return;
    games::registerSettingDefaults();
    PlayGamesPlatform::initializeInstance(games::PlayGamesClientConfiguration{});
    PlayGamesPlatform::activate().localUser().authenticate();
    // Unlock pop-ups at the top keep the lose panel's buttons clear.
    PlayGamesPlatform::instance().setGravityForPopups(games::Gravity::Top);
}

}  // namespace quillo::scenes
