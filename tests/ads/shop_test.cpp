// The shop's owned list and counters on a scene of its own: skins of the test's choosing, no
// ads. What a player never reaches through the buttons (a stored list that is short or
// corrupt, a build with more skins, a late reward) is driven through the operations here.
#include <gtest/gtest.h>

#include "ads/Rewardedinterstitial.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widget.h"
#include "frontend/BallShop.h"
#include "kernel/PrefKeys.h"
#include "platform/prefs/Prefs.h"
#include "round/BallManager.h"

using namespace qe;
using quillo::frontend::shop;

namespace {

// With the defaults, {300} is a skin sold for 300 credits, while {0, true, 5} is one unlocked by
// five videos.
struct SkinData {
    int price = 0;
    bool ads = false;
    int numberAds = 5;
};

class ShopTest : public quillo_test::ProcessFixture {
  protected:
    // A shop scene over these skins, started.
    shop& open(std::vector<SkinData> skins, bool addBall = true) {
        SceneManager::registerScene("shop" + std::to_string(++scenes_), [=](Scene& s) {
            Object& holder = s.create("shop");
            for (size_t i = 0; i < skins.size(); ++i) {
                auto& b = s.create("skin" + std::to_string(i), &holder)
                              .addComponent<quillo::round::ball>();
                b.number = int(i);
                b.price = skins[i].price;
                b.ads = skins[i].ads;
                b.numberAds = skins[i].numberAds;
            }
            auto& sh = holder.addComponent<shop>();
            sh.addBall = addBall;
            auto text = [&](const char* n) {
                return Ref<Label>(&s.create(n).addComponent<Label>());
            };
            sh.price = text("price");
            sh.credit = text("credit");
            sh.adst = text("adst");
            sh.ShortText = text("ShortText");
            sh.ShortNotice = ObjRef(s.create("ShortNotice"));
            for (auto [n, into] : {std::pair{"nextb", &sh.nextb},
                                   {"prevs", &sh.prevs},
                                   {"buy", &sh.buy},
                                   {"play", &sh.play},
                                   {"watchb", &sh.watchb}})
                *into = ObjRef(s.create(n));
        });
        engine.enter(SceneManager::sceneCount() - 1);
        engine.frame();
        return *SceneManager::active().findComponent<shop>();
    }
    static std::vector<int32_t> stored() { return PrefsArray::get("own"); }
    static bool active(const ObjRef& o) { return o && o->activeSelf(); }

