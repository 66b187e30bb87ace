/*
 * Runs the home screen. start() launches a routine that first awaits the connection probe, which
 * is handed readRemoteValues(), and then HomeWorking(), which decides on the promo, the giveaway
 * buttons and the update popup. That order matters, as the popup compares the versions the first
 * step fills in. Independently, update() sets the sign-in and privacy buttons from the current
 * state each frame, and the button handlers switch scenes, toggle the info panel or call platform
 * services.
 */
#include "frontend/HomeMenu.h"

#include <climits>
#include <string_view>

#include "engine/core/FloatText.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "kernel/PrefKeys.h"
#include "kernel/Probe.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"
#include "platform/promo/CrossPromo.h"
#include "platform/system/Application.h"

namespace quillo::frontend {

namespace {

// Declares the key during static initialization, ahead of the read in awake(); the constant's own
// value is not used.
[[maybe_unused]] const bool kKeys = qe::Settings::declare({"UpdateUrl"});
namespace pref = kernel::pref;
using backend::RemoteConfig;

void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}

// Shortest text that reads back as the same float: 1.9 as "1.9", 2 as "2".
std::string floatText(float v) {
    return qe::shortestText(v);
}

void placePopupsOnTop() {
    games::PlayGamesPlatform::instance().setGravityForPopups(games::Gravity::Top);
}

}  // namespace

// Drops surrounding spaces and tabs and one leading plus, so " +1.9 " reads as 1.9. Empty or
// unreadable text gives 0, and a remote 0 is not above a current version of 0 or more, so it
// raises no update popup.
float HOME::parseVersion(const std::string& text) {
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    float v = 0;
    // The "C" format: the point is the decimal separator on every phone.
    return qe::parseFloat(s, v) ? v : 0;
}

void HOME::describe(qe::Fields& f) {
    f.field("info", info);
    f.field("leaderboardbutton", leaderboardbutton);
    f.field("achievementbutton", achievementbutton);
    f.field("gpsLoginButton", gpsLoginButton);
    f.field("infobutton", infobutton);
    f.field("privatebutton", privatebutton);
    f.field("giveawayButton", giveawayButton);
    f.field("CollectionsButton", CollectionsButton);
    f.field("UpdatePopup", UpdatePopup);
    f.field("UpdateLaterButton", UpdateLaterButton);
    f.field("UpdateCloseButton", UpdateCloseButton);
    f.field("forceupdatebool", forceupdatebool);
    f.field("CurrentVersion", CurrentVersion);
    f.field("RemoteVersion", RemoteVersion);
    f.field("UpdateCountStr", UpdateCountStr);
    f.field("HomeNews", HomeNews);
    f.field("UpdateUrl", UpdateUrl);
    f.op("internetcontrol", [this] { internetcontrol(); });
    f.op("play", [this] { play(); });
    f.op("shop", [this] { shop(); });
    f.op("infos", [this] { infos(); });
    f.op("home", [this] { home(); });
    f.op("ShowLeaderboard", [this] { ShowLeaderboard(); });
    f.op("ShowAchievements", [this] { ShowAchievements(); });
    f.op("GPSLogin", [this] { GPSLogin(); });
    f.op("OpenPopupButton", [this] { OpenPopupButton(); });
}

void HOME::awake() {
    UpdateUrl = qe::Settings::text("UpdateUrl");
}

void HOME::start() {
    startRoutine(Home());
}

qe::Routine HOME::Home() {
    co_await internetcontrolDetect();
    co_await HomeWorking();
}

// Called on its own, this refreshes the remote values without running HomeWorking() again, so
// promo and popup stay as they are.
void HOME::internetcontrol() {
    startRoutine(internetcontrolDetect());
}

qe::Routine HOME::internetcontrolDetect() {
    return kernel::probe(*this, [this] { readRemoteValues(); });
}

void HOME::readRemoteValues() {
    const RemoteConfig& rc = RemoteConfig::defaultInstance();
    CurrentVersion = parseVersion(qe::Application::version());
    UpdateCountStr = rc.getValue("UpdateCount").asText();
    forceupdatebool = rc.getValue("ForceUpdateBool").asBoolean();
    HomeNews = rc.getValue("HomeNews", qe::L10n::language()).asText();
    // UpdateCountStr holds the remote version as text, so it has to be read before this.
    RemoteVersion = parseVersion(UpdateCountStr);
}

