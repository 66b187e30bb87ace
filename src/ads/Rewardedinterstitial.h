#pragma once
// The lose menu's rewarded-interstitial offer. It lives on the offer panel: the scene shows the
// panel to make the offer, and the countdown runs while the panel (and so this component) is
// enabled: "4" … "0", one second each, then the held ad is shown and the next one requested at
// once. Its reward revives the round and hides the panel; the decline button hides it too.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"
#include "platform/ads/Ads.h"
#include "round/gameManager.h"

namespace quillo::ads {

class Rewardedinterstitial : public qe::ComponentT<Rewardedinterstitial> {
  public:
    static constexpr const char* kTypeName = "Rewardedinterstitial";
    qe::ObjRef showRewardPanel;
    qe::Ref<qe::Label> timerChanceText;
    std::shared_ptr<adsdk::RewardedInterstitialAd> rewardedInterstitialAd;
    qe::Ref<round::gameManager> gm;
    int npaValue = -1;

    void describe(qe::Fields& f) override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void RequestRewardedInterstital();
    void adLoadCallback(std::shared_ptr<adsdk::RewardedInterstitialAd> ad,
                        std::optional<adsdk::AdError> error);
    qe::Routine StartRewardedAdTimer();
    void ShowRewardedInterstitialAd();
    void userEarnedRewardCallback(const adsdk::Reward& reward);
    void NoThanksButton();
    void HandleAdFailedToPresent(const adsdk::AdError& error);
    void HandleAdDidPresent();
    void HandleAdDidDismiss();
    void HandlePaidEvent(const adsdk::AdValue& value);

  private:
    void hidePanel();
    qe::RoutineHandle timer_ = 0;
    // The ad on screen, kept until it is dismissed although a newer one is already held.
    std::shared_ptr<adsdk::RewardedInterstitialAd> shown_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool held_ = false;  // for the inspector
};

}  // namespace quillo::ads
