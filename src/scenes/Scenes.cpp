/*
 * Registers the two resource folders, then the scenes of the table in order; a scene whose
 * returned build index differs from its place in the table is logged as an error and the loop
 * carries on.
 */
#include "scenes/Scenes.h"

#include <string>

#include "engine/core/Log.h"
#include "round/Segments.h"
#include "round/Skins.h"

namespace quillo::scenes {

void registerAll() {
    round::registerSegmentFolder();
    round::registerSkinFolder();
    for (size_t i = 0; i < kScenes.size(); ++i) {
        std::string name(kScenes[i].name);
        int index = qe::SceneManager::registerScene(name, kScenes[i].build);
        if (index != int(i))
            qe::Log::error("scene " + name + " registered at build index " + std::to_string(index) +
                           ", not " + std::to_string(i) +
                           ": buttons that leave by index would open the wrong scene");
    }
}

}  // namespace quillo::scenes
