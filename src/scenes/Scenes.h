#pragma once
// The game's scenes in build-index order: startup (0), home (1), main (2), shop (3).
#include "platform/engine/Scene.h"

namespace quillo::scenes {

// Registers the scenes and the resource folders they use. Call once per process.
void registerAll();

void buildMain(qe::Scene& s);
void buildStartup(qe::Scene& s);
void buildHome(qe::Scene& s);
void buildShop(qe::Scene& s);

}  // namespace quillo::scenes
