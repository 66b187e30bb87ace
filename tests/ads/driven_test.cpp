// The shop, the rewarded videos and the interstitial offer in the real game, driven through the
// automation driver against its embedded backend's ad service (watch time 2 s).
#include <gtest/gtest.h>

#include "common/GameProcess.h"
#include "common/Run.h"
#include "platform/prefs/Prefs.h"
#include "server/store/Open.h"

using quillo_test::GameProcess;
using Json = GameProcess::Json;

namespace {

const std::vector<std::string> kArgs = {"--set", "Backend.AdWatchSeconds=2"};

std::vector<std::string> argsIn(const std::string& dir) {
    auto a = kArgs;
    a.insert(a.end(), {"--data-dir", dir});
    return a;
}

std::unique_ptr<quillo::server::Store> store(const std::string& dataDir) {
    return quillo::server::openStore("sqlite:" + dataDir + "/backend.sqlite");
}

// The requests the game made for a format, oldest first.
std::vector<quillo::server::AdRequestRecord> requests(const std::string& dataDir,
                                                      const std::string& format) {
    std::vector<quillo::server::AdRequestRecord> out;
    for (auto& r : store(dataDir)->adRequests(1000))
        if (r.format == format) out.push_back(r);
    return out;
}

using Extras = std::vector<std::pair<std::string, std::string>>;

Json prefs(GameProcess& g) {
    return g.send({{"cmd", "prefs"}})["prefs"];
}

std::vector<int32_t> owned(GameProcess& g) {
    return qe::PrefsArray::decode(prefs(g)["own"].get<std::string>(), "own");
}

bool click(GameProcess& g, const std::string& binding) {
    return g.request({{"cmd", "click"}, {"binding", binding}})["ok"];
}

bool overlayUp(GameProcess& g) {
    return g.request({{"cmd", "inspect"}, {"component", "AdOverlay"}})["ok"];
}

// Shows the video, watches it for `seconds` (to the reward at 2 s, or less) and closes it.
void watchVideo(GameProcess& g, const std::string& show, double seconds) {
    ASSERT_TRUE(click(g, show));
    g.frames(2);
    ASSERT_TRUE(overlayUp(g));
    g.advance(seconds);
    ASSERT_TRUE(click(g, "AdOverlay.Close"));
    g.frames(2);
    EXPECT_FALSE(overlayUp(g));
    g.frames(3);  // the next ad loads
}

std::string shopText(GameProcess& g, const char* field) {
    return g.get(std::string("shop.") + field)["text"];
}
bool shown(GameProcess& g, const char* field) {
    return g.get(std::string("shop.") + field)["active"];
}

void openShop(GameProcess& g) {
    g.send({{"cmd", "load"}, {"scene", "shop"}});
    g.frames(3);
    ASSERT_EQ(g.send({{"cmd", "scene"}})["scene"], "shop");
}

}  // namespace

