#pragma once
// The round scene's panels: the lose panel with the round's results, the loading indicator
// shown while they are gathered, and the pause button with its panel.
#include "ads/Rewardedinterstitial.h"
#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "round/gameManager.h"

namespace quillo::scenes {

// Draw order of the round's root widgets (higher on top).
constexpr int kOrderPauseButton = 10;
constexpr int kOrderLoading = 30;
constexpr int kOrderLosePanel = 40;
constexpr int kOrderRewardOffer = 41;
constexpr int kOrderPausePanel = 60;

void buildLosePanel(qe::Scene& s, round::gameManager& gm);
void buildLoading(qe::Scene& s, round::gameManager& gm);
void buildPause(qe::Scene& s);
// The rewarded-interstitial offer: a countdown to the ad and a decline button, over the lose
// card's revive slot. Returns the panel, hidden once its component has started.
qe::Object& buildRewardOffer(qe::Scene& s, round::gameManager& gm);

// Decides, as the lose panel opens, whether it makes the interstitial offer: only when the
// video revive is not offered (used up in this visit) and an ad is ready, so the two never
// compete for one revive. The offer goes when the panel does.
class LoseOffer : public qe::ComponentT<LoseOffer> {
  public:
    static constexpr const char* kTypeName = "LoseOffer";
    qe::ObjRef loseMenu, revivedb, offer;
    qe::Ref<ads::Rewardedinterstitial> interstitial;
    void describe(qe::Fields& f) override;
    void update() override;

  private:
    bool wasOpen_ = false;
};

}  // namespace quillo::scenes
