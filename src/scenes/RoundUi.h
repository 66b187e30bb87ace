#pragma once
// The round scene's panels: the lose panel with the round's results, the loading indicator
// shown while they are gathered, and the pause button with its panel.
#include <vector>

#include "ads/Rewardedinterstitial.h"
#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widget.h"
#include "round/gameManager.h"

namespace quillo::scenes {

// Draw order of the round's root widgets (higher on top).
constexpr int kOrderPauseButton = 10;
constexpr int kOrderLoading = 30;
constexpr int kOrderLosePanel = 40;
constexpr int kOrderRewardOffer = 41;
constexpr int kOrderPausePanel = 60;
constexpr int kOrderPushBanner = 90;

// The record-holder tile of a service that has no record yet (its empty entry: score 0, no
// name) says so in `none` instead of showing a blank holder with 0; the labels keep their texts.
class RecordHolderView : public qe::ComponentT<RecordHolderView> {
  public:
    static constexpr const char* kTypeName = "RecordHolderView";
    qe::Ref<qe::Label> owner, place, value, none;
    std::vector<qe::ObjRef> holderOnly;  // the divider and the record's caption
    void describe(qe::Fields& f) override;
    void update() override;
};

// The lose card and the buttons of its last row.
struct LoseCard {
    qe::Ref<qe::Panel> card;
    std::vector<qe::Ref<qe::Button>> lowerRow;
};
LoseCard buildLosePanel(qe::Scene& s, round::gameManager& gm);
void buildLoading(qe::Scene& s, round::gameManager& gm);
void buildPause(qe::Scene& s);
// The rewarded-interstitial offer: a countdown to the ad and a decline button, over the lose
// card's revive slot. Returns the panel, hidden once its component has started.
qe::Object& buildRewardOffer(qe::Scene& s, round::gameManager& gm);

// Decides, as the lose panel opens, whether it makes the interstitial offer: only when the
// video revive is not offered (used up in this visit) and an ad is ready, so the two never
// compete for one revive. The offer goes when the panel does. While neither revive is on the
// card (none offered, the offer declined or its ad left early) the card closes up over their
// row: `card` loses the row's height and `lowerRow` (replay and home) moves up into it.
class LoseOffer : public qe::ComponentT<LoseOffer> {
  public:
    static constexpr const char* kTypeName = "LoseOffer";
    static constexpr float kReviveRow = 120;
    qe::ObjRef loseMenu, revivedb, offer;
    qe::Ref<ads::Rewardedinterstitial> interstitial;
    qe::Ref<qe::Panel> card;
    std::vector<qe::Ref<qe::Button>> lowerRow;
    bool compact = false;
    void describe(qe::Fields& f) override;
    void update() override;

  private:
    void setCompact(bool on);
    bool wasOpen_ = false;
};

}  // namespace quillo::scenes
