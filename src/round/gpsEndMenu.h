#pragma once
// Shows one panel of the rewarded-interstitial offer as the round starts when the other one is
// already visible.
#include "engine/core/Component.h"

namespace quillo::round {

class gpsEndMenu : public qe::ComponentT<gpsEndMenu> {
  public:
    static constexpr const char* kTypeName = "gpsEndMenu";
    qe::ObjRef showRewardPanel;
    qe::ObjRef rewardpanell;

    void describe(qe::Fields& f) override;
    void start() override;
};

}  // namespace quillo::round
