#include "scenes/StandIns.h"

#include "platform/games/GamesSettings.h"
#include "platform/games/PlayGamesPlatform.h"

namespace quillo::scenes {

void GamesStartup::start() {
    using games::PlayGamesPlatform;
    if (PlayGamesPlatform::isActivated()) return;
    games::registerSettingDefaults();
    PlayGamesPlatform::initializeInstance(games::PlayGamesClientConfiguration{});
    PlayGamesPlatform::activate().localUser().authenticate();
    // Unlock pop-ups at the top keep the lose panel's buttons clear.
    PlayGamesPlatform::instance().setGravityForPopups(games::Gravity::Top);
}

}  // namespace quillo::scenes
