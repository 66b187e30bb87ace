#include "round/Layers.h"

#include "engine/core/Object.h"
#include "engine/physics/World.h"

namespace quillo::round {

void setupLayers() {
    for (int l = 0; l < qe::kLayerCount; ++l)
        qe::physics::Layers::setCollision(kBoundsLayer, l, l == kBallLayer);
}

}  // namespace quillo::round
