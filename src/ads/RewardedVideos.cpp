#include "ads/RewardedVideos.h"

#include "engine/core/Settings.h"
#include "frontend/BallShop.h"
#include "kernel/PrefKeys.h"
#include "round/gameManager.h"

namespace quillo::ads {

namespace pref = kernel::pref;

void RewardedVideo::describe(qe::Fields& f) {
    f.field("rewardedAd_ID", rewardedAd_ID);
    f.statics([&] {
        loaded_ = rewardedAd && rewardedAd->isLoaded();
        f.field("rewardedAdLoaded", loaded_);
    });
    f.op("RequestRewardedVideo", [this] { RequestRewardedVideo(); });
    f.op("ShowRewardedVideo", [this] { ShowRewardedVideo(); });
}

void RewardedVideo::startUp() {
    adsdk::registerSettingDefaults();
    if (rewardedAd_ID.empty()) rewardedAd_ID = qe::Settings::text(adsdk::kRewardedUnitSetting);
    // Requests go out at once; nothing waits for the SDK to be ready.
    adsdk::MobileAds::initialize([] {});
    RequestRewardedVideo();
}

void RewardedVideo::onDestroy() {
    if (rewardedAd) rewardedAd->destroy();
    rewardedAd = nullptr;
}

void RewardedVideo::RequestRewardedVideo() {
    if (rewardedAd) rewardedAd->destroy();
    rewardedAd = adsdk::MobileAds::createRewardedAd(rewardedAd_ID);
    // The ad is released with this component, so no event outlives it.
    rewardedAd->onUserEarnedReward = [this](const adsdk::Reward& r) { HandleUserEarnedReward(r); };
    rewardedAd->onAdClosed = [this] { HandleRewardedAdClosed(); };
    rewardedAd->onAdFailedToShow = [this](const adsdk::AdError& e) {
        HandleRewardedAdFailedToShow(e);
    };
    rewardedAd->loadAd(request());
}

void RewardedVideo::ShowRewardedVideo() {
    if (!rewardedAd || !rewardedAd->isLoaded()) return;
    showing();
    rewardedAd->show();
}

void RewardedVideo::HandleRewardedAdClosed() {
    RequestRewardedVideo();
}

void RewardedVideo::HandleRewardedAdFailedToShow(const adsdk::AdError&) {
    RequestRewardedVideo();
}

// ---- the round

void ads::describe(qe::Fields& f) {
    RewardedVideo::describe(f);
    f.field("gm", gm);
    f.field("npaValue", npaValue);
}

void ads::start() {
    npaValue = kernel::prefInt(pref::Npa, 0);
    startUp();
}

adsdk::AdRequest ads::request() const {
    return adsdk::AdRequest().addExtra("npa", std::to_string(npaValue));
}

void ads::HandleUserEarnedReward(const adsdk::Reward&) {
    if (gm) gm->revive();
    kernel::setPrefInt(pref::ReviveButton, 1);
}

// ---- the shop

void adsshop::describe(qe::Fields& f) {
    RewardedVideo::describe(f);
    f.field("Shop", Shop);
}

void adsshop::start() {
    startUp();
}

adsdk::AdRequest adsshop::request() const {
    return {};
}

void adsshop::showing() {
    shownFor_ = Shop ? Shop->currentNumber() : -1;
}

void adsshop::HandleUserEarnedReward(const adsdk::Reward&) {
    // The video was watched for the ball on display when it started, even if the player has
    // paged on since.
    if (Shop) Shop->watchFor(shownFor_);
}

}  // namespace quillo::ads
