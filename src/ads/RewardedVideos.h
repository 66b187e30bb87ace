#pragma once
// The rewarded videos of the round (`ads`: a revive after a lost round) and of the shop
// (`adsshop`: one more video towards the ball on display). Each keeps one rewarded ad ready,
// shows it when asked, grants the reward when the viewer has earned it, and asks for the next
// ad once the shown one closes or fails to show. A load that fails is not retried until the
// scene starts again or a shown ad ends.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "frontend/BallShop.h"
#include "platform/ads/Ads.h"
#include "round/gameManager.h"

namespace quillo::ads {

// What both services share: the one ad they own, its request and its events.
class RewardedVideo : public qe::Component {
  public:
    std::shared_ptr<adsdk::RewardedAd> rewardedAd;
    std::string rewardedAd_ID;  // empty: the setting rewardedAd_ID

    void describe(qe::Fields& f) override;
    void onDestroy() override;

    void RequestRewardedVideo();
    void ShowRewardedVideo();
    void HandleRewardedAdClosed();
    void HandleRewardedAdFailedToShow(const adsdk::AdError& error);
    virtual void HandleUserEarnedReward(const adsdk::Reward& reward) = 0;

  protected:
    void startUp();
    virtual adsdk::AdRequest request() const = 0;
    // The moment a video starts, for a reward that belongs to what was on screen then.
    virtual void showing() {}

  private:
    bool loaded_ = false;  // for the inspector
};

class ads : public qe::ComponentT<ads, RewardedVideo> {
  public:
    static constexpr const char* kTypeName = "ads";
    qe::Ref<round::gameManager> gm;
    int npaValue = -1;  // the consent answer the requests carry; read at start-up

    void describe(qe::Fields& f) override;
    void start() override;
    void HandleUserEarnedReward(const adsdk::Reward& reward) override;

  protected:
    adsdk::AdRequest request() const override;
};

class adsshop : public qe::ComponentT<adsshop, RewardedVideo> {
  public:
    static constexpr const char* kTypeName = "adsshop";
    qe::Ref<frontend::shop> Shop;

    void describe(qe::Fields& f) override;
    void start() override;
    void HandleUserEarnedReward(const adsdk::Reward& reward) override;

  protected:
    adsdk::AdRequest request() const override;
    void showing() override;

  private:
    int shownFor_ = -1;  // the skin on display when the video started
};

}  // namespace quillo::ads
