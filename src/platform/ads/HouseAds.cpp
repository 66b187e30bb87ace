#include "platform/ads/HouseAds.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "engine/render/Textures.h"
#include "platform/ads/AdOverlay.h"
#include "platform/backend/HttpClient.h"
#include "platform/backend/Reply.h"

namespace quillo::adsdk {

using backend::HttpClient;
using backend::HttpRequest;
using backend::HttpResponse;
using backend::Json;
using backend::LaneTask;
using backend::replyInteger;
using backend::replyText;

namespace {

constexpr const char* kRewarded = "rewarded";
constexpr const char* kInterstitial = "rewardedInterstitial";

// One lane: an ad's report never overtakes its load.
HttpClient& lane() {
    static HttpClient client(1);
    return client;
}

std::string baseUrl() {
    return qe::Settings::text("BackendUrl");
}

// A creative's frames, named and timed from the load on, decoded into textures when an ad of it
// first shows (on the lane, each frame as it is ready), and kept for as long as something holds
// it: the cache below and the ads that show it.
struct Creative {
    std::string prefix;
    std::vector<std::string> frames;
    std::vector<float> frameSeconds;
    std::vector<uint8_t> encoded;  // until decoded
    std::atomic<bool> decodeAsked{false};
    Creative() = default;
    Creative(const Creative&) = delete;
    Creative& operator=(const Creative&) = delete;
    ~Creative() {
        for (auto& f : frames) qe::render::removeTexture(f);
    }
};

// Creatives fetched and decoded once per process: decoding an animated creative costs far more
// than the rest of a round's start, so it waits for an ad of it to show, and every later ad of
// it shows the same frames. One the operator replaced comes with another revision and is
// fetched and decoded again. The few most recently served are kept.
class Creatives {
  public:
    std::shared_ptr<Creative> find(const std::string& id, int64_t revision) {
        std::lock_guard lock(mu_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->id == id && it->revision == revision) {
                kept_.splice(kept_.begin(), kept_, it);  // most recent first
                return it->frames;
            }
        return nullptr;
    }
    void keep(const std::string& id, int64_t revision, std::shared_ptr<Creative> frames) {
        std::lock_guard lock(mu_);
        kept_.remove_if([&](const Entry& e) { return e.id == id; });
        kept_.push_front({id, revision, std::move(frames)});
        if (kept_.size() > kKept) kept_.pop_back();
    }
    void countDecode() {
        std::lock_guard lock(mu_);
        ++decoded_;
    }
    size_t decoded() {
        std::lock_guard lock(mu_);
        return decoded_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        kept_.clear();
        decoded_ = 0;
    }

