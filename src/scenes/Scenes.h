#pragma once
// The game's scenes in build-index order. Code loads scenes by name; where a build index is
// needed (launch opens index 0, the pause menu's home button leaves by index), it is one of the
// constants below, taken from the same table that registers the scenes, so a scene inserted into
// the table moves them along.
#include <array>
#include <string_view>

#include "engine/core/Scene.h"

namespace quillo::scenes {

void buildStartup(qe::Scene& s);
void buildHome(qe::Scene& s);
void buildMain(qe::Scene& s);
void buildShop(qe::Scene& s);

struct SceneEntry {
    std::string_view name;
    void (*build)(qe::Scene&);
};
inline constexpr std::array kScenes{
    SceneEntry{"startup", buildStartup},
    SceneEntry{"home", buildHome},
    SceneEntry{"main", buildMain},
    SceneEntry{"shop", buildShop},
};

// A scene's build index (its place in the table); -1 when there is no such scene.
constexpr int buildIndexOf(std::string_view name) {
    for (size_t i = 0; i < kScenes.size(); ++i)
        if (kScenes[i].name == name) return int(i);
    return -1;
}

inline constexpr int kStartupScene = buildIndexOf("startup");
inline constexpr int kHomeScene = buildIndexOf("home");
static_assert(kStartupScene == 0, "a launch opens build index 0: the start-up scene");
static_assert(kHomeScene == 1, "the home menu is build index 1");

// Registers the scenes in table order, and the resource folders they use. Call once per process,
// before any other scene is registered (the indices above must hold).
void registerAll();

}  // namespace quillo::scenes
