/*
 * Sets showRewardPanel active or inactive once, at start, to match whether rewardpanell is
 * visible; a missing rewardpanell counts as not visible.
 */
#include "round/gpsEndMenu.h"

#include "engine/core/Object.h"

namespace quillo::round {

void gpsEndMenu::describe(qe::Fields& f) {
    f.field("showRewardPanel", showRewardPanel);
    f.field("rewardpanell", rewardpanell);
}

void gpsEndMenu::start() {
    bool visible = rewardpanell && rewardpanell->activeInHierarchy();
    if (showRewardPanel) showRewardPanel->setActive(visible);
}

}  // namespace quillo::round
