#pragma once
// A small scene for exercising the engine, the driver and the window: a ball you can tap, a few
// colliders, a label and a button.
#include "engine/core/Scene.h"

namespace quillo::app {
void buildSandbox(qe::Scene& scene);
}
