#include "platform/games/GamesSettings.h"

#include "platform/engine/Settings.h"

namespace quillo::games {

void registerSettingDefaults() {
    for (const char* key : kIdentifierSettings) qe::Settings::setDefault(key, key);
}

}  // namespace quillo::games
