/*
 * Keeps two sets of text values in memory: those last fetched over HTTP and the active ones that
 * readers see. fetchAsync fills the first from a good reply, activateAsync copies it over the
 * second and saves it, and getValue and keys read only the second. The constructor loads the saved
 * file, so the active values of an earlier run are there before any fetch. Replies are handled on
 * the main thread, behind a weak pointer that expires with the object.
 */
#include "platform/backend/RemoteConfig.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "platform/backend/HttpClient.h"
#include "platform/backend/Installation.h"

namespace quillo::backend {

namespace {
std::unique_ptr<RemoteConfig>& defaultSlot() {
    static std::unique_ptr<RemoteConfig> rc;
    return rc;
}

std::string lowerText(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Values arrive typed; they are kept as text, the way readers convert them.
std::string asStored(const Json& v) {
    // Text is taken as it is, because dump() would put quotes around it.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return v.dump();
    // Null, arrays and objects become empty text, so the key still exists after the fetch.
    return {};
}
}  // namespace

double ConfigValue::asDouble() const {
    try {
        // stod reads a leading number, so "3.5x" gives 3.5; it throws on text without one or out
        // of range, and that reads as 0.
        return std::stod(text_);
    } catch (const std::exception&) {
        return 0;
    }
}

long long ConfigValue::asLong() const {
    try {
        size_t used = 0;
        long long v = std::stoll(text_, &used);
        // stoll stops at the first character it cannot use: "2.9" uses 1 of 3 characters, so stod
        // reads it again and the cast cuts it to 2. In the same way "1e3" gives 1000.
        if (used == text_.size()) return v;
        return static_cast<long long>(std::stod(text_));
    } catch (const std::exception&) {
        return 0;
    }
}

bool ConfigValue::asBoolean() const {
    std::string t = lowerText(text_);
    return t == "true" || t == "1" || t == "yes" || t == "y" || t == "on";
}

RemoteConfig& RemoteConfig::defaultInstance() {
    auto& slot = defaultSlot();
    if (!slot) slot = std::make_unique<RemoteConfig>();
    return *slot;
}

// Destroying the instance expires alive_, so a reply still on its way resolves as canceled.
// References from defaultInstance() must not be kept across this call.
void RemoteConfig::resetDefaultInstance() {
    defaultSlot().reset();
}

RemoteConfig::RemoteConfig(RemoteConfigOptions options) : options_(std::move(options)) {
    // Without DataDir the path stays empty, and load() and save() then do nothing.
    if (options_.storePath.empty() && qe::Settings::has("DataDir"))
        options_.storePath = qe::Settings::text("DataDir") + "/remote_config.json";
    load();
}

int64_t RemoteConfig::now() const {
    if (options_.clock) return options_.clock();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void RemoteConfig::load() {
    if (options_.storePath.empty()) return;
    std::ifstream in(options_.storePath);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions turned off, bad JSON gives a discarded value, which is_object() rejects.
    Json j = Json::parse(ss.str(), nullptr, false);
    if (!j.is_object()) {
        qe::Log::warning("Saved remote configuration is unreadable; starting without it");
        return;
    }
    if (j.contains("active") && j["active"].is_object())
        for (auto& [k, v] : j["active"].items())
            if (v.is_string()) active_[k] = v.get<std::string>();
    if (j.contains("version") && j["version"].is_number_integer())
        activeVersion_ = j["version"].get<int64_t>();
    // haveFetched_ stays false here because fetched values are not saved. The first fetch of a run
    // therefore asks the service, however recent this time is.
    if (j.contains("fetchTime") && j["fetchTime"].is_number_integer())
        info_.fetchTime = j["fetchTime"].get<int64_t>();
}

void RemoteConfig::save() const {
    if (options_.storePath.empty()) return;
    Json active = Json::object();
    for (auto& [k, v] : active_) active[k] = v;
    // Only active values are written; values fetched but not activated are gone after a restart.
    Json j = {{"active", active}, {"version", activeVersion_}, {"fetchTime", info_.fetchTime}};
    // Written aside and renamed, so a crash leaves the old file or the new one.
    std::string tmp = options_.storePath + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::trunc);
        out << j.dump();
        if (!out) {
            qe::Log::warning("Remote configuration could not be saved");
            return;
        }
    }
    std::rename(tmp.c_str(), options_.storePath.c_str());
}

Task<Unit> RemoteConfig::fetchAsync(double minimumIntervalSeconds) {
    Task<Unit> task;
    int64_t t = now();
    // With the default interval of 43200 seconds, a call 3600 seconds after a good fetch resolves
    // as ok without a request. An interval of 0 does not skip.
    if (haveFetched_ && info_.fetchTime > 0 &&
        double(t - info_.fetchTime) < minimumIntervalSeconds) {
        qe::MainThread::post([task] { task.resolve(BackendResult<Unit>::ok({})); });
        return task;
    }
    info_.lastFetchStatus = LastFetchStatus::Pending;
    std::string base =
        options_.baseUrl.empty() ? qe::Settings::text("BackendUrl") : options_.baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    HttpRequest req;
    req.url = base + "/v1/config";
    // The backend limits fetches per installation.
    req.headers.push_back("X-Device-Id: " + installationId());
    // The callbacks capture this, so they must test the token before touching a member. The test
    // and the work both run on the main thread, where the object is used.
    std::weak_ptr<int> alive = alive_;
    HttpClient::shared().send(std::move(req), [this, task, alive](HttpResponse r) {
        qe::MainThread::post([this, task, alive, r = std::move(r)] {
            if (alive.expired()) return task.resolve(BackendResult<Unit>::canceled());
            Json j = Json::parse(r.body, nullptr, false);
            if (r.status == 200 && j.is_object() && j.contains("values") &&
                j["values"].is_object()) {
                // Cleared first, so keys the service has dropped do not linger.
                fetched_.clear();
                // An entry may be bare or wrapped: 5 and {"value": 5} are both stored as "5".
                for (auto& [k, v] : j["values"].items())
                    fetched_[k] = asStored(v.is_object() && v.contains("value") ? v["value"] : v);
                fetchedVersion_ = j.contains("version") && j["version"].is_number_integer()
                                      ? j["version"].get<int64_t>()
                                      : 0;
                haveFetched_ = true;
                info_.lastFetchStatus = LastFetchStatus::Success;
                info_.fetchTime = now();
                // Saves the new fetch time together with the values that are still active.
                save();
                return task.resolve(BackendResult<Unit>::ok({}));
            }
            // A failure leaves fetched_ and fetchTime alone, so an earlier fetch can still be
            // activated.
            info_.lastFetchStatus = LastFetchStatus::Failure;
            // The end time comes from the body if given, else from the retry delay, else 60
            // seconds from now: at 1000 that is 1060.
            if (r.status == 429) {
                info_.lastFetchFailureReason = FetchFailureReason::Throttled;
                if (j.is_object() && j.contains("throttledUntil") &&
                    j["throttledUntil"].is_number_integer())
                    info_.throttledEndTime = j["throttledUntil"].get<int64_t>();
                else
                    info_.throttledEndTime = now() + (r.retryAfter > 0 ? r.retryAfter : 60);
            } else {
                info_.lastFetchFailureReason = FetchFailureReason::Error;
            }
            // A status of 200 gets here only when the body lacks the expected shape, so it needs
            // an error of its own.
            task.resolve(r.canceled || r.status != 200
                             ? failureOf<Unit>(r)
                             : BackendResult<Unit>::failed(
                                   "BAD_REPLY", "The backend's reply was not understood"));
        });
    });
    return task;
}

Task<bool> RemoteConfig::activateAsync() {
    // Like every other call it completes later, and the values change when it does: readers
    // in the frame that asked still see the values that were active.
    Task<bool> task;
    std::weak_ptr<int> alive = alive_;
    qe::MainThread::post([this, task, alive] {
        if (alive.expired()) return task.resolve(BackendResult<bool>::canceled());
        // Without the haveFetched_ test, an empty fetched_ would replace the values loaded from
        // disk. Activating the same fetch twice gives false the second time.
        bool changed = haveFetched_ && (fetched_ != active_ || fetchedVersion_ != activeVersion_);
        if (changed) {
            active_ = fetched_;
            activeVersion_ = fetchedVersion_;
            save();
        }
        task.resolve(BackendResult<bool>::ok(changed));
    });
    return task;
}

ConfigValue RemoteConfig::getValue(const std::string& key) const {
    auto it = active_.find(key);
    // An absent key gives empty text with source Static, which tells it apart from a remote value
    // that is empty.
    if (it == active_.end()) return {};
    return ConfigValue(it->second, ValueSource::Remote);
}

ConfigValue RemoteConfig::getValue(const std::string& key, const std::string& language) const {
    // A variant that exists wins even when its text is empty.
    if (!language.empty())
        if (auto it = active_.find(key + "@" + language); it != active_.end())
            return ConfigValue(it->second, ValueSource::Remote);
    return getValue(key);
}

// Keys come in the map's sorted order, and language variants such as "HomeNews@tr" are listed as
// separate keys.
std::vector<std::string> RemoteConfig::keys() const {
    std::vector<std::string> out;
    for (auto& [k, v] : active_) out.push_back(k);
    return out;
}

namespace {
// The constant exists for its initializer, which registers the reset at program start.
[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::Services, "remote config", [] { RemoteConfig::resetDefaultInstance(); });
}  // namespace

}  // namespace quillo::backend
