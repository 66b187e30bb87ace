/*
 * Forwards integer preferences to the engine's Prefs, so callers in the round need only these
 * three functions.
 */
#include "round/Store.h"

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
