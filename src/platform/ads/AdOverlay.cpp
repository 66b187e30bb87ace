/*
 * Runs one full-screen ad over the active scene and reports its opening, reward and close through
 * callbacks. openOverlay builds the widgets and returns the component; start then pauses the game
 * audio, and each update advances the clock, grants the reward at the watch time and redraws
 * through refresh. The close button and the back key both end in dismiss, which destroys the
 * object and reports whether the reward was earned, while onDestroy gives the audio back.
 */
#include "platform/ads/AdOverlay.h"

#include <cmath>
#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/core/Input.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Build.h"
#include "platform/l10n/L10n.h"

namespace quillo::adsdk {

namespace {
constexpr const char* kOverlayName = "AdOverlay";
// Above every screen of the game and the games service's.
constexpr int kOrder = 1000;
const qe::Color kBlack = qe::Color::rgb(0, 0, 0, 255);
const qe::Color kBar = qe::Color::rgb(0, 0, 0, 150);
const qe::Color kGold = qe::Color::rgb(255, 202, 40);

// Held weakly so that remembering the overlay does not keep it alive. There is one slot: opening
// another overlay replaces the entry.
std::weak_ptr<qe::Component>& current() {
    static std::weak_ptr<qe::Component> c;
    return c;
}
}  // namespace

void AdOverlay::describe(qe::Fields& f) {
    f.field("format", format);
    f.field("adId", adId);
    f.field("creative", creative);
    f.field("watchSeconds", watchSeconds);
    f.field("elapsed", elapsed);
    f.field("secondsLeft", secondsLeft);
    f.field("rewarded", rewarded);
    f.field("frame", frame);
    f.field("countdown", countdown);
    f.field("picture", picture);
    f.field("ring", ring);
    f.field("countdownLabel", countdownLabel);
    f.field("closeButton", closeButton);
    // openOverlay gives its button the same name, "Close", so rename both together.
    f.op("Close", [this] { Close(); });
}

void AdOverlay::start() {
    // The player hears the ad (house ads are silent), not the game beneath it.
    audioWasPaused_ = qe::Audio::paused();
    // Marks audioWasPaused_ as valid, so an overlay destroyed before it started leaves the audio
    // alone.
    holdsAudio_ = true;
    qe::Audio::setPaused(true);
    refresh();
}

void AdOverlay::update() {
    if (closed_) return;
    // The back key leaves any ad at once, forfeiting a reward not yet earned.
    if (qe::Input::getKeyDown(qe::Key::Back) || qe::Input::getKeyDown(qe::Key::Escape))
        return dismiss();
    // The first update only reports the opening; time starts counting with the next one, so the
    // frame that built the ad is not charged to it.
    if (!presented_) {
        presented_ = true;
        if (onPresented) onPresented();
    } else {
        elapsed += qe::Time::unscaledDeltaTime();
    }
    // The small tolerance absorbs rounding in the summed frame times: with a 10 second watch time,
    // 9.99995 already counts. The flag is set before the callback, so the reward is granted once.
    if (!rewarded && elapsed >= watchSeconds - 1e-4f) {
        rewarded = true;
        if (onReward) onReward();
    }
    refresh();
}

void AdOverlay::refresh() {
    // Rounds up, so 10 seconds with 9.5 elapsed shows 1, and the minimum of 1 keeps 0 off the
    // screen until the reward is earned. The tolerance stops a rounding error from showing a
    // second too many: 7.00001 left shows 7, not 8.
    secondsLeft = rewarded ? 0 : std::max(1, int(std::ceil(watchSeconds - elapsed - 1e-4f)));
    if (rewarded)
        countdown = qe::L10n::text("AdRewardEarned");
    else
        countdown = qe::L10n::text("AdRewardIn") + std::to_string(secondsLeft);
    if (countdownLabel) countdownLabel->text = countdown;
    if (ring) ring->fillAmount = watchSeconds > 0 ? std::min(1.f, elapsed / watchSeconds) : 1.f;
    // Closing early forfeits the reward of a rewarded ad; an interstitial closes once earned.
    if (closeButton) closeButton->setActive(rewarded || format == "rewarded");
    if (!frames.empty() && picture) {
        float total = 0;
        for (float s : frameSeconds) total += s;
        // The creative loops. With frames of 2 and 3 seconds, 12 elapsed gives 12 mod 5 = 2, which
        // uses up the first frame and shows index 1. frameSeconds needs an entry for each frame
        // before the last.
        float t = total > 0 ? std::fmod(elapsed, total) : 0;
        size_t i = 0;
        while (i + 1 < frames.size() && t >= frameSeconds[i]) t -= frameSeconds[i++];
        frame = int(i);
        picture->texture = frames[i];
    }
}

void AdOverlay::Close() {
    // refresh hides the button of an interstitial until its reward is earned, so this test also
    // refuses a Close that arrives by another route.
    if (closeButton && !closeButton->activeSelf()) return;
    dismiss();
}

void AdOverlay::dismiss() {
    if (closed_) return;
    closed_ = true;
    // The handler is moved to a local and the members are cleared before anything else runs, so no
    // reward can follow the close and onClosed fires once, even if the handler calls dismiss
    // again.
    auto done = std::move(onClosed);
    onClosed = nullptr;
    onReward = nullptr;
    if (!object().pendingDestroy()) qe::destroy(&object());
    // Runs last, so a handler that opens another ad does so after this one was given up for
    // destruction.
    if (done) done(rewarded);
}

void AdOverlay::onDestroy() {
    // Restores the earlier state instead of simply resuming, so a game that was already paused
    // stays silent. Doing it here covers destruction that did not go through dismiss.
    if (holdsAudio_) qe::Audio::setPaused(audioWasPaused_);
    holdsAudio_ = false;
}

AdOverlay* openOverlay(const std::string& format, const std::string& adId,
                       const std::string& creative, float watchSeconds,
                       std::vector<std::string> frames, std::vector<float> frameSeconds) {
    if (!qe::SceneManager::hasActive()) return nullptr;
    qe::Scene& scene = qe::SceneManager::active();
    auto& backdrop =
        qe::ui::panel(scene, kOverlayName, qe::ui::fill(), {.color = kBlack, .order = kOrder});
    qe::Object& o = backdrop.object();
    auto& overlay = o.addComponent<AdOverlay>();
    overlay.format = format;
    overlay.adId = adId;
    overlay.creative = creative;
    overlay.watchSeconds = watchSeconds;
    overlay.frames = std::move(frames);
    overlay.frameSeconds = std::move(frameSeconds);

    // The creative keeps its 9:16 shape in the middle; a taller screen shows bars.
    overlay.picture =
        qe::ui::image(o, "Creative", qe::ui::centre(0, 0, 720, 1280), {.takesPresses = false});
    auto& bar = qe::ui::panel(o, "Bar", qe::ui::top(0, 0, 720, 120), {.color = kBar});
    qe::ui::label(bar, "Badge", qe::ui::left(24, 0, 110, 52),
                  {.word = "ADBADGE", .size = 28, .color = kGold, .bold = true});
    qe::ui::image(bar, "RingBack", qe::ui::left(140, 0, 64, 64),
                  {.color = qe::Color::rgb(255, 255, 255, 60), .ring = 8, .takesPresses = false});
    // Lies exactly over RingBack and starts empty; refresh fills it as the watch time passes.
    overlay.ring = qe::ui::image(
        bar, "Ring", qe::ui::left(140, 0, 64, 64),
        {.color = kGold, .radial = true, .fill = 0, .ring = 8, .takesPresses = false});
    overlay.countdownLabel =
        qe::ui::label(bar, "Countdown", qe::ui::left(220, 0, 300, 60),
                      {.size = 30, .bold = true, .align = qe::TextAlign::Left});
    overlay.closeButton = qe::ui::button(bar, "CloseButton", qe::ui::right(20, 0, 170, 76), overlay,
                                         "Close", {.word = "CLOSE", .size = 28})
                              .object();
    current() = overlay.weak_from_this();
    // The pointer does not own the overlay. onPresented waits for the first update, so callbacks
    // set right after this returns are in time.
    return &overlay;
}

AdOverlay* currentOverlay() {
    auto c = current().lock();
    // A component can outlive its removal while something still holds it, so a successful lock
    // alone does not prove the ad is on screen.
    if (!c || c->isDestroyed() || c->object().pendingDestroy()) return nullptr;
    // The cast holds because only openOverlay fills the slot, with an AdOverlay.
    return static_cast<AdOverlay*>(c.get());
}

}  // namespace quillo::adsdk
