/*
 * Brings the backend up and then runs two independent strands. Once the dependency check succeeds,
 * setUp() registers the message handlers and starts a fetch, and FetchComplete() activates what
 * arrived. Meanwhile two timers copy values out of the configuration and log them, without waiting
 * for the fetch. Completions that use the component first check that it still exists, while the
 * message handlers are taken back in onDestroy().
 */
#include "frontend/RemoteConfigHost.h"

#include <climits>
#include <ctime>

#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "frontend/PushBanner.h"
#include "kernel/PrefKeys.h"
#include "platform/backend/Dependencies.h"
#include "platform/backend/Messaging.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"
#include "platform/system/Application.h"

namespace quillo::frontend {

namespace {

namespace pref = kernel::pref;
using backend::Messaging;
using backend::RemoteConfig;

// Takes seconds since the Unix epoch: 0 gives "1970-01-01 00:00:00 UTC", 23 characters, which fits
// the buffer with its terminator.
std::string utcTime(int64_t t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

}  // namespace

void RemoteConfigHost::describe(qe::Fields& f) {
    f.field("crosspromoremote", crosspromoremote);
    f.field("ActivitiesDesc", ActivitiesDesc);
    f.op("CrossPromoo", [this] { CrossPromoo(); });
    f.op("DisplayData", [this] { DisplayData(); });
    f.op("FetchDataAsync", [this] { FetchDataAsync(); });
}

void RemoteConfigHost::start() {
    std::weak_ptr<qe::Component> self = weak_from_this();
    backend::checkAndFixDependenciesAsync().then([this, self](const backend::DependencyStatus& s) {
        // The check may finish after the scene is gone, so the weak pointer has to be tested
        // before anything touches `this`.
        if (self.expired()) return;
        if (s == backend::DependencyStatus::Available)
            startRoutine(setUp());
        else
            qe::Log::error(std::string("Could not resolve all backend dependencies: ") +
                           backend::statusName(s));
    });
    // The copy must come before the log lines that print it, hence the two delays. Both timers run
    // even if the dependency check fails.
    invoke("CrossPromoo", 2.3f);
    invoke("DisplayData", 2.6f);
}

void RemoteConfigHost::CrossPromoo() {
    // The flag is 1 after a country lookup that succeeded. Otherwise both fields keep their
    // present values, at first 0 and empty.
    if (qe::Prefs::getInt(pref::InternetControl, 0) != 1) return;
    const RemoteConfig& rc = RemoteConfig::defaultInstance();
    long long remote = rc.getValue("CrosPromo").asLong();
    // The remote number is 64 bits wide and the field is an int. 3000000000, for instance, exceeds
    // 2147483647 and would not survive the cast, so it is logged and refused. The return also
    // leaves ActivitiesDesc as it was.
    if (remote < INT_MIN || remote > INT_MAX) {
        qe::Log::error("RemoteConfigHost: remote CrosPromo " + std::to_string(remote) +
                       " is outside the 32-bit range");
        return;
    }
    crosspromoremote = int(remote);
    ActivitiesDesc = rc.getValue("ActivitiesDesc", qe::L10n::language()).asText();
}

void RemoteConfigHost::DisplayData() {
    qe::Log::info("crosspromoremote: " + std::to_string(crosspromoremote));
    qe::Log::info("ActivitiesDesc: " + ActivitiesDesc);
}

// Waits for nothing: the subscription, the permission request and the fetch run side by side, and
// their results may arrive in any order. The two handlers capture a bare `this`, so their ids are
// kept for onDestroy() to remove them.
qe::Routine RemoteConfigHost::setUp() {
    Messaging& m = Messaging::defaultInstance();
    tokenHandler_ = m.addTokenReceived([this](const std::string& t) { OnTokenReceived(t); });
    messageHandler_ =
        m.addMessageReceived([this](const backend::PushMessage& msg) { OnMessageReceived(msg); });
    m.subscribeAsync("GENERAL").then([](const backend::BackendResult<backend::Unit>& r) {
        if (r.isCompleted())
            qe::Log::info("Subscribed to the topic GENERAL");
        else
            qe::Log::warning("Subscribing to the topic GENERAL failed: " + r.error);
    });
    m.requestPermissionAsync().then([](const backend::BackendResult<bool>& r) {
        qe::Log::info(r.isCompleted() && r.value ? "Notification permission granted"
                                                 : "Notification permission not granted");
    });
    FetchDataAsync();
    co_return;
}

void RemoteConfigHost::FetchDataAsync() {
    qe::Log::info("Fetching data...");
    std::weak_ptr<qe::Component> self = weak_from_this();
    RemoteConfig::defaultInstance().fetchAsync(0).then(
        [this, self](const backend::BackendResult<backend::Unit>& r) {
            if (!self.expired()) FetchComplete(r);
        });
}

// The task's own result only picks the first log line. Whether to activate depends on the status
// the configuration reports, so only Success makes fetched values active. Activation does not
// refresh crosspromoremote or ActivitiesDesc; they hold what CrossPromoo() last copied.
void RemoteConfigHost::FetchComplete(const backend::BackendResult<backend::Unit>& task) {
    if (task.isCanceled())
        qe::Log::info("Fetch canceled.");
    else if (task.isFaulted())
        qe::Log::info("Fetch encountered an error.");
    else
        qe::Log::info("Fetch completed successfully!");

    RemoteConfig& rc = RemoteConfig::defaultInstance();
    const backend::ConfigInfo& info = rc.info();
    switch (info.lastFetchStatus) {
        case backend::LastFetchStatus::Success:
            rc.activateAsync().then([](const backend::BackendResult<bool>&) {
                qe::Log::info("Remote data loaded and ready");
            });
            break;
        case backend::LastFetchStatus::Failure:
            // Only a throttled fetch has an end time worth printing; other failures get the
            // general line.
            if (info.lastFetchFailureReason == backend::FetchFailureReason::Throttled)
                qe::Log::info("Fetch throttled until " + utcTime(info.throttledEndTime));
            else
                qe::Log::info("Fetch failed for unknown reason");
            break;
        case backend::LastFetchStatus::Pending:
            qe::Log::info("Latest Fetch call still pending.");
            break;
        case backend::LastFetchStatus::NoFetchYet:
            break;
    }
}

void RemoteConfigHost::OnTokenReceived(const std::string& token) {
    // The token is a secret: kept for the round report, never written to the log.
    qe::Prefs::setString(pref::TokenMessaging, token);
    qe::Log::info("Received a registration token");
}

void RemoteConfigHost::OnMessageReceived(const backend::PushMessage& m) {
    logPushMessage(m);
    // The player sees it too, while the game runs.
    if (objectPtr() && object().scene())
        if (PushBanner* banner = object().scene()->findComponent<PushBanner>()) banner->present(m);
}

void RemoteConfigHost::update() {
    if (qe::Input::getKeyDown(qe::Key::Escape)) qe::Application::quit();
}

void RemoteConfigHost::onDestroy() {
    Messaging& m = Messaging::defaultInstance();
    // An id of 0 means setUp() never registered that handler, as when the dependencies were
    // unavailable.
    if (tokenHandler_) m.removeTokenReceived(tokenHandler_);
    if (messageHandler_) m.removeMessageReceived(messageHandler_);
}

}  // namespace quillo::frontend
