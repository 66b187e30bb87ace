/*
 * Turns a countdown into a fraction: awake() stores the reciprocal of the starting time, and
 * update() draws the previous fraction before it works out the next.
 */
#include "frontend/LoadingEffects.h"

#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace quillo::frontend {

void LoadingEffects::describe(qe::Fields& f) {
    f.field("FxHolder", FxHolder);
    f.field("CircleImg", CircleImg);
    f.field("txtProgress", txtProgress);
    f.field("progress", progress);
    f.field("GameTime", GameTime);
    f.field("timer", timer);
}

void LoadingEffects::awake() {
    timer = 1 / GameTime;
}

void LoadingEffects::update() {
    GameTime -= qe::Time::deltaTime();
    if (CircleImg) CircleImg->fillAmount = progress;
    if (txtProgress) txtProgress->text = std::to_string(int(std::floor(progress * 100)));
    if (FxHolder) FxHolder->setLocalRotation(-360 * progress);
    // With 5 seconds at the start, timer is 0.2. At 2.5 left, progress is 0.5, shown as 50 and
    // -180 degrees.
    if (GameTime >= 0)
        progress = 1 - GameTime * timer;
    else
        progress = 1;
}

void LoadingEffects::onDisable() {
    progress = 0;
    GameTime = 5;
}

}  // namespace quillo::frontend
