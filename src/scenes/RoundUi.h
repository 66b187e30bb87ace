#pragma once
// The round scene's panels: the lose panel with the round's results, the loading indicator
// shown while they are gathered, and the pause button with its panel.
#include "platform/engine/Scene.h"
#include "round/gameManager.h"

namespace quillo::scenes {

// Draw order of the round's root widgets (higher on top).
constexpr int kOrderPauseButton = 10;
constexpr int kOrderLoading = 30;
constexpr int kOrderLosePanel = 40;
constexpr int kOrderPausePanel = 60;

void buildLosePanel(qe::Scene& s, round::gameManager& gm);
void buildLoading(qe::Scene& s, round::gameManager& gm);
void buildPause(qe::Scene& s);

}  // namespace quillo::scenes
