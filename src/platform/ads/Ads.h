#pragma once
// The ads SDK the game talks to: rewarded ads and rewarded interstitial ads, loaded with a
// request that may carry named text extras (the consent answer "npa"), shown full screen, with
// their events. One network serves behind it: house ads from our backend (HouseAds.h) on every
// platform today; a mobile ad network would plug in as another AdNetwork.
//
//   auto ad = MobileAds::createRewardedAd(unitId);
//   ad->onUserEarnedReward = [this](const Reward&) { ... };
//   ad->loadAd(AdRequest().addExtra("npa", "0"));
//   if (ad->isLoaded()) ad->show();
//
// Main thread only. Every completion and event runs on the main thread (frame step 3 or a
// component's update), never inside the call that caused it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillo::adsdk {

struct AdError {
    std::string code;  // "NO_FILL", "NETWORK_ERROR", "AD_LOAD_FAILED", "SHOW_FAILED", …
    std::string message;
};

struct Reward {
    std::string type;
    double amount = 0;
};

// What an impression earned.
struct AdValue {
    int64_t micros = 0;
    std::string currency;
};

class AdRequest {
  public:
    AdRequest& addExtra(std::string name, std::string value) {
        extras_.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    const std::vector<std::pair<std::string, std::string>>& extras() const { return extras_; }

  private:
    std::vector<std::pair<std::string, std::string>> extras_;
};

// An ad that the viewer watches for a reward; it may be closed early without one.
class RewardedAd {
  public:
    virtual ~RewardedAd() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    // Shows the loaded ad; a failure comes back as onAdFailedToShow.
    virtual void show() = 0;
    // Releases the ad: no event reaches the handlers after this.
    virtual void destroy() = 0;
    virtual const std::string& unitId() const = 0;

    std::function<void(const Reward&)> onUserEarnedReward;
    std::function<void()> onAdClosed;
    std::function<void(const AdError&)> onAdFailedToShow;
    std::function<void()> onAdOpening;
    std::function<void(const AdValue&)> onPaidEvent;
};

// A full-screen ad that grants its reward without an opt-in; closable only once earned.
class RewardedInterstitialAd {
  public:
    using LoadCallback =
        std::function<void(std::shared_ptr<RewardedInterstitialAd>, std::optional<AdError>)>;
    virtual ~RewardedInterstitialAd() = default;
    virtual void show(std::function<void(const Reward&)> userEarnedRewardCallback) = 0;
    virtual void destroy() = 0;

    std::function<void(const AdError&)> onAdFailedToPresentFullScreenContent;
    std::function<void()> onAdDidPresentFullScreenContent;
    std::function<void()> onAdDidDismissFullScreenContent;
    std::function<void(const AdValue&)> onPaidEvent;
};

class AdNetwork {
  public:
    virtual ~AdNetwork() = default;
    virtual void initialize(std::function<void()> done) = 0;
    virtual std::shared_ptr<RewardedAd> createRewardedAd(const std::string& unitId) = 0;
    // The callback gets the loaded ad, or nullptr and the error.
    virtual void loadRewardedInterstitialAd(const std::string& unitId, const AdRequest& request,
                                            RewardedInterstitialAd::LoadCallback callback) = 0;
    // Whether one of its ads covers the screen now.
    virtual bool showingFullScreenAd() const = 0;
};

class MobileAds {
  public:
    // Starts the network; `done` runs on the main thread once it is ready.
    static void initialize(std::function<void()> done = {});
    static std::shared_ptr<RewardedAd> createRewardedAd(const std::string& unitId);
    static void loadRewardedInterstitialAd(const std::string& unitId, const AdRequest& request,
                                           RewardedInterstitialAd::LoadCallback callback);
    // While true, the game's own pointer handling should leave presses to the ad.
    static bool showingFullScreenAd();

    // The network in use: house ads unless another was installed.
    static AdNetwork& network();
    static void setNetwork(std::unique_ptr<AdNetwork> network);
};

// The ad unit settings and their defaults (units the backend serves); configured values win.
inline constexpr const char* kRewardedUnitSetting = "rewardedAd_ID";
inline constexpr const char* kRewardedInterstitialUnitSetting = "RewardedInterstitialAdUnitId";
void registerSettingDefaults();

}  // namespace quillo::adsdk
