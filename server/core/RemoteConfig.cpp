/*
 * Holds the rules for configuration values, the writes that obey them, and the limits on fetching.
 * set and seedMissing both pass through refusal, which joins the key check, the language variant
 * rule and validValue. seed is a guarded seedMissing for a store still at version 0; seedMissing
 * itself also works on a store that has values. admitFetch stands apart: it counts in a LimitStore
 * and never reads the values.
 */
#include "server/core/RemoteConfig.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "server/store/JsonTree.h"

namespace quillo::server::remoteconfig {

namespace {
// An installation id: 8 to 64 of A-Z a-z 0-9 - _.
bool validDeviceId(const std::string& id) {
    if (id.size() < 8 || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}
}  // namespace

bool validLanguageVariant(const std::string& key) {
    // Splits at the first '@', so a second one falls into the language part and fails the letter
    // test: "A@b@c" gives the language "b@c", which is refused.
    size_t at = key.find('@');
    if (at == std::string::npos) return false;
    std::string_view base(key.data(), at), lang(key.data() + at + 1, key.size() - at - 1);
    if (base.empty() || lang.size() < 2 || lang.size() > 3) return false;
    for (char c : lang)
        if (c < 'a' || c > 'z') return false;
    return true;
}

bool validValue(const std::string& type, const std::string& value, std::string& why) {
    if (type == "text") return true;
    if (type == "boolean") {
        if (value == "true" || value == "false") return true;
        why = "a boolean is true or false";
        return false;
    }
    if (type == "number") {
        size_t used = 0;
        double d = 0;
        try {
            d = std::stod(value, &used);
        } catch (const std::exception&) {
            // stod throws both for text that is no number and for one out of range, such as
            // "1e999"; zero sends both to the refusal below.
            used = 0;
        }
        // stod stops quietly at the first character it cannot use: "12abc" gives used 2 against a
        // size of 5 and is refused. It also reads "inf" and "nan", which isfinite turns away.
        if (used == value.size() && used > 0 && std::isfinite(d)) return true;
        why = "'" + value + "' is not a number";
        return false;
    }
    why = "the type is number, text or boolean";
    return false;
}

namespace {
// Why the entry cannot be stored; empty when it can.
std::string refusal(const std::string& key, const std::string& type, const std::string& value) {
    if (!validSegment(key, 256)) return "invalid key";
    if (key.find('@') != std::string::npos) {
        if (!validLanguageVariant(key)) return "a language variant is KEY@LANG, e.g. HomeNews@tr";
        if (type != "text") return "only text values have language variants";
    }
    std::string why;
    // The result can be dropped because validValue leaves why untouched on success, so an empty
    // why means the value fits.
    validValue(type, value, why);
    return why;
}
}  // namespace

std::string set(ConfigStore& store, const std::string& key, const std::string& type,
                const std::string& value, int64_t now) {
    std::string why = refusal(key, type, value);
    if (why.empty()) store.setConfig({key, type, value, 0, now});
    return why;
}

void seed(ConfigStore& store, const std::string& file, int64_t now, std::ostream& log) {
    // Any version but 0 means the store has held values, so this guard keeps later starts from
    // seeding again.
    if (file.empty() || store.config().version != 0) return;
    std::ostringstream said;
    // The report is held back and reaches the log only when the file was refused or something was
    // skipped; a seed that went in whole stays quiet.
    if (seedMissing(store, file, now, said) < 0 || said.str().find("skipped") != std::string::npos)
        log << said.str();
}

int seedMissing(ConfigStore& store, const std::string& file, int64_t now, std::ostream& log) {
    std::ifstream in(file);
    Json seed = Json::parse(in, nullptr, false);
    if (!in.is_open() || seed.is_discarded() || !seed.is_object()) {
        log << "backend: configuration seed " << file << " is not a JSON object; skipped\n";
        return -1;
    }
    std::set<std::string> held;
    // Collects the present keys so that the loop can pass over them; their values are neither
    // compared nor changed.
    for (auto& e : store.config().entries) held.insert(e.key);
    std::vector<ConfigEntry> entries;
    std::ostringstream said;
    for (auto& [key, entry] : seed.items()) {
        if (held.count(key)) {
            said << "kept " << key << " (already set)\n";
            continue;
        }
        // Starts as the complaint about the entry's shape. An entry of the right shape replaces it
        // with refusal's answer, which is empty when the value may be stored.
        std::string why = "each value is {\"type\": …, \"value\": \"…\"}";
        // is_object has to come first, since value() throws on anything else. A missing field
        // defaults to null, which is no string, so it is refused like one of the wrong type.
        if (entry.is_object() && entry.value("type", Json()).is_string() &&
            entry.value("value", Json()).is_string()) {
            ConfigEntry e{key, entry["type"].get<std::string>(), entry["value"].get<std::string>(),
                          0, now};
            why = refusal(e.key, e.type, e.value);
            if (why.empty()) entries.push_back(std::move(e));
        }
        if (!why.empty()) {
            said << "backend: configuration seed: " << key << ": " << why << "; skipped\n";
            continue;
        }
        said << "set " << key << "\n";
    }
    // One commit for the whole seed: a fresh store is written in a few syncs, not one a key.
    store.setConfigs(entries);
    // Written after the store call, so if that throws, the log has not claimed that any value was
    // set.
    log << said.str();
    return int(entries.size());
}

int64_t admitFetch(LimitStore& store, const ServerConfig& config, const std::string& address,
                   const std::string& deviceId, int64_t now) {
    if (config.configFetchesPerMinute > 0) {
        // Each minute of the clock has its own count.
        int64_t minuteEnd = (now / 60 + 1) * 60;
        // The minute's number is part of the key and the window runs to the minute's end. At now
        // 125 the number is 2, the end 180 and the window 55 seconds; at 180 the number becomes 3
        // and a new count begins.
        Admission a =
            store.admitAttempt({{"config-address:" + address + ":" + std::to_string(now / 60),
                                 minuteEnd - now, config.configFetchesPerMinute}},
                               now);
        // Returns before the installation's count is touched, so a fetch refused by address does
        // not use up the device's allowance.
        if (!a.admitted) return a.retryAt;
    }
    // Only a well-formed id becomes a key in the store, which bounds the key's length and
    // characters; other callers are counted by address alone. A limit of 0 switches this count
    // off.
    if (config.configFetchesPerDevice > 0 && validDeviceId(deviceId)) {
        Admission a =
            store.admitAttempt({{"config-device:" + deviceId, config.configFetchWindowSeconds,
                                 config.configFetchesPerDevice}},
                               now);
        if (!a.admitted) return a.retryAt;
    }
    return 0;
}

}  // namespace quillo::server::remoteconfig
