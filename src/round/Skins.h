#pragma once
// Ball skins from assets/balls/*.json, in file-name order, as the resource folder "balls". A
// skin's `number` must equal its place in that order (the shop stores it, the round indexes
// with it). Format:
//
//   { "name": "Classic", "number": 0, "price": 0, "ads": false, "numberAds": 5,
//     "body": {"mass": 1, "gravityScale": 1, "drag": 0.05, "bounciness": 0.5,
//              "friction": 0.3, "radius": 0.3, "kinematic": true},
//     "look": {"style": "basket", "base": "#ff8c1a", "shade": "#c25400", "lines": "#3b1d00"} }
//
// Styles: basket, beach, eight, tennis, planet, dots.
#include <string>
#include <vector>

#include "engine/core/Refs.h"

namespace quillo::round {

std::vector<qe::ObjRef> loadSkins(const std::string& dir);
void registerSkinFolder();

}  // namespace quillo::round
