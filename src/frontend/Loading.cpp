/*
 * Runs the start-up steps, which work together through `local` and the preferences. awake() sends
 * the country lookup, whose reply leads to CheckCountry() and so to the consent state. start()
 * sets two timers: one asks the consent question if "npa" is still open, the other loads the home
 * scene and signs the player in. The answer buttons store the choice and let game time run again.
 */
#include "frontend/Loading.h"

#include <algorithm>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "kernel/PrefKeys.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"
#include "platform/system/Application.h"
#include "platform/web/Web.h"

namespace quillo::frontend {

namespace pref = kernel::pref;
using qe::Prefs;

games::PlayGamesPlatform* Loading::platform = nullptr;

namespace {
// The games client goes with a reset, so the slot does too.
[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::GameStatics, "start-up games client", [] { Loading::platform = nullptr; });
}  // namespace

// parse() is told not to throw, so malformed text ends in false with `out` untouched. Otherwise
// `out` is emptied first, so nothing of an earlier reply survives. Null, booleans and nested
// values leave their field empty.
bool Loading::readCountry(std::string_view body, Country& out) {
    qe::Json j = qe::Json::parse(body, nullptr, false);
    if (!j.is_object()) return false;
    out = {};
    std::pair<const char*, std::string*> fields[] = {
        {"businessName", &out.businessName},
        {"businessWebsite", &out.businessWebsite},
        {"city", &out.city},
        {"continent", &out.continent},
        {"country", &out.country},
        {"countryCode", &out.countryCode},
        {"ipName", &out.ipName},
        {"ipType", &out.ipType},
        {"isp", &out.isp},
        {"lat", &out.lat},
        {"lon", &out.lon},
        {"org", &out.org},
        {"query", &out.query},
        {"region", &out.region},
        {"status", &out.status},
    };
    for (auto& [key, into] : fields) {
        auto it = j.find(key);
        if (it == j.end()) continue;
        if (it->is_string())
            *into = it->get<std::string>();
        else if (it->is_number())
            *into = it->dump();  // services that send "lat" and "lon" as numbers
    }
    return true;
}

void Loading::describe(qe::Fields& f) {
    f.field("loadingDelay", loadingDelay);
    f.field("GDPR_Popup", GDPR_Popup);
    f.field("local", local);
    f.field("homeScene", homeScene);
    f.op("CheckCountry", [this] { CheckCountry(); });
    f.op("EEAConnected", [this] { EEAConnected(); });
    f.op("CheckForGDPR", [this] { CheckForGDPR(); });
    f.op("StartGame", [this] { StartGame(); });
    f.op("OnUserClickAccept", [this] { OnUserClickAccept(); });
    f.op("OnUserClickCancel", [this] { OnUserClickCancel(); });
    f.op("OnUserClickPrivacyPolicy", [this] { OnUserClickPrivacyPolicy(); });
}

void Loading::awake() {
    startRoutine(DetectCountry());
}

void Loading::start() {
    invoke("CheckForGDPR", 2);
    invoke("StartGame", loadingDelay);
}

qe::Routine Loading::DetectCountry() {
    qe::WebResult r = co_await qe::Web::get(qe::Settings::text("GeoLookupUrl"), weak_from_this());
    if (r.ok()) {
        Country c;
        // A reply that cannot be read changes nothing: the stored country, consent state and
        // connectivity flag stay as they were.
        if (!readCountry(r.body, c)) co_return;
        local = c.countryCode;
        Prefs::setString(pref::CountryCode, c.countryCode);
        Prefs::setString(pref::Country, c.country);
        Prefs::setString(pref::City, c.city);
        invoke("CheckCountry", 0.1f);
        Prefs::setInt(pref::InternetControl, 1);
    } else {
        // Without a reply the phone counts as outside the list, unless it was once placed inside.
        // The 0 in "npa" then stands as an answer, so a later CheckForGDPR() does not ask.
        if (Prefs::getInt(pref::EEA, 0) != 3) {
            Prefs::setInt(pref::EEA, 2);
            Prefs::setInt(pref::Npa, 0);
        }
        qe::Log::warning("No internet");
        Prefs::setInt(pref::InternetControl, 0);
    }
}

// "DE" gives EEA 3 and leaves "npa" alone, so a first-time player is still asked. "US" on a new
// install gives EEA 2 and "npa" 0, so no question is due. "US" after an earlier "DE" keeps both
// the 3 and the stored answer.
void Loading::CheckCountry() {
    bool listed = !local.empty() &&
                  std::find(kConsentList.begin(), kConsentList.end(), local) != kConsentList.end();
    if (listed)
        EEAConnected();
    else if (Prefs::getInt(pref::EEA, 0) != 3)
        Prefs::setInt(pref::EEA, 2);
    if (Prefs::getInt(pref::EEA, 0) == 2) Prefs::setInt(pref::Npa, 0);
}

void Loading::EEAConnected() {
    if (Prefs::getInt(pref::EEA, 0) != 3) Prefs::setInt(pref::EEA, 3);
}

void Loading::CheckForGDPR() {
    // The default of -1 makes an absent answer equal to one that UIManager has reset.
    if (Prefs::getInt(pref::Npa, -1) != -1) return;
    if (GDPR_Popup) GDPR_Popup->setActive(true);
    qe::Time::setTimeScale(0);
}

void Loading::StartGame() {
    qe::SceneManager::loadAsync(homeScene);
    using games::PlayGamesPlatform;
    // The pointer outlives the scene, so coming back through the ad settings skips the set-up and
    // only signs in again.
    if (!platform) {
        PlayGamesPlatform::initializeInstance(games::PlayGamesClientConfiguration{});
        PlayGamesPlatform::setDebugLogEnabled(true);
        platform = &PlayGamesPlatform::activate();
    }
    // The callback captures nothing of this component, as the reply may come after the home scene
    // has replaced it.
    platform->localUser().authenticate([](bool ok) {
        if (!ok) return;
        qe::Log::info("Logged in successfully");
        // Unlock pop-ups at the top keep the lose panel's buttons clear.
        PlayGamesPlatform::instance().setGravityForPopups(games::Gravity::Top);
    });
}

void Loading::OnUserClickAccept() {
    Prefs::setInt(pref::Npa, 0);
    qe::Log::info("NpaAccept");
    if (GDPR_Popup) GDPR_Popup->setActive(false);
    // Undoes the halt made by CheckForGDPR(). Without it game time, and a StartGame() still
    // waiting on it, would stand still.
    qe::Time::setTimeScale(1);
}

void Loading::OnUserClickCancel() {
    Prefs::setInt(pref::Npa, 1);
    qe::Log::info("NpaCancel");
    if (GDPR_Popup) GDPR_Popup->setActive(false);
    qe::Time::setTimeScale(1);
}

void Loading::OnUserClickPrivacyPolicy() {
    // The policy in the language the question was asked in.
    qe::Application::openURL(qe::L10n::withLanguage(qe::Settings::text("PrivacyPolicyUrl")));
}

}  // namespace quillo::frontend