TEST(ShopDriven, BuyingPagingAndVideoUnlocksAgainstTheAdService) {
    quillo_test::TempDir dir("shop-driven");
    {
        GameProcess g(argsIn(dir.str()));
        g.advance(1.2);
        g.send({{"cmd", "setpref"}, {"key", "credit"}, {"int", 149}});
        openShop(g);
        EXPECT_EQ(owned(g), (std::vector<int32_t>{1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(prefs(g)["init"], 1);
        EXPECT_EQ(shopText(g, "price"), "owned");
        EXPECT_FALSE(shown(g, "prevs")) << "no way back from the first skin";
        EXPECT_FALSE(click(g, "shop.prev"));

        // One credit short of the Beach ball: nothing changes.
        ASSERT_TRUE(click(g, "shop.next"));
        g.frames(1);
        EXPECT_EQ(shopText(g, "price"), "150");
        ASSERT_TRUE(click(g, "shop.buying"));
        g.frames(1);
        EXPECT_EQ(shopText(g, "credit"), "149");
        EXPECT_EQ(prefs(g)["credit"], 149);
        EXPECT_EQ(owned(g)[1], 0);
        EXPECT_TRUE(shown(g, "buy"));

        // Exactly the price: bought, 0 credits shown at once.
        g.send({{"cmd", "setpref"}, {"key", "credit"}, {"int", 150}});
        openShop(g);
        click(g, "shop.next");
        ASSERT_TRUE(click(g, "shop.buying"));
        EXPECT_EQ(shopText(g, "credit"), "0");
        EXPECT_EQ(shopText(g, "price"), "owned");
        EXPECT_EQ(prefs(g)["credit"], 0);
        EXPECT_EQ(prefs(g)["ball"], 1);
        EXPECT_EQ(owned(g), (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
        EXPECT_TRUE(shown(g, "play"));
        EXPECT_FALSE(shown(g, "buy"));

        // The Tennis ball takes five videos; one closed early counts nothing.
        click(g, "shop.next");
        click(g, "shop.next");
        g.frames(2);
        EXPECT_EQ(g.get("shop.adst")["text"], "X 5");
        EXPECT_TRUE(shown(g, "watchb"));
        EXPECT_FALSE(shown(g, "buy"));
        EXPECT_FALSE(shown(g, "play"));
        watchVideo(g, "adsshop.ShowRewardedVideo", 1.0);
        EXPECT_EQ(g.get("shop.adst")["text"], "X 5");
        EXPECT_FALSE(prefs(g).contains("watch3"));
        for (int left : {4, 3}) {
            watchVideo(g, "adsshop.ShowRewardedVideo", 2.2);
            EXPECT_EQ(g.get("shop.adst")["text"], "X " + std::to_string(left));
            EXPECT_EQ(prefs(g)["watch3"], left);
        }
        EXPECT_EQ(g.quit(), 0);
    }
    {
        // The count survives a restart.
        GameProcess g(argsIn(dir.str()));
        g.advance(1.2);
        openShop(g);
        for (int i = 0; i < 3; ++i) click(g, "shop.next");
        g.frames(1);
        EXPECT_EQ(g.get("shop.adst")["text"], "X 3");
        for (int left : {2, 1}) {
            watchVideo(g, "adsshop.ShowRewardedVideo", 2.2);
            EXPECT_EQ(g.get("shop.adst")["text"], "X " + std::to_string(left));
        }
        // The last video starts on Tennis; the player pages to Planet before the reward. It
        // still counts for Tennis, which unlocks; Planet stays for sale.
        ASSERT_TRUE(click(g, "adsshop.ShowRewardedVideo"));
        g.frames(2);
        ASSERT_TRUE(click(g, "shop.next"));
        g.advance(2.2);
        click(g, "AdOverlay.Close");
        g.frames(3);
        EXPECT_EQ(owned(g), (std::vector<int32_t>{1, 1, 0, 1, 0, 0}));
        EXPECT_EQ(prefs(g)["watch3"], 0);
        EXPECT_EQ(prefs(g)["ball"], 3);
        EXPECT_EQ(shopText(g, "price"), "500");
        EXPECT_TRUE(shown(g, "buy"));
        click(g, "shop.prev");
        EXPECT_EQ(shopText(g, "price"), "owned");
        EXPECT_FALSE(shown(g, "watchb"));

        // The last skin: no next arrow; Lava's own count.
        click(g, "shop.next");
        click(g, "shop.next");
        EXPECT_FALSE(shown(g, "nextb"));
        EXPECT_EQ(g.get("shop.adst")["text"], "X 3");
        EXPECT_EQ(g.quit(), 0);
    }
    // Every shop request named the one unit and carried no extra.
    auto shopRequests = requests(dir.str(), "rewarded");
    ASSERT_GE(shopRequests.size(), 7u);
    for (auto& r : shopRequests) {
        EXPECT_EQ(r.unitId, "quillomar-rewarded");
        EXPECT_TRUE(r.extras.empty()) << r.id;
    }
}

namespace {

// Loads the round (or plays on in it), sets its score and drops the ball into the out zone;
// then waits for the lose panel.
void loseRound(GameProcess& g, bool load) {
    if (load) g.send({{"cmd", "load"}, {"scene", "main"}});
    g.frames(2);
    g.send({{"cmd", "tap"}});
    g.frames(20);
    g.send({{"cmd", "set"}, {"field", "gameManager.score"}, {"value", 12}});
    g.send({{"cmd", "move"}, {"object", "ball"}, {"x", 3.4}});
    for (int i = 0; i < 10 && g.get("gameManager.ball")["active"]; ++i) g.frames(1);
    ASSERT_FALSE(g.get("gameManager.ball")["active"]);
    g.advance(6.5);
    ASSERT_TRUE(g.get("gameManager.loseMenu")["active"]);
}

bool offerShown(GameProcess& g) {
    return g.get("Rewardedinterstitial.showRewardPanel")["active"];
}

}  // namespace

TEST(RoundAdsDriven, RevivesByVideoThenByTheOfferAndCarryTheConsent) {
    quillo_test::TempDir dir("round-ads");
    GameProcess g(argsIn(dir.str()));
    g.advance(1.2);

    // No ad to show: the revive button does nothing.
    store(dir.str())->setAdSetting("fill", "never");
    loseRound(g, true);
    EXPECT_TRUE(g.get("gameManager.revivedb")["active"]);
    EXPECT_FALSE(offerShown(g)) << "the video is offered, not the countdown";
    ASSERT_TRUE(click(g, "ads.ShowRewardedVideo"));
    g.frames(3);
    EXPECT_FALSE(overlayUp(g));
    EXPECT_TRUE(g.get("gameManager.loseMenu")["active"]);
    EXPECT_EQ(prefs(g).value("ReviveButton", 0), 0);

    // With ads: the reward revives once, and the close asks for the next ad.
    store(dir.str())->deleteAdSetting("fill");
    click(g, "gameManager.relpay");
    loseRound(g, false);
    size_t before = requests(dir.str(), "rewarded").size();
    ASSERT_TRUE(click(g, "ads.ShowRewardedVideo"));
    g.frames(2);
    Json ad = g.fields("AdOverlay");
    EXPECT_EQ(ad["format"], "rewarded");
    EXPECT_TRUE(ad["closeButton"]["active"]) << "a rewarded video may be left early";
    EXPECT_EQ(ad["countdown"], "Reward in 2");
    g.advance(1.0);
    EXPECT_EQ(g.fields("AdOverlay")["countdown"], "Reward in 1");
    EXPECT_TRUE(g.get("gameManager.loseMenu")["active"]);
    g.advance(1.1);
    EXPECT_FALSE(g.get("gameManager.loseMenu")["active"]) << "revived at the watch time";
    EXPECT_TRUE(g.get("gameManager.ball")["active"]);
    EXPECT_EQ(prefs(g)["ReviveButton"], 1);
    EXPECT_EQ(requests(dir.str(), "rewarded").size(), before) << "no request before the close";
    click(g, "AdOverlay.Close");
    g.frames(3);
    EXPECT_EQ(requests(dir.str(), "rewarded").size(), before + 1);

    // Lost again: the video is used up, so the lose panel makes the interstitial offer.
    loseRound(g, false);
    EXPECT_FALSE(g.get("gameManager.revivedb")["active"]);
    ASSERT_TRUE(offerShown(g));
    EXPECT_EQ(g.get("Rewardedinterstitial.timerChanceText")["text"], "4");
    for (const char* t : {"3", "2", "1", "0"}) {
        g.advance(1.0);
        EXPECT_EQ(g.get("Rewardedinterstitial.timerChanceText")["text"], t);
        EXPECT_FALSE(overlayUp(g));
    }
    size_t offers = requests(dir.str(), "rewardedInterstitial").size();
    g.advance(1.0);
    ASSERT_TRUE(overlayUp(g));
    EXPECT_EQ(g.fields("AdOverlay")["format"], "rewardedInterstitial");
    EXPECT_FALSE(click(g, "AdOverlay.Close")) << "no closing before the reward";
    EXPECT_EQ(requests(dir.str(), "rewardedInterstitial").size(), offers + 1)
        << "the next ad is asked for as this one shows";
    g.advance(2.1);
    EXPECT_FALSE(g.get("gameManager.loseMenu")["active"]);
    EXPECT_FALSE(offerShown(g));
    EXPECT_TRUE(g.get("gameManager.ball")["active"]);
    ASSERT_TRUE(click(g, "AdOverlay.Close"));
    g.frames(3);

    // Lost once more: the offer again; declining hides it and shows no ad.
    loseRound(g, false);
    ASSERT_TRUE(offerShown(g));
    g.advance(1.0);
    ASSERT_TRUE(click(g, "Rewardedinterstitial.NoThanksButton"));
    g.frames(1);
    EXPECT_FALSE(offerShown(g));
    g.advance(5.0);
    EXPECT_FALSE(overlayUp(g));
    EXPECT_TRUE(g.get("gameManager.loseMenu")["active"]);

    // The consent answer: "0" when never given, "-1" once the ad settings were reopened.
    g.send({{"cmd", "setpref"}, {"key", "npa"}, {"int", -1}});
    click(g, "gameManager.relpay");
    g.frames(5);
    auto videos = requests(dir.str(), "rewarded");
    auto interstitials = requests(dir.str(), "rewardedInterstitial");
    ASSERT_GE(videos.size(), 4u);
    EXPECT_EQ(videos.front().extras, (Extras{{"npa", "0"}}));
    EXPECT_EQ(videos.back().extras, (Extras{{"npa", "-1"}}));
    EXPECT_EQ(interstitials.front().extras, (Extras{{"npa", "0"}}));
    EXPECT_EQ(interstitials.back().extras, (Extras{{"npa", "-1"}}));
    EXPECT_EQ(videos.back().unitId, "quillomar-rewarded");
    EXPECT_EQ(interstitials.back().unitId, "quillomar-rewarded-interstitial");
    EXPECT_EQ(g.quit(), 0);
}

TEST(RoundAdsDriven, AnOfferAdLeftEarlyRevivesNothing) {
    quillo_test::TempDir dir("offer-early");
    GameProcess g(argsIn(dir.str()));
    g.advance(1.2);
    g.send({{"cmd", "load"}, {"scene", "main"}});
    g.frames(2);
    // The video revive is already used in this visit.
    g.send({{"cmd", "setpref"}, {"key", "ReviveButton"}, {"int", 1}});
    loseRound(g, false);
    ASSERT_TRUE(offerShown(g));
    size_t offers = requests(dir.str(), "rewardedInterstitial").size();
    g.advance(5.0);
    ASSERT_TRUE(overlayUp(g));
    g.advance(0.5);
    ASSERT_FALSE(g.fields("AdOverlay")["rewarded"]);
    g.send({{"cmd", "key"}, {"key", "back"}});
    g.frames(2);
    EXPECT_FALSE(overlayUp(g));
    EXPECT_FALSE(offerShown(g));
    EXPECT_TRUE(g.get("gameManager.loseMenu")["active"]) << "no revive";
    EXPECT_TRUE(g.get("LoseOffer.compact")) << "the card closes up where the offer was";
    EXPECT_FALSE(g.get("gameManager.ball")["active"]);
    EXPECT_EQ(requests(dir.str(), "rewardedInterstitial").size(), offers + 1)
        << "the next ad was asked for as this one showed";
    bool dismissed = false;
    Json lines = g.send({{"cmd", "log"}})["lines"];
    for (auto& l : lines)
        dismissed =
            dismissed || l["text"] == "Rewarded interstitial ad has dismissed presentation.";
    EXPECT_TRUE(dismissed) << lines.dump();
    auto events = store(dir.str())->adEvents(100);
    int rewards = 0;
    for (auto& e : events) rewards += e.kind == "reward";
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(g.quit(), 0);
}

// The tap on a rewarded video's CLOSE button is the overlay's: the ball it revived stays held
// where it was put back, and only the next tap on the playfield kicks it.
TEST(RoundAdsDriven, ClosingTheVideoWithItsButtonLeavesTheRevivedBallWaiting) {
    quillo_test::TempDir dir("close-tap");
    GameProcess g(argsIn(dir.str()));
    g.advance(1.2);
    loseRound(g, true);
    ASSERT_TRUE(click(g, "ads.ShowRewardedVideo"));
    g.frames(2);
    ASSERT_TRUE(overlayUp(g));
    g.advance(2.1);
    ASSERT_FALSE(g.get("gameManager.loseMenu")["active"]) << "revived";
    auto ball = [&] { return g.send({{"cmd", "move"}, {"object", "ball"}})["position"]; };
    Json revivedAt = ball();
    // The close button sits at the right of the ad's top bar (615, 60 of 720 × 1280).
    g.send({{"cmd", "tap"}, {"x", 615.0 / 720}, {"y", 60.0 / 1280}});
    g.frames(2);
    EXPECT_FALSE(overlayUp(g)) << "the tap closed the video";
    g.advance(1.0);
    EXPECT_EQ(ball(), revivedAt) << "the ball still waits for its tap";
    EXPECT_TRUE(g.get("TapHint.hint")["active"]) << "and the player is told to tap";
    g.send({{"cmd", "tap"}});
    g.advance(0.3);
    EXPECT_NE(ball(), revivedAt);
    EXPECT_FALSE(g.get("TapHint.hint")["active"]);
    EXPECT_EQ(g.quit(), 0);
}