  private:
    static constexpr size_t kKept = 8;
    struct Entry {
        std::string id;
        int64_t revision;
        std::shared_ptr<Creative> frames;
    };
    std::mutex mu_;
    std::list<Entry> kept_;
    size_t decoded_ = 0;
};

Creatives& creatives() {
    static Creatives c;
    return c;
}

[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::Services, "house ad creatives", [] { creatives().clear(); });

// An ad the service filled, with its creative's frames.
struct Served {
    std::string adId, format, creativeId;
    float watchSeconds = 10;
    Reward reward;
    bool showFails = false;
    AdValue value;
    std::shared_ptr<Creative> creative;
};

struct LoadOutcome {
    std::shared_ptr<Served> ad;
    AdError error;
};

void report(const std::string& adId, const std::string& event) {
    HttpRequest req;
    req.method = "POST";
    req.url = baseUrl() + "/v1/ads/events";
    req.body = Json{{"adId", adId}, {"event", event}}.dump();
    lane().send(std::move(req), [event](HttpResponse r) {
        if (r.status != 200 && !r.canceled)
            qe::MainThread::post([event, status = r.status] {
                qe::Log::warning("ad event " + event + " not recorded (" + std::to_string(status) +
                                 ")");
            });
    });
}

// On the lane: the ad request and the creative.
LaneTask<LoadOutcome> fetch(std::string unitId, std::string format, AdRequest request) {
    LoadOutcome out;
    Json extras = Json::object();
    for (auto& [k, v] : request.extras()) extras[k] = v;
    HttpRequest req;
    req.method = "POST";
    req.url = baseUrl() + "/v1/ads/request";
    req.body = Json{{"unitId", unitId}, {"format", format}, {"extras", extras}}.dump();
    HttpResponse r = co_await lane().request(req);
    if (r.status != 200) {
        auto f = backend::failureOf<backend::Unit>(r);
        out.error = {f.code.empty() ? "NETWORK_ERROR" : f.code, f.error};
        co_return out;
    }
    Json j = Json::parse(r.body, nullptr, false);
    if (!j.is_object()) {
        out.error = {"INTERNAL_ERROR", "the ad service's answer was not understood"};
        co_return out;
    }
    if (!j.value("fill", false)) {
        out.error = {"NO_FILL", "no ad to show for this request"};
        co_return out;
    }
    auto ad = std::make_shared<Served>();
    ad->adId = replyText(j, "adId");
    ad->format = format;
    ad->watchSeconds = float(std::max<int64_t>(1, replyInteger(j, "watchSeconds", 10)));
    ad->showFails = j.value("showFails", false);
    const Json& creative = j.contains("creative") ? j["creative"] : Json::object();
    ad->creativeId = replyText(creative, "id");
    if (j.contains("reward") && j["reward"].is_object()) {
        ad->reward.type = replyText(j["reward"], "type");
        ad->reward.amount = j["reward"].value("amount", 0.0);
    }
    if (j.contains("value") && j["value"].is_object()) {
        ad->value.micros = replyInteger(j["value"], "micros");
        ad->value.currency = replyText(j["value"], "currency");
    }
    int64_t revision = replyInteger(creative, "revision", 0);
    ad->creative = creatives().find(ad->creativeId, revision);
    if (!ad->creative) {
        HttpRequest get;
        get.url = baseUrl() + replyText(creative, "path");
        HttpResponse c = co_await lane().request(get);
        if (c.status != 200) {
            out.error = {"NETWORK_ERROR", "the creative could not be fetched"};
            co_return out;
        }
        auto frames = std::make_shared<Creative>();
        frames->encoded.assign(c.body.begin(), c.body.end());
        std::vector<int> delays;
        std::string err = qe::render::readAnimationTimes(frames->encoded, delays);
        if (!err.empty()) {
            out.error = {"INVALID_CREATIVE", err};
            co_return out;
        }
        frames->prefix = "ad/" + ad->creativeId + "/" + std::to_string(revision);
        for (size_t i = 0; i < delays.size(); ++i) {
            frames->frames.push_back(frames->prefix + "/" + std::to_string(i));
            // Browsers show a GIF's zero delays as a tenth of a second; so do we.
            frames->frameSeconds.push_back(delays[i] > 0 ? float(delays[i]) / 1000.f : 0.1f);
        }
        creatives().keep(ad->creativeId, revision, frames);
        ad->creative = std::move(frames);
    }
    out.ad = std::move(ad);
    co_return out;
}

// Opens the overlay for a served ad and wires its moments to the given handlers. Returns false
// when no scene can show it.
struct Moments {
    std::function<void()> presented;
    std::function<void()> reward;
    std::function<void(bool)> closed;
};
// Decodes the creative's frames on the lane the first time one of its ads shows.
void decode(const std::shared_ptr<Creative>& c) {
    if (c->decodeAsked.exchange(true)) return;
    lane().post([c]() -> LaneTask<> {
        std::vector<int> delays;
        std::string err = qe::render::registerTextureFrames(c->prefix, c->encoded, delays);
        c->encoded = {};
        creatives().countDecode();
        if (!err.empty())
            qe::MainThread::post([err] { qe::Log::warning("ad creative not shown: " + err); });
        co_return;
    });
}

bool present(const std::shared_ptr<Served>& ad, Moments m) {
    AdOverlay* o = openOverlay(ad->format, ad->adId, ad->creativeId, ad->watchSeconds,
                               ad->creative->frames, ad->creative->frameSeconds);
    if (!o) return false;
    decode(ad->creative);
    std::string adId = ad->adId;
    o->onPresented = [adId, m] {
        report(adId, "impression");
        if (m.presented) m.presented();
    };
    o->onReward = [adId, m] {
        report(adId, "reward");
        if (m.reward) m.reward();
    };
    o->onClosed = [adId, ad, m](bool earned) {
        report(adId, "close");
        if (m.closed) m.closed(earned);
    };
    return true;
}

// ---- rewarded

class HouseRewardedAd : public RewardedAd {
  public:
    explicit HouseRewardedAd(std::string unitId) : unitId_(std::move(unitId)) {}

    void loadAd(const AdRequest& request) override {
        if (!alive_) return;
        std::weak_ptr<int> alive = alive_;
        int generation = ++generation_;
        lane().post([this, alive, generation, unit = unitId_, request]() -> LaneTask<> {
            LoadOutcome out = co_await fetch(unit, kRewarded, request);
            qe::MainThread::postFor(alive, [this, generation, out] {
                if (generation != generation_) return;
                if (!out.ad) {
                    qe::Log::info("rewarded ad not loaded: " + out.error.code);
                    return;
                }
                loaded_ = out.ad;
            });
        });
    }

