#pragma once
// A scene with one of everything the presentation layer draws: shapes of every kind, a glow, a
// flame and a burst, and the UI widgets in the game's theme. For the sandbox and for looking.
#include "engine/core/Scene.h"

namespace qe::render {

void buildShowcase(Scene& scene);

}  // namespace qe::render
