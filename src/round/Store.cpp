#include "round/Store.h"

#if __has_include("platform/prefs/Prefs.h")
#include "platform/prefs/Prefs.h"

namespace quillo::round {
int prefInt(const std::string& key, int fallback) {
    return qe::Prefs::getInt(key, fallback);
}
void setPrefInt(const std::string& key, int value) {
    qe::Prefs::setInt(key, value);
}
void deletePref(const std::string& key) {
    qe::Prefs::deleteKey(key);
}
}  // namespace quillo::round

#else
#include <map>

namespace quillo::round {
namespace {
std::map<std::string, int>& values() {
    static std::map<std::string, int> v;
    return v;
}
}  // namespace
int prefInt(const std::string& key, int fallback) {
    auto it = values().find(key);
    return it == values().end() ? fallback : it->second;
}
void setPrefInt(const std::string& key, int value) {
    values()[key] = value;
}
void deletePref(const std::string& key) {
    values().erase(key);
}
}  // namespace quillo::round
#endif
