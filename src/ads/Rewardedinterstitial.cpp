/*
 * Counts down on the offer panel, then shows a rewarded interstitial whose reward revives the
 * round. Loading and showing are separate: start() requests an ad that is held until the countdown
 * or its bound operation shows it, and each showing requests a successor. Two pointers track this,
 * one for the ad held and one for the ad last shown, and they are equal until the successor loads.
 * Disabling the component cancels the countdown but keeps the held ad.
 */
#include "ads/Rewardedinterstitial.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Settings.h"
#include "kernel/PrefKeys.h"
#include "round/gameManager.h"

namespace quillo::ads {

void Rewardedinterstitial::describe(qe::Fields& f) {
    f.field("showRewardPanel", showRewardPanel);
    f.field("timerChanceText", timerChanceText);
    f.field("gm", gm);
    f.field("npaValue", npaValue);
    f.statics([&] {
        held_ = rewardedInterstitialAd != nullptr;
        f.field("adHeld", held_);
    });
    f.op("NoThanksButton", [this] { NoThanksButton(); });
    f.op("ShowRewardedInterstitialAd", [this] { ShowRewardedInterstitialAd(); });
}

void Rewardedinterstitial::start() {
    adsdk::registerSettingDefaults();
    RequestRewardedInterstital();
    hidePanel();
}

void Rewardedinterstitial::onEnable() {
    // A countdown still pending is stopped first, so two never write to the label or show the ad
    // twice.
    if (timer_) stopRoutine(timer_);
    timer_ = startRoutine(StartRewardedAdTimer());
}

void Rewardedinterstitial::onDisable() {
    if (timer_) stopRoutine(timer_);
    timer_ = 0;
}

void Rewardedinterstitial::onDestroy() {
    // Goes first: load and reward callbacks hold a weak pointer to this token, and once it has
    // expired they no longer touch the component.
    alive_.reset();
    if (rewardedInterstitialAd) rewardedInterstitialAd->destroy();
    if (shown_) shown_->destroy();
    rewardedInterstitialAd = shown_ = nullptr;
}

void Rewardedinterstitial::hidePanel() {
    if (showRewardPanel) showRewardPanel->setActive(false);
}

void Rewardedinterstitial::RequestRewardedInterstital() {
    // Read again for each request, so a changed answer reaches the next ad; 0 when none is stored.
    npaValue = kernel::prefInt(kernel::pref::Npa, 0);
    auto request = adsdk::AdRequest().addExtra("npa", std::to_string(npaValue));
    std::weak_ptr<int> alive = alive_;
    adsdk::MobileAds::loadRewardedInterstitialAd(
        qe::Settings::text(adsdk::kRewardedInterstitialUnitSetting), request,
        [this, alive](std::shared_ptr<adsdk::RewardedInterstitialAd> ad,
                      std::optional<adsdk::AdError> error) {
            if (alive.expired()) {
                // An ad that arrives after the component is gone has no owner, so it is released
                // here.
                if (ad) ad->destroy();
                return;
            }
            adLoadCallback(std::move(ad), std::move(error));
        });
}

void Rewardedinterstitial::adLoadCallback(std::shared_ptr<adsdk::RewardedInterstitialAd> ad,
                                          std::optional<adsdk::AdError> error) {
    if (error || !ad) return;  // the ad held before, if any, stays
    // An unused ad is released on replacement, but one that was shown may still be on screen and
    // stays alive through shown_.
    if (rewardedInterstitialAd && rewardedInterstitialAd != shown_)
        rewardedInterstitialAd->destroy();
    rewardedInterstitialAd = std::move(ad);
    rewardedInterstitialAd->onAdFailedToPresentFullScreenContent = [this](const adsdk::AdError& e) {
        HandleAdFailedToPresent(e);
    };
    rewardedInterstitialAd->onAdDidPresentFullScreenContent = [this] { HandleAdDidPresent(); };
    rewardedInterstitialAd->onAdDidDismissFullScreenContent = [this] { HandleAdDidDismiss(); };
    rewardedInterstitialAd->onPaidEvent = [this](const adsdk::AdValue& v) { HandlePaidEvent(v); };
}

qe::Routine Rewardedinterstitial::StartRewardedAdTimer() {
    for (int t = 4;; --t) {
        if (timerChanceText) timerChanceText->text = std::to_string(t);
        co_await qe::Wait(1.0f);
        // Tested after the wait, so "0" also stays up for its second: 4, 3, 2, 1, 0 takes five
        // seconds.
        if (t <= 0) break;
    }
    // Cleared before showing, so an onDisable() set off by hiding the panel does not stop the
    // routine that is still running.
    timer_ = 0;
    ShowRewardedInterstitialAd();
}

void Rewardedinterstitial::ShowRewardedInterstitialAd() {
    if (!rewardedInterstitialAd) return;
    if (shown_ && shown_ != rewardedInterstitialAd) shown_->destroy();
    shown_ = rewardedInterstitialAd;
    std::weak_ptr<int> alive = alive_;
    shown_->show([this, alive](const adsdk::Reward& r) {
        if (!alive.expired()) userEarnedRewardCallback(r);
    });
    RequestRewardedInterstital();
}

void Rewardedinterstitial::userEarnedRewardCallback(const adsdk::Reward&) {
    if (gm) gm->revive();
    hidePanel();
}

void Rewardedinterstitial::NoThanksButton() {
    hidePanel();
}

void Rewardedinterstitial::HandleAdFailedToPresent(const adsdk::AdError&) {
    qe::Log::info("Rewarded interstitial ad has failed to present.");
    hidePanel();
}

void Rewardedinterstitial::HandleAdDidPresent() {
    qe::Log::info("Rewarded interstitial ad has presented.");
}

// Runs with or without a reward; the revive comes only from the reward callback.
void Rewardedinterstitial::HandleAdDidDismiss() {
    qe::Log::info("Rewarded interstitial ad has dismissed presentation.");
    hidePanel();
}

void Rewardedinterstitial::HandlePaidEvent(const adsdk::AdValue&) {
    qe::Log::info("Rewarded interstitial ad has received a paid event.");
}

}  // namespace quillo::ads
