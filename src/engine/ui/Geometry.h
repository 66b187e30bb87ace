#pragma once
// Small geometry rules shared by drawing and hit-testing.
#include <cmath>

#include "engine/core/Math.h"

namespace qe {

// Radial fill, clockwise from the top: does a fill of `fill` (0..1) cover the point at `d` from
// the centre (y up)? The centre itself is covered by any fill above 0.
inline bool radialFillCovers(float fill, Vec2 d) {
    if (fill <= 0) return false;
    if (fill >= 1) return true;
    if (d.x == 0 && d.y == 0) return true;
    constexpr float kTwoPi = 6.28318530718f;
    float a = std::atan2(d.x, d.y);  // clockwise from +y
    if (a < 0) a += kTwoPi;
    return a <= fill * kTwoPi;
}

}  // namespace qe
