// House ads against the backend's ad service in this process: a round's loads fetch a creative
// once and decode nothing; its frames are decoded the first time an ad of it shows, and the
// ads of every later round show the same frames without decoding it again, until the operator
// replaces it.
#include "platform/ads/HouseAds.h"

#include <gtest/gtest.h>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/render/Textures.h"
#include "platform/ads/AdOverlay.h"
#include "server/EmbeddedServer.h"
#include "server/Server.h"
#include "tests/server/Fixture.h"

namespace quillo::adsdk {
namespace {

using quillo_test::eventually;

class HouseAdsTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        server = std::make_unique<server::EmbeddedServer>(dir, server::test::cheapConfig(nullptr));
        qe::Settings::set("BackendUrl", server->baseUrl());
        // One creative, so that every ad is of it.
        for (const char* id : {"house_balls", "house_crates"}) store().deleteCreative(id);
        qe::SceneManager::registerScene("round", [](qe::Scene&) {});
    }
    void TearDown() override {
        qe::MainThread::drain();
        server.reset();
        std::filesystem::remove_all(dir);
    }
    server::Store& store() { return server->server().store(); }
    size_t requests() { return store().adRequests(1000).size(); }
    void pump() {
        qe::MainThread::drain();
        engine.frame();
    }

    // What a round's start loads (a rewarded video and the interstitial offer's ad), and, when
    // `watch`, the video shown: the frames it shows once they are all decoded.
    std::vector<std::string> playRound(bool watch) {
        qe::SceneManager::load("round");
        engine.frame();
        auto video = network->createRewardedAd("quillomar-rewarded");
        video->loadAd(AdRequest().addExtra("npa", "0"));
        std::shared_ptr<RewardedInterstitialAd> offer;
        bool answered = false;
        network->loadRewardedInterstitialAd(
            "quillomar-rewarded-interstitial", AdRequest().addExtra("npa", "0"),
            [&](std::shared_ptr<RewardedInterstitialAd> ad, std::optional<AdError> error) {
                EXPECT_FALSE(error) << error->code;
                offer = std::move(ad);
                answered = true;
            });
        eventually(
            "both ads to load", [&] { return video->isLoaded() && answered; }, [&] { pump(); });
        EXPECT_TRUE(offer);
        std::vector<std::string> frames;
        if (watch) {
            video->show();
            pump();
            AdOverlay* overlay = currentOverlay();
            EXPECT_TRUE(overlay);
            if (overlay) frames = overlay->frames;
            eventually(
                "the frames to be decoded",
                [&] { return !frames.empty() && qe::render::hasTexture(frames.back()); },
                [&] { pump(); });
        }
        video->destroy();
        return frames;
    }

    std::string dir = server::test::tempDir("houseads");
    std::unique_ptr<server::EmbeddedServer> server;
    qe::Engine engine;
    std::unique_ptr<AdNetwork> network = makeHouseAds();
};

TEST_F(HouseAdsTest, ACreativeIsDecodedAtItsFirstShowOncePerProcess) {
    playRound(false);
    EXPECT_EQ(creativesDecoded(), 0u) << "loading decodes nothing";
    EXPECT_EQ(requests(), 2u);
    auto first = playRound(true);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(creativesDecoded(), 1u);
    for (int round = 3; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(playRound(true), first) << "the same frames";
        EXPECT_EQ(creativesDecoded(), 1u);
        EXPECT_EQ(requests(), size_t(2 * round)) << "each ad is still asked for";
    }

    // The operator replaces it: the next show decodes the new one, once.
    auto listed = store().creatives(true);
    ASSERT_EQ(listed.size(), 1u);
    server::AdCreative replaced = listed[0];
    replaced.data += std::string(16, '\0');  // other bytes, the same picture
    store().putCreative(replaced);
    auto second = playRound(true);
    EXPECT_NE(second, first);
    EXPECT_EQ(creativesDecoded(), 2u);
    playRound(true);
    EXPECT_EQ(creativesDecoded(), 2u);
}

}  // namespace
}  // namespace quillo::adsdk
