#pragma once
// A house ad on screen: a full-screen layer above the scene (and above its UI, whose presses it
// takes) that plays the creative, counts down to the reward in unscaled time, and closes with
// its close button. The rewarded format may be closed at any time (early: no reward); the
// rewarded interstitial only once its reward is earned; the back key leaves either at once,
// without a reward not yet earned. Game audio is paused while it is up.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Widget.h"

namespace quillo::adsdk {

class AdOverlay : public qe::ComponentT<AdOverlay> {
  public:
    static constexpr const char* kTypeName = "AdOverlay";

    std::string format;  // "rewarded" or "rewardedInterstitial"
    std::string adId;
    std::string creative;
    float watchSeconds = 10;
    float elapsed = 0;  // unscaled seconds on screen
    int secondsLeft = 0;
    bool rewarded = false;
    int frame = 0;
    std::string countdown;  // what the countdown shows

    std::vector<std::string> frames;  // texture names
    std::vector<float> frameSeconds;

    // Called once each, on the main thread: on the first frame, at the watch time, at the close.
    std::function<void()> onPresented;
    std::function<void()> onReward;
    std::function<void(bool earned)> onClosed;

    qe::Ref<qe::Image> picture;
    qe::Ref<qe::Image> ring;
    qe::Ref<qe::Label> countdownLabel;
    qe::ObjRef closeButton;

    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;
    void onDestroy() override;
    // The close button: only while it is shown.
    void Close();
    // Ends the ad now, rewarded or not (the back key).
    void dismiss();

  private:
    void refresh();
    bool presented_ = false;
    bool closed_ = false;
    bool audioWasPaused_ = false;
    bool holdsAudio_ = false;
};

// Builds the overlay at the root of the active scene; nullptr without a scene.
AdOverlay* openOverlay(const std::string& format, const std::string& adId,
                       const std::string& creative, float watchSeconds,
                       std::vector<std::string> frames, std::vector<float> frameSeconds);
// The overlay on screen now, if any.
AdOverlay* currentOverlay();

}  // namespace quillo::adsdk