    Engine engine;
    int scenes_ = 0;
};

// By index: 0 is owned from the start, 1, 2 and 4 cost 150, 300 and 500 credits, and 3 and 5 take
// five videos and one video.
const std::vector<SkinData> kSix = {{0}, {150}, {300}, {0, true, 5}, {500}, {0, true, 1}};

TEST_F(ShopTest, TheOwnedListStartsWithTheFirstSkinAndGrowsWithTheGame) {
    open(kSix);
    EXPECT_EQ(stored(), (std::vector<int32_t>{1, 0, 0, 0, 0, 0}));
    // Pins the stored text itself, since a changed encoding could still pass the decoded
    // comparison above while no longer reading lists saved earlier.
    EXPECT_EQ(Prefs::getString("own"), "AQEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==");
    EXPECT_EQ(Prefs::getInt("init"), 1);

    PrefsArray::set("own", {1, 1, 0, 1, 0, 0});
    auto eight = kSix;
    eight.push_back({800});
    eight.push_back({0, true, 2});
    open(eight);
    // The six old flags keep their places and the two new skins are appended as 0, so a larger
    // game neither loses nor grants ownership.
    EXPECT_EQ(stored(), (std::vector<int32_t>{1, 1, 0, 1, 0, 0, 0, 0}));

    open({{0}, {10}});  // a list longer than the skins loses its tail
    EXPECT_EQ(stored(), (std::vector<int32_t>{1, 1}));
}

TEST_F(ShopTest, AShortOrCorruptListNeverCrashesAndNeverGrantsASkin) {
    struct Case {
        const char* name;
        std::function<void()> store;
        bool addBall;
    } cases[] = {
        {"corrupt, rebuilt", [] { Prefs::setString("own", "AQEAAA"); }, true},
        {"wrong tag, rebuilt", [] { Prefs::setString("own", "AgEAAAA="); }, true},
        {"short, not resized", [] { PrefsArray::set("own", {1}); }, false},
        {"absent, not resized", [] { Prefs::deleteKey("own"); }, false},
        {"not 0 or 1",
         [] {
             // Only an exact 1 counts as owned; 7, -1 and 2 must all read as not owned.
             PrefsArray::set("own", {1, 7, -1, 2, 0, 0});
         },
         false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before opening, as an earlier start would have left it, so the shop meets the
        // damaged list as a returning player's and not as a first start.
        Prefs::setInt("init", 1);
        c.store();
        shop& sh = open(kSix, c.addBall);
        // Skin 0 is skipped because it may rightly be owned. One next() per pass keeps the
        // displayed skin equal to i.
        for (int i = 1; i < 6; ++i) {
            EXPECT_FALSE(sh.isOwned(i)) << i;
            sh.next();
            EXPECT_NE(sh.price->text, "owned") << i;
            EXPECT_FALSE(active(sh.play)) << i;
        }
        // Numbers outside the skins are answered with false and must not index the list.
        EXPECT_FALSE(sh.isOwned(-1));
        EXPECT_FALSE(sh.isOwned(99));
    }
    // Buying with a short list records the skin instead of writing past the list's end.
    Prefs::setInt("init", 1);
    // Two steps lead to skin 2, priced 300, so 1000 credits become 700. The one-entry list grows
    // to three, and the skipped skin 1 is filled in as 0.
    PrefsArray::set("own", {1});
    Prefs::setInt("credit", 1000);
    shop& sh = open(kSix, false);
    sh.next();
    sh.next();
    sh.buying();
    EXPECT_EQ(stored(), (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(Prefs::getInt("credit"), 700);
}

TEST_F(ShopTest, ArrowsStopAtTheEnds) {
    shop& sh = open(kSix);
    EXPECT_FALSE(active(sh.prevs));
    sh.prev();
    EXPECT_EQ(sh.currentNumber(), 0);
    for (int i = 0; i < 5; ++i) sh.next();
    EXPECT_EQ(sh.currentNumber(), 5);
    EXPECT_FALSE(active(sh.nextb));
    sh.next();
    EXPECT_EQ(sh.currentNumber(), 5);
    // A refused step must leave the last skin visible, not hide it on the way to one that does not
    // exist.
    EXPECT_TRUE(sh.current->activeSelf());
    sh.prev();
    EXPECT_TRUE(active(sh.nextb));
    EXPECT_EQ(sh.currentNumber(), 4);
}

TEST_F(ShopTest, VideoCountsUnlockOnceAndResumeWhereTheyStood) {
    shop& sh = open(kSix);
    for (int i = 0; i < 5; ++i) sh.next();  // a skin of one video
    EXPECT_EQ(sh.adst->text, "X 1");
    // The reward goes to the skin on display. Its count drops from 1 to 0, which unlocks it and
    // also selects it as the ball.
    sh.watch();
    EXPECT_TRUE(sh.isOwned(5));
    EXPECT_EQ(Prefs::getInt("ball"), 5);
    EXPECT_EQ(sh.price->text, "owned");
    EXPECT_FALSE(active(sh.watchb));
    // A late second reward for it changes nothing.
    sh.watch();
    // The fallback of -9 tells a stored 0 from a missing key, and also shows that the second
    // reward did not take the count to -1.
    EXPECT_EQ(Prefs::getInt("watch5", -9), 0);
    EXPECT_EQ(stored(), (std::vector<int32_t>{1, 0, 0, 0, 0, 1}));

    // A count part-way: paging to it shows what is left; the next reward takes one off.
    Prefs::setInt("watch3", 3);
    // Paging to skin 3 must show the stored 3, not the 5 the skin itself asks for.
    shop& again = open(kSix);
    for (int i = 0; i < 3; ++i) again.next();
    EXPECT_EQ(again.adst->text, "X 3");
    again.watch();
    EXPECT_EQ(Prefs::getInt("watch3"), 2);
    EXPECT_EQ(again.adst->text, "X 2");
    // A reward for a skin no longer on display counts for that skin, and says nothing here.
    again.next();
    // Skin 4 is on display, so the count of skin 3 falls from 2 to 1 while the price stays at 500.
    again.watchFor(3);
    EXPECT_EQ(Prefs::getInt("watch3"), 1);
    EXPECT_EQ(again.price->text, "500");
}

TEST_F(ShopTest, BuyingTakesExactlyThePrice) {
    struct Case {
        int credit;
        bool bought;
        int after;
    } cases[] = {{150, true, 0}, {149, false, 149}, {1000, true, 850}};
    for (auto& c : cases) {
        Prefs::deleteAll();
        Prefs::setInt("credit", c.credit);
        shop& sh = open(kSix);
        sh.next();
        Log::clear();
        sh.buying();
        EXPECT_EQ(sh.isOwned(1), c.bought) << c.credit;
        EXPECT_EQ(Prefs::getInt("credit"), c.after) << c.credit;
        EXPECT_EQ(sh.credit->text, std::to_string(c.after)) << c.credit;
        bool logged = false;
        for (auto& l : Log::take()) logged = logged || l.text == "not enogh money";
        EXPECT_EQ(logged, !c.bought) << c.credit;
        // The player sees it too: how many credits are missing.
        EXPECT_EQ(sh.ShortNotice->activeSelf(), !c.bought) << c.credit;
        if (!c.bought) {
            EXPECT_EQ(sh.ShortText->text, "Not enough credits: 1 more needed.");
        }
    }
}

// The short-credits notice stays a while, longer after each press, and goes with its skin.
TEST_F(ShopTest, TheShortCreditsNoticeStaysAWhileAndGoesWithItsSkin) {
    Prefs::setInt("credit", 100);
    shop& sh = open(kSix);
    sh.next();
    sh.buying();
    engine.advance(2.0);
    ASSERT_TRUE(sh.ShortNotice->activeSelf());
    sh.buying();  // again: the notice's time starts over
    engine.advance(2.0);
    EXPECT_TRUE(sh.ShortNotice->activeSelf());
    engine.advance(0.6);
    EXPECT_FALSE(sh.ShortNotice->activeSelf());
    sh.buying();
    sh.next();
    EXPECT_FALSE(sh.ShortNotice->activeSelf()) << "it was about the skin before";
}

// The offer's countdown runs while its panel is shown and starts again when shown again.
TEST_F(ShopTest, TheOfferCountdownRestartsWhenShownAgain) {
    using quillo::ads::Rewardedinterstitial;
    SceneManager::registerScene("offer", [](Scene& s) {
        Object& panel = s.create("showRewardPanel");
        auto& r = panel.addComponent<Rewardedinterstitial>();
        // The component sits on the very panel it controls, so hiding the panel also makes the
        // component's own object inactive. The timer label is a separate object and stays readable
        // meanwhile.
        r.showRewardPanel = ObjRef(panel);
        r.timerChanceText = Ref<Label>(&s.create("timer").addComponent<Label>());
    });
    engine.enter(SceneManager::sceneCount() - 1);
    engine.frame();
    auto* r = SceneManager::active().findComponent<Rewardedinterstitial>();
    Object* panel = SceneManager::active().findByPath("showRewardPanel");
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->activeSelf()) << "hidden at start-up";
    auto timer = [&] { return SceneManager::active().find("timer")->getComponent<Label>()->text; };
    panel->setActive(true);
    EXPECT_EQ(timer(), "4");
    // The count falls by one a second, from 4 to 2 here. The second spent hidden takes nothing
    // off, and showing the panel again starts from 4 instead of resuming at 2.
    engine.advance(2.0);
    EXPECT_EQ(timer(), "2");
    panel->setActive(false);
    engine.advance(1.0);
    EXPECT_EQ(timer(), "2") << "stopped while hidden";
    panel->setActive(true);
    EXPECT_EQ(timer(), "4");
    engine.advance(1.0);
    EXPECT_EQ(timer(), "3");
    (void)r;
}

}  // namespace
