#pragma once
// Scenes that draw pictures of the game from its own art: the house cross-promotion pictures
// (the ball skins, the crates' cards) and the web app's icon. tools/promo_art.sh screenshots
// them into assets/promo/ and web/app/.
#include "engine/core/Scene.h"

namespace quillo::app {

void buildPromoBalls(qe::Scene& s);
void buildPromoCrates(qe::Scene& s);
// Square: the classic ball in its glow on the night sky, inside the middle 60% so that a
// launcher's round or squircle mask keeps all of it.
void buildAppIcon(qe::Scene& s);

}  // namespace quillo::app