qe::Routine HOME::HomeWorking() {
    // Unless the preference is 1, the routine ends here and leaves the giveaway buttons and the
    // update popup as the scene has them.
    if (qe::Prefs::getInt(pref::InternetControl, 0) != 1) co_return;
    const RemoteConfig& rc = RemoteConfig::defaultInstance();

    long long remote64 = rc.getValue("CrosPromo").asLong();
    // Checked before narrowing to int: 2147483648 would not fit. Such a value ends the whole
    // routine, so the giveaway and update steps are skipped as well.
    if (remote64 < INT_MIN || remote64 > INT_MAX) {
        qe::Log::error("HOME: remote CrosPromo " + std::to_string(remote64) +
                       " is outside the 32-bit range");
        co_return;
    }
    int remote = int(remote64);
    // The number works as a promo counter: with 3 saved and 4 remote the popup is asked for and 4
    // is saved, so the next visit compares 4 < 4 and stays quiet. A lower remote number does
    // nothing.
    if (qe::Prefs::getInt(pref::CrosPromo, 0) < remote) {
        promo::CrossPromo::showPopupOnceReady(
            *this, [this](bool clicked, const std::string& name) { PopupClosed(clicked, name); });
        // Saved as soon as the popup is requested, without waiting for PopupClosed().
        qe::Prefs::setInt(pref::CrosPromo, remote);
    }

    bool giveaway = rc.getValue("giveaway_is_active").asBoolean();
    show(giveawayButton, giveaway);
    show(CollectionsButton, giveaway);

    co_await qe::Wait(0.5f);
    // Strictly lower: equal versions hide the popup, as does a current version ahead of the remote
    // one.
    if (CurrentVersion < RemoteVersion) {
        show(UpdatePopup, true);
        co_await qe::Wait(0.2f);
        // For a forced update the two ways out of the popup are removed 0.2 s after it appears;
        // nothing here brings them back.
        if (forceupdatebool) {
            show(UpdateLaterButton, false);
            show(UpdateCloseButton, false);
        }
    } else {
        show(UpdatePopup, false);
    }
    qe::Log::info("CurrentVersion: " + floatText(CurrentVersion) +
                  "  RemoteVersion:  " + floatText(RemoteVersion));
}

void HOME::update() {
    // Asked anew each frame, so a login that completes later swaps the buttons without GPSLogin()
    // touching them.
    bool signedIn = games::PlayGamesPlatform::instance().localUser().authenticated();
    show(leaderboardbutton, signedIn);
    show(achievementbutton, signedIn);
    show(gpsLoginButton, !signedIn);
    show(infobutton, !signedIn);
    show(privatebutton, qe::Prefs::getInt(pref::EEA, 0) == 3);
}

void HOME::play() {
    qe::SceneManager::load("main");
    // Whatever time scale was in force before, the round runs at normal speed.
    qe::Time::setTimeScale(1);
}

void HOME::shop() {
    qe::SceneManager::load("shop");
}

void HOME::infos() {
    show(info, true);
}

void HOME::home() {
    show(info, false);
}

void HOME::ShowLeaderboard() {
    games::PlayGamesPlatform::instance().showLeaderboardUI();
}

void HOME::ShowAchievements() {
    games::PlayGamesPlatform::instance().showAchievementsUI();
}

void HOME::GPSLogin() {
    // The callback captures nothing of this object, so it does not depend on the menu still
    // existing when the answer comes.
    games::PlayGamesPlatform::instance().localUser().authenticate([](bool ok) {
        if (!ok) {
            qe::Log::info("Login Failed");
            return;
        }
        qe::Log::info("Logged in successfully");
        placePopupsOnTop();
    });
}

void HOME::OpenPopupButton() {
    qe::Application::openURL(qe::L10n::withLanguage(UpdateUrl));
}

// Only logs; the image name matters just when the image was clicked.
void HOME::PopupClosed(bool imageClicked, const std::string& imageName) {
    qe::Log::info("Popup closed");
    if (imageClicked) qe::Log::info("Image name " + imageName + " was clicked");
}

}  // namespace quillo::frontend
