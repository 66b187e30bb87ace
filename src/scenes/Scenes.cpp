#include "scenes/Scenes.h"

#include "round/Segments.h"
#include "round/Skins.h"

namespace quillo::scenes {

void registerAll() {
    round::registerSegmentFolder();
    round::registerSkinFolder();
    qe::SceneManager::registerScene("startup", buildStartup);
    qe::SceneManager::registerScene("home", buildHome);
    qe::SceneManager::registerScene("main", buildMain);
    qe::SceneManager::registerScene("shop", buildShop);
}

}  // namespace quillo::scenes
