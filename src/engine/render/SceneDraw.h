#pragma once
// One frame of a scene onto a painter: the background, the world through the main camera (by
// layer, then z), then the UI canvas on top. The painter's size must be the game view's
// (Screen), so the camera and canvas conversions agree with input. What draws each component
// type is the drawer table (Drawers.h). Internal.
#include "engine/core/Scene.h"
#include "engine/render/Painter.h"

namespace qe::render {

void drawScene(Painter& painter, const Scene& scene);

}  // namespace qe::render
