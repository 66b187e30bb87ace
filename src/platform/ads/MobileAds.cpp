#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "platform/ads/Ads.h"
#include "platform/ads/HouseAds.h"

namespace quillo::adsdk {

namespace {
std::unique_ptr<AdNetwork>& slot() {
    static std::unique_ptr<AdNetwork> n;
    return n;
}
[[maybe_unused]] const bool kKeys =
    qe::Settings::declare({kRewardedUnitSetting, kRewardedInterstitialUnitSetting});
[[maybe_unused]] const bool kReset =
    qe::ProcessState::onReset(qe::ResetStage::Services, "ads", [] { slot().reset(); });
}  // namespace

AdNetwork& MobileAds::network() {
    if (!slot()) slot() = makeHouseAds();
    return *slot();
}

// Destroys the previous network, so a reference from network() must not be kept across this call.
// Passing null brings house ads back at the next use.
void MobileAds::setNetwork(std::unique_ptr<AdNetwork> network) {
    slot() = std::move(network);
}

void MobileAds::initialize(std::function<void()> done) {
    network().initialize(std::move(done));
}

std::shared_ptr<RewardedAd> MobileAds::createRewardedAd(const std::string& unitId) {
    return network().createRewardedAd(unitId);
}

void MobileAds::loadRewardedInterstitialAd(const std::string& unitId, const AdRequest& request,
                                           RewardedInterstitialAd::LoadCallback callback) {
    network().loadRewardedInterstitialAd(unitId, request, std::move(callback));
}

bool MobileAds::showingFullScreenAd() {
    // Checks the slot directly, so asking does not create a network.
    return slot() && slot()->showingFullScreenAd();
}

void registerSettingDefaults() {
    // One unit for the round's and the shop's videos.
    qe::Settings::setDefault(kRewardedUnitSetting, "quillomar-rewarded");
    qe::Settings::setDefault(kRewardedInterstitialUnitSetting, "quillomar-rewarded-interstitial");
}

}  // namespace quillo::adsdk
