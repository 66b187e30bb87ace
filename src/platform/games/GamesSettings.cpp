/*
 * Gives each games-service identifier a setting whose default is its own key, and declares those
 * keys during static initialisation.
 */
#include "platform/games/GamesSettings.h"

#include "engine/core/Settings.h"

namespace quillo::games {

void registerSettingDefaults() {
    for (const char* key : kIdentifierSettings) qe::Settings::setDefault(key, key);
}

namespace {
[[maybe_unused]] const bool kKeys = [] {
    for (const char* key : kIdentifierSettings) qe::Settings::declare({key});
    return true;
}();
}  // namespace

}  // namespace quillo::games
