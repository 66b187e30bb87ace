/*
 * Keeps the table of preference keys with their absent values, and passes reads and writes on to
 * qe::Prefs. A read without a fallback first finds its key in the table through keyOf and hands
 * that row's absent value to the store as the default. Writes and deletes go straight to the store
 * without consulting the table.
 */
#include "kernel/PrefKeys.h"

#include "platform/prefs/Prefs.h"

namespace quillo::kernel {

namespace pref {

std::string watch(int ball) {
    return std::string(WatchPrefix) + std::to_string(ball);
}

const std::vector<Key>& keys() {
    // Built on the first call and never changed afterwards, so the row pointers keyOf returns stay
    // valid.
    static const std::vector<Key> all = {
        {Name, Kind::Text, 0, ""},
        {Surname, Kind::Text, 0, ""},
        {Age, Kind::Integer, 0, ""},
        {Email, Kind::Text, 0, ""},
        {RememberMe, Kind::Integer, 0, ""},
        {Logged, Kind::Integer, Utils::NONE, ""},
        {AppLanguage, Kind::Integer, 0, ""},
        {InternetControl, Kind::Integer, 0, ""},
        {CountryCode, Kind::Text, 0, kEmpty},
        {Country, Kind::Text, 0, ""},
        {City, Kind::Text, 0, ""},
        {EEA, Kind::Integer, 0, ""},
        {Npa, Kind::Integer, -1, ""},
        {CrosPromo, Kind::Integer, 0, ""},
        {TokenMessaging, Kind::Text, 0, kEmpty},
        {BestScore, Kind::Integer, 0, ""},
        {Credit, Kind::Integer, 0, ""},
        {ReviveButton, Kind::Integer, 0, ""},
        {EmailCheck, Kind::Integer, 0, ""},
        {Ball, Kind::Integer, 0, ""},
        {Own, Kind::IntegerArray, 0, ""},
        {Init, Kind::Integer, 0, ""},
        {WatchPrefix, Kind::Integer, 0, ""},
        {Muted, Kind::Integer, 0, ""},
    };
    return all;
}

}  // namespace pref

namespace {
const pref::Key* keyOf(const std::string& name) {
    for (const pref::Key& k : pref::keys())
        if (name == k.name) return &k;
    // The per-ball video counters share the "watch" entry.
    const std::string prefix = pref::WatchPrefix;
    // "watch3" leaves "3", which parses, so it takes the "watch" row; "watchful" leaves "ful" and
    // is unknown. The recursion ends after one step, because the bare prefix is matched by the
    // loop above.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
        int32_t ball = 0;
        if (parseDecimal(name.substr(prefix.size()), ball)) return keyOf(prefix);
    }
    return nullptr;
}
}  // namespace

int prefDefaultInt(const std::string& key) {
    const pref::Key* k = keyOf(key);
    // A key outside the table reads as 0, so a new key with another default needs a row.
    return k ? k->absentInt : 0;
}

std::string prefDefaultText(const std::string& key) {
    const pref::Key* k = keyOf(key);
    // For rows with kEmpty the result is the word "Empty", so testing such a read with empty()
    // does not detect an absent key.
    return k ? k->absentText : "";
}

int prefInt(const std::string& key) {
    return qe::Prefs::getInt(key, prefDefaultInt(key));
}

int prefInt(const std::string& key, int fallback) {
    // The table is bypassed here: an absent "npa" read with fallback 0 gives 0, not the row's -1.
    return qe::Prefs::getInt(key, fallback);
}

std::string prefText(const std::string& key) {
    return qe::Prefs::getString(key, prefDefaultText(key));
}

void setPrefInt(const std::string& key, int value) {
    qe::Prefs::setInt(key, value);
}

void setPrefText(const std::string& key, const std::string& value) {
    qe::Prefs::setString(key, value);
}

void deletePref(const std::string& key) {
    qe::Prefs::deleteKey(key);
}

}  // namespace quillo::kernel
