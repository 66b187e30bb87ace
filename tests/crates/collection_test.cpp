// The card collection in the home scene against the real backend: tiles, badges and totals from
// the player's record, the paths for signed-out and offline players, counts that must be this
// showing's own, and the player id copied to SDL's clipboard.
#include <SDL.h>
#include <gmock/gmock.h>

#include "crates/CrateScreensFixture.h"

using namespace cratescreens;
using quillo::crates::kCardIds;

namespace {

class CardCollection : public HomeTest {
  protected:
    // Opens the view from the home menu and runs it until its loading overlay is gone.
    int openAndLoad() {
        collection().OpenCollection();
        settle();  // the probe it started, as after a frame
        EXPECT_TRUE(shown(collection().Loading));
        return framesUntil([&] { return !shown(collection().Loading); });
    }
    struct Card {
        bool tile, badge;
        std::string count;
    };
    Card card(size_t i) {
        Collections& c = collection();
        return {shown(c.tile(i)), shown(c.badge(i)), text(c.count(i))};
    }
    int tilesShown() {
        int n = 0;
        for (size_t i = 0; i < kCardIds.size(); ++i) n += card(i).tile;
        return n;
    }
};

// Counters 3 and 1 for the first two cards (one as a number, one as the text a crate opening
// writes) and 12 tickets.
TEST_F(CardCollection, ShowsOwnedCardsWithBadgesAndTotals) {
    Player p = signedIn({{"Name", "Ada"}, {"ticket", 12}, {"crateOne", 3}, {"crateTwo", "1"}});
    int frames = openAndLoad();
    // The probe's request lands a frame later, then 1 s for the read, 0.5 s in the display and
    // 0.5 s after it.
    EXPECT_EQ(frames, 1 + framesOf(1) + framesOf(0.5) + framesOf(0.5));
    Collections& c = collection();
    EXPECT_TRUE(shown(c.Collectionss));
    EXPECT_FALSE(shown(c.GameCardss));
    EXPECT_FALSE(shown(c.Nointernet));
    Card one = card(0), two = card(1);
    EXPECT_TRUE(one.tile);
    EXPECT_TRUE(one.badge);
    EXPECT_EQ(one.count, "3");
    EXPECT_TRUE(two.tile);
    EXPECT_FALSE(two.badge);
    EXPECT_EQ(tilesShown(), 2);
    EXPECT_EQ(text(c.TotalCards), "4");
    EXPECT_EQ(text(c.TotalTicket), "12");
    EXPECT_EQ(c.TotalCardsValue, 4);
    EXPECT_EQ(c.crateOneScoreResultValue, 3);
    EXPECT_EQ(text(c.PlayerId), p.uid);
    EXPECT_THAT(dbRequests(), testing::ElementsAre("GET OyunVerileri/" + p.uid));

    // Back to the home menu.
    press("Collections.CloseCollection");
    EXPECT_FALSE(shown(c.Collectionss));
    EXPECT_TRUE(c.Home->activeSelf());
}

// The display reads the labels back: one holding no number counts as 0.
TEST_F(CardCollection, ALabelHoldingNoNumberCountsZero) {
    signedIn({{"ticket", 1}, {"crateFive", 2}, {"crateSix", 1}});
    openAndLoad();
    Collections& c = collection();
    ASSERT_TRUE(card(4).tile);
    c.crateFiveScoreResult->text = "two";
    c.crateSixScoreResult->text = "";
    c.crateSevenScoreResult->text = " 4";
    c.startRoutine(c.CardsCheckCounts());
    steps(framesOf(0.5) + 1);
    EXPECT_FALSE(card(4).tile);
    EXPECT_FALSE(card(5).tile);
    EXPECT_TRUE(card(6).tile);
    EXPECT_EQ(card(6).count, "4");
    EXPECT_EQ(c.crateFiveScoreResultValue, 0);
    EXPECT_EQ(text(c.TotalCards), "4");
}

// Signed out, the view gives way to its sign-in notice; offline, to the no-internet notice
// over the home menu. Neither asks the database.
TEST_F(CardCollection, SignedOutAndOfflinePlayersSeeTheirNotices) {
    for (bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "signed out");
        fresh();
        if (offline) {
            signedIn({{"ticket", 5}, {"crateOne", 2}});
            online(false);
        }
        openAndLoad();
        Collections& c = collection();
        steps(framesOf(1));
        EXPECT_FALSE(shown(c.Collectionss));
        EXPECT_FALSE(shown(c.Loading));
        EXPECT_EQ(shown(c.GameCardss), !offline);
        EXPECT_EQ(shown(c.Nointernet), offline);
        EXPECT_EQ(c.Home->activeSelf(), offline);
        EXPECT_EQ(tilesShown(), 0);
        EXPECT_THAT(dbRequests(), testing::IsEmpty());
        press("Collections.CloseCollection");
        EXPECT_FALSE(shown(c.GameCardss));
        EXPECT_FALSE(shown(c.Nointernet));
        EXPECT_TRUE(c.Home->activeSelf());
    }
}

// A showing whose read fails shows nothing of the showing before: no tiles, no totals, and the
// failure in the log.
TEST_F(CardCollection, CountsShownAreThisShowingsOwn) {
    signedIn({{"ticket", 8}, {"crateOne", 2}, {"crateNine", 1}});
    openAndLoad();
    ASSERT_EQ(tilesShown(), 2);
    ASSERT_EQ(text(collection().TotalCards), "3");
    press("Collections.CloseCollection");

    proxy_->intercept([](const RecordingProxy::Seen& s, httplib::Response& res) {
        if (s.path.rfind("/v1/db/", 0) != 0) return false;
        res.status = 500;
        res.set_content(R"({"error":{"code":"INTERNAL","message":"down"}})", "application/json");
        return true;
    });
    qe::Log::clear();
    openAndLoad();
    Collections& c = collection();
    EXPECT_TRUE(shown(c.Collectionss));
    EXPECT_EQ(tilesShown(), 0);
    EXPECT_EQ(text(c.TotalCards), "");
    EXPECT_EQ(text(c.TotalTicket), "");
    bool logged = false;
    for (auto& l : qe::Log::take())
        logged |= l.level == qe::LogLevel::Error && l.text == "Database Hata";
    EXPECT_TRUE(logged);
}

// The copy button puts the player's id on the system clipboard, read back through SDL, and the
// confirmation shows from 0.1 s to 2.1 s after the press.
TEST_F(CardCollection, CopyPutsThePlayerIdOnTheClipboard) {
    Player p = signedIn({{"ticket", 1}});
    openAndLoad();
    ASSERT_EQ(text(collection().PlayerId), p.uid);
    auto* copy = collection().object().getComponentInChildren<quillo::crates::CopyPaste>(true);
    ASSERT_NE(copy, nullptr);
    press("CopyPaste.CopyToClipboard");
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << SDL_GetError();
    char* clip = SDL_GetClipboardText();
    EXPECT_EQ(std::string(clip ? clip : ""), p.uid);
    SDL_free(clip);
    EXPECT_FALSE(shown(copy->Copyded));
    steps(framesOf(0.1));
    EXPECT_TRUE(shown(copy->Copyded));
    steps(framesOf(2) - 1);
    EXPECT_TRUE(shown(copy->Copyded));
    step();
    EXPECT_FALSE(shown(copy->Copyded));
}

}  // namespace
