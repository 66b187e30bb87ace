#pragma once
// Two scenes that draw the house cross-promotion pictures from the game's own art: the ball
// skins, and the crates' cards. tools/promo_art.sh screenshots them into assets/promo/.
#include "engine/core/Scene.h"

namespace quillo::app {

void buildPromoBalls(qe::Scene& s);
void buildPromoCrates(qe::Scene& s);

}  // namespace quillo::app