    bool isLoaded() const override { return alive_ && loaded_ != nullptr; }

    void show() override {
        if (!alive_) return;
        std::weak_ptr<int> alive = alive_;
        auto ad = std::move(loaded_);
        loaded_ = nullptr;
        auto fail = [this, alive](AdError e) {
            qe::MainThread::postFor(alive, [this, e] {
                if (onAdFailedToShow) onAdFailedToShow(e);
            });
        };
        if (!ad) return fail({"AD_NOT_READY", "the ad has not loaded"});
        if (ad->showFails) {
            report(ad->adId, "showFailed");
            return fail({"SHOW_FAILED", "the ad could not be shown"});
        }
        // Handlers are looked up when each moment comes, and only while the ad is not released.
        Moments m;
        m.presented = [this, alive, value = ad->value] {
            if (alive.expired()) return;
            if (onAdOpening) onAdOpening();
            if (!alive.expired() && onPaidEvent) onPaidEvent(value);
        };
        m.reward = [this, alive, reward = ad->reward] {
            if (!alive.expired() && onUserEarnedReward) onUserEarnedReward(reward);
        };
        m.closed = [this, alive](bool) {
            if (!alive.expired() && onAdClosed) onAdClosed();
        };
        if (!present(ad, std::move(m))) {
            fail({"SHOW_FAILED", "no screen to show the ad on"});
        }
    }

    void destroy() override {
        alive_.reset();
        loaded_ = nullptr;
    }

    const std::string& unitId() const override { return unitId_; }

  private:
    std::string unitId_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int generation_ = 0;
    std::shared_ptr<Served> loaded_;
};

// ---- rewarded interstitial

class HouseRewardedInterstitialAd : public RewardedInterstitialAd {
  public:
    explicit HouseRewardedInterstitialAd(std::shared_ptr<Served> ad) : ad_(std::move(ad)) {}
    void show(std::function<void(const Reward&)> earned) override {
        if (!alive_ || shown_) return;
        shown_ = true;
        std::weak_ptr<int> alive = alive_;
        auto fail = [this, alive](AdError e) {
            qe::MainThread::postFor(alive, [this, e] {
                if (onAdFailedToPresentFullScreenContent) onAdFailedToPresentFullScreenContent(e);
            });
        };
        if (ad_->showFails) {
            report(ad_->adId, "showFailed");
            return fail({"SHOW_FAILED", "the ad could not be shown"});
        }
        Moments m;
        m.presented = [this, alive, value = ad_->value] {
            if (alive.expired()) return;
            if (onAdDidPresentFullScreenContent) onAdDidPresentFullScreenContent();
            if (!alive.expired() && onPaidEvent) onPaidEvent(value);
        };
        // The earned-reward callback belongs to this show, whatever becomes of the ad object.
        m.reward = [earned, reward = ad_->reward] {
            if (earned) earned(reward);
        };
        m.closed = [this, alive](bool) {
            if (!alive.expired() && onAdDidDismissFullScreenContent)
                onAdDidDismissFullScreenContent();
        };
        if (!present(ad_, std::move(m))) {
            fail({"SHOW_FAILED", "no screen to show the ad on"});
        }
    }

    void destroy() override { alive_.reset(); }

  private:
    std::shared_ptr<Served> ad_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool shown_ = false;
};

class HouseAds : public AdNetwork {
  public:
    void initialize(std::function<void()> done) override {
        // Nothing to start: the backend is asked at each load.
        if (done) qe::MainThread::post(std::move(done));
    }

    std::shared_ptr<RewardedAd> createRewardedAd(const std::string& unitId) override {
        return std::make_shared<HouseRewardedAd>(unitId);
    }

    void loadRewardedInterstitialAd(const std::string& unitId, const AdRequest& request,
                                    RewardedInterstitialAd::LoadCallback callback) override {
        lane().post([unitId, request, callback = std::move(callback)]() -> LaneTask<> {
            LoadOutcome out = co_await fetch(unitId, kInterstitial, request);
            qe::MainThread::post([out, callback] {
                if (!out.ad) {
                    if (callback) callback(nullptr, out.error);
                    return;
                }
                auto ad = std::make_shared<HouseRewardedInterstitialAd>(out.ad);
                if (callback) callback(ad, std::nullopt);
            });
        });
    }

    bool showingFullScreenAd() const override { return currentOverlay() != nullptr; }
};

}  // namespace

std::unique_ptr<AdNetwork> makeHouseAds() {
    return std::make_unique<HouseAds>();
}

size_t creativesDecoded() {
    return creatives().decoded();
}

}  // namespace quillo::adsdk
