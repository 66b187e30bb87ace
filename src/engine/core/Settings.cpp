/*
 * Stores settings as strings in two maps, configured and defaults, and converts them when they are
 * read. TOML files and command-line pairs both end in Settings::set, and text() looks in
 * configured first, so the typed getters built on it follow the same order. Declared keys are kept
 * apart under their own mutex and serve to list configured keys that nothing declared.
 */
#include "engine/core/Settings.h"

#include <toml++/toml.h>

#include <mutex>
#include <set>

#include "engine/core/ProcessState.h"

namespace qe {
namespace {
struct SettingsState {
    std::mutex m;
    std::map<std::string, std::string> configured, defaults;
};
SettingsState& st() {
    static SettingsState s;
    return s;
}

struct Declared {
    std::mutex m;
    std::set<std::string, std::less<>> keys;
    std::vector<std::string> prefixes;
};
// Built on first call because declarations run from static initialisers, whose order across source
// files is not fixed.
Declared& declared() {
    static Declared d;
    return d;
}

// An interval = 30 under [ads] becomes "ads.interval" with the text "30"; a float 0.25 becomes
// "0.250000". Values of other types, such as arrays, are skipped. set() takes the lock for each
// key, so it must not be held here.
void flatten(const toml::table& t, const std::string& prefix) {
    for (auto&& [k, v] : t) {
        std::string key =
            prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
        if (auto* sub = v.as_table()) {
            flatten(*sub, key);
        } else if (auto* s = v.as_string()) {
            Settings::set(key, s->get());
        } else if (auto* i = v.as_integer()) {
            Settings::set(key, std::to_string(i->get()));
        } else if (auto* f = v.as_floating_point()) {
            Settings::set(key, std::to_string(f->get()));
        } else if (auto* b = v.as_boolean()) {
            Settings::set(key, b->get() ? "true" : "false");
        }
    }
}
}  // namespace

std::string Settings::loadFile(const std::string& path) {
    try {
        // Parsing ends before the first set(), so a file with a syntax error changes nothing.
        auto table = toml::parse_file(path);
        flatten(table, "");
        return {};
    } catch (const toml::parse_error& e) {
        return std::string(e.description()) + " in " + path;
    }
}

// Only the first '=' splits: "a=b=c" stores "b=c" under "a", "a=" stores an empty text and "=b" is
// refused.
bool Settings::parseAssignment(const std::string& kv) {
    auto eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    set(kv.substr(0, eq), kv.substr(eq + 1));
    return true;
}

void Settings::set(const std::string& key, const std::string& value) {
    std::lock_guard lock(st().m);
    st().configured[key] = value;
}

void Settings::setDefault(const std::string& key, const std::string& value) {
    std::lock_guard lock(st().m);
    st().defaults[key] = value;
}

std::string Settings::text(const std::string& key, const std::string& fallback) {
    std::lock_guard lock(st().m);
    auto& s = st();
    if (auto it = s.configured.find(key); it != s.configured.end()) return it->second;
    if (auto it = s.defaults.find(key); it != s.defaults.end()) return it->second;
    return fallback;
}

// An empty text, including a configured one that hides a default, gives the fallback, as does text
// with no leading number or one out of range. stoll stops at the first other character, so "12px"
// reads as 12.
long long Settings::integer(const std::string& key, long long fallback) {
    std::string v = text(key);
    if (v.empty()) return fallback;
    try {
        return std::stoll(v);
    } catch (...) {
        return fallback;
    }
}

double Settings::number(const std::string& key, double fallback) {
    std::string v = text(key);
    if (v.empty()) return fallback;
    try {
        return std::stod(v);
    } catch (...) {
        return fallback;
    }
}

// Matching is case-sensitive, so "True" gives the fallback.
bool Settings::boolean(const std::string& key, bool fallback) {
    std::string v = text(key);
    if (v == "true" || v == "1" || v == "yes" || v == "on") return true;
    if (v == "false" || v == "0" || v == "no" || v == "off") return false;
    return fallback;
}

bool Settings::has(const std::string& key) {
    std::lock_guard lock(st().m);
    return st().configured.count(key) || st().defaults.count(key);
}

std::map<std::string, std::string> Settings::all() {
    std::lock_guard lock(st().m);
    auto out = st().defaults;
    for (auto& [k, v] : st().configured) out[k] = v;
    return out;
}

void Settings::clear() {
    std::lock_guard lock(st().m);
    st().configured.clear();
    st().defaults.clear();
}

bool Settings::declare(std::initializer_list<const char*> keys) {
    std::lock_guard lock(declared().m);
    for (const char* k : keys) declared().keys.insert(k);
    return true;
}

bool Settings::declarePrefix(const char* prefix) {
    std::lock_guard lock(declared().m);
    declared().prefixes.emplace_back(prefix);
    return true;
}

// With the prefix "ads." the key "ads.interval" passes and "ads" does not.
bool Settings::isDeclared(const std::string& key) {
    std::lock_guard lock(declared().m);
    if (declared().keys.count(key)) return true;
    for (auto& p : declared().prefixes)
        if (key.compare(0, p.size(), p) == 0) return true;
    return false;
}

// Keys are copied first so that the two mutexes are not held together.
std::vector<std::string> Settings::undeclared() {
    std::vector<std::string> keys;
    {
        std::lock_guard lock(st().m);
        for (auto& [k, v] : st().configured) keys.push_back(k);
    }
    std::vector<std::string> out;
    for (auto& k : keys)
        if (!isDeclared(k)) out.push_back(k);
    return out;
}

namespace {
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::Registries, "settings", [] { Settings::clear(); });
}  // namespace

}  // namespace qe
