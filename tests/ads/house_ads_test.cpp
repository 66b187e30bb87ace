// House ads against the backend's ad service in this process: a creative is decoded the first
// time an ad of it loads; the loads of every later round show the same frames without decoding
// it again, until the operator replaces it.
#include <gtest/gtest.h>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/MainThread.h"
#include "engine/core/Settings.h"
#include "platform/ads/HouseAds.h"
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
    }
    void TearDown() override {
        qe::MainThread::drain();
        server.reset();
        std::filesystem::remove_all(dir);
    }
    server::Store& store() { return server->server().store(); }
    size_t requests() { return store().adRequests(1000).size(); }

    // What a round's start loads: a rewarded video and the interstitial offer's ad.
    void playRound() {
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
            "both ads to load", [&] { return video->isLoaded() && answered; },
            [] { qe::MainThread::drain(); });
        EXPECT_TRUE(offer);
        video->destroy();
    }

    std::string dir = server::test::tempDir("houseads");
    std::unique_ptr<server::EmbeddedServer> server;
    std::unique_ptr<AdNetwork> network = makeHouseAds();
};

TEST_F(HouseAdsTest, ACreativeIsDecodedOncePerProcessAndAgainWhenReplaced) {
    playRound();
    EXPECT_EQ(creativesDecoded(), 1u);
    EXPECT_EQ(requests(), 2u);
    for (int round = 2; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        playRound();
        EXPECT_EQ(creativesDecoded(), 1u) << "the frames of the first are shown again";
        EXPECT_EQ(requests(), size_t(2 * round)) << "each ad is still asked for";
    }

    // The operator replaces it: the next round decodes the new one, once.
    auto other = store().creatives(true);
    ASSERT_EQ(other.size(), 1u);
    server::AdCreative replaced = other[0];
    replaced.data += std::string(16, '\0');  // other bytes, the same picture
    store().putCreative(replaced);
    playRound();
    EXPECT_EQ(creativesDecoded(), 2u);
    playRound();
    EXPECT_EQ(creativesDecoded(), 2u);
}

}  // namespace
}  // namespace quillo::adsdk
