#pragma once
// The remote-configuration client: fetch values from the backend (with a minimum interval),
// activate them, read them by key as number, text or boolean. Activated values are kept in the
// data directory (setting DataDir) and are active again at the next launch. A text may come in
// languages: "HomeNews@tr" is the Turkish "HomeNews". Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/backend/BackendResult.h"

namespace quillo::backend {

enum class LastFetchStatus { NoFetchYet, Success, Failure, Pending };
enum class FetchFailureReason { Invalid, Throttled, Error };
enum class ValueSource { Static, Remote };

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::NoFetchYet;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    int64_t fetchTime = 0;         // last successful fetch, seconds since the epoch
    int64_t throttledEndTime = 0;  // when throttled: no fetch before this
};

class ConfigValue {
  public:
    ConfigValue() = default;
    ConfigValue(std::string text, ValueSource source) : text_(std::move(text)), source_(source) {}
    const std::string& asText() const { return text_; }
    double asDouble() const;  // 0 when not a number
    long long asLong() const;
    bool asBoolean() const;  // "true", "1", "yes", "on" (any case)
    ValueSource source() const { return source_; }

  private:
    std::string text_;
    ValueSource source_ = ValueSource::Static;
};

struct RemoteConfigOptions {
    std::string baseUrl;             // empty: the setting BackendUrl
    std::string storePath;           // empty: DataDir/remote_config.json (none without DataDir)
    std::function<int64_t()> clock;  // seconds since the epoch
};

class RemoteConfig {
  public:
    static RemoteConfig& defaultInstance();
    static void resetDefaultInstance();
    explicit RemoteConfig(RemoteConfigOptions options = {});

    static constexpr double kDefaultMinimumInterval = 12 * 3600;
    // Asks the service unless the last successful fetch is younger than the interval.
    Task<Unit> fetchAsync(double minimumIntervalSeconds = kDefaultMinimumInterval);
    // Makes the fetched values the active ones; the value tells whether anything was activated.
    Task<bool> activateAsync();
    ConfigValue getValue(const std::string& key) const;
    // A text in a language: the service's variant "KEY@LANG" where it has one, else KEY.
    ConfigValue getValue(const std::string& key, const std::string& language) const;
    std::vector<std::string> keys() const;
    const ConfigInfo& info() const { return info_; }
    int64_t activeVersion() const { return activeVersion_; }

  private:
    int64_t now() const;
    void load();
    void save() const;

    RemoteConfigOptions options_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ConfigInfo info_;
    std::map<std::string, std::string> active_, fetched_;
    int64_t activeVersion_ = 0, fetchedVersion_ = 0;
    bool haveFetched_ = false;
};

}  // namespace quillo::backend
