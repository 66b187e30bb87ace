// The crate screen in the home scene against the real backend: the timed attempt, the payment,
// the reel and the reveal, and the faults an opening must not have (paying twice, spending or
// counting from reads that are not this attempt's).
#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "crates/CrateScreensFixture.h"
#include "engine/anim/Animator.h"
#include "platform/l10n/L10n.h"

using namespace cratescreens;
using quillo::crates::kCardIds;

namespace {

// Holds requests on the proxy's thread until the test opens it: an answer that comes late in
// game time whatever the machine's speed. Opens itself when it goes, so nothing stays stuck.
class Gate {
  public:
    ~Gate() { open(); }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class CrateOpening : public HomeTest {
  protected:
    static Json record(int ticket, int counters = 0) {
        Json r = {{"eposta", "ada@example.org"}, {"Name", "Ada"}, {"ticket", ticket}};
        for (const char* id : kCardIds) r[id] = counters;
        return r;
    }
    // The crate screen opened from the home menu.
    void openScreen() {
        crateScreen().Open();
        step();
        ASSERT_TRUE(shown(opener().UIChoose));
    }
    bool reelOpen() { return opener().anim && opener().anim->getBool("open"); }
    // The pictures on the reel, slot by slot.
    std::vector<std::string> reel() {
        std::vector<std::string> out;
        for (auto& slot : opener().images) out.push_back(slot->getComponent<qe::Image>()->texture);
        return out;
    }
    // Frames until `done` holds; the frame that makes it hold is not settled, so a request made
    // in it is still on its way.
    template <class P>
    int framesUntilUnsettled(P done) {
        int n = 0;
        while (n < 3000) {
            engine.frame();
            ++n;
            if (done()) break;
            settle();
        }
        return n;
    }
    // The card counters the reveal read, and those it wrote.
    int readCounters() {
        const CrateOpenerManager& o = opener();
        return o.crateOneScore + o.crateTwoScore + o.crateThreeScore + o.crateFourScore +
               o.crateFiveScore + o.crateSixScore + o.crateSevenScore + o.crateEightScore +
               o.crateNineScore + o.crateTenScore + o.crateElevenScore + o.crateTwelveScore;
    }
    int writtenCounters() {
        const CrateOpenerManager& o = opener();
        return o.crateOneScoreResult + o.crateTwoScoreResult + o.crateThreeScoreResult +
               o.crateFourScoreResult + o.crateFiveScoreResult + o.crateSixScoreResult +
               o.crateSevenScoreResult + o.crateEightScoreResult + o.crateNineScoreResult +
               o.crateTenScoreResult + o.crateElevenScoreResult + o.crateTwelveScoreResult;
    }
    // Runs an opening from the press to the end of its reveal.
    void openAndFinish(const std::string& op) {
        press("CrateOpenerManager." + op);
        framesUntil([&] { return !opener().busy(); });
    }
};

// One opening of "Crate One", frame by frame from the press: the probe's answer is read at 2 s,
// the balance tested and paid at 3 s, the reel filled and spinning at 3.5 s, the animation
// parameter back at 5.5 s, and the won panel and the counter write at 7 s.
TEST_F(CrateOpening, CrateOneKeepsItsTimelineToTheFrame) {
    Player p = signedIn(record(5, 7));
    openScreen();
    press("CrateOpenerManager.OpenCrate1");
    EXPECT_TRUE(shown(opener().Loading));

    int at = 0;
    auto until = [&](auto done) {
        at += framesUntil(done);
        return at;
    };
    EXPECT_EQ(until([&] { return !dbRequests().empty(); }), framesOf(2));
    EXPECT_THAT(dbRequests(), testing::ElementsAre("GET OyunVerileri/" + p.uid));
    EXPECT_TRUE(shown(opener().Loading));

    EXPECT_EQ(until([&] { return dbRequests().size() > 1; }), framesOf(3));
    EXPECT_EQ(dbRequests().back(), "PUT OyunVerileri/" + p.uid + "/ticket \"4\"");
    EXPECT_FALSE(shown(opener().Loading));
    EXPECT_EQ(opener().ticketmain, 5);
    EXPECT_EQ(opener().ticketResult, 4);
    EXPECT_FALSE(reelOpen());

    EXPECT_EQ(until([&] { return reelOpen(); }), framesOf(3.5));
    EXPECT_TRUE(shown(opener().UIOpen));
    EXPECT_FALSE(shown(opener().UIChoose));
    EXPECT_EQ(dbRequests().back(), "GET OyunVerileri/" + p.uid);  // the reveal's counters
    // Every slot shows a card; the won one's is on the won panel too.
    std::vector<std::string> slots = reel();
    EXPECT_EQ(slots.size(), opener().images.size());
    EXPECT_THAT(slots, testing::Each(testing::StartsWith("crate")));
    const std::string won = opener().wonItem;
    EXPECT_EQ(slots[size_t(opener().wonIndex)], won);
    EXPECT_EQ(opener().spriteOnWon->texture, won);

    EXPECT_EQ(until([&] { return !reelOpen(); }), framesOf(5.5));
    EXPECT_TRUE(shown(opener().UIOpen));
    EXPECT_FALSE(shown(opener().UIWon));

    const size_t before = dbRequests().size();
    EXPECT_EQ(until([&] { return shown(opener().UIWon); }), framesOf(7));
    EXPECT_FALSE(shown(opener().UIOpen));
    ASSERT_EQ(dbRequests().size(), before + 1);
    EXPECT_EQ(dbRequests().back(), "PUT OyunVerileri/" + p.uid + "/" + won + " \"8\"");
    step();
    EXPECT_FALSE(opener().busy());

    Json stored = node("OyunVerileri/" + p.uid, p.token);
    EXPECT_EQ(stored["ticket"], "4");
    EXPECT_EQ(stored[won], "8");

    press("CrateOpenerManager.takeIt");
    EXPECT_TRUE(shown(opener().UIChoose));
    EXPECT_FALSE(shown(opener().UIWon));

    // The log has the counters the reveal read, and nothing else of the record: not the
    // player's name, nor the e-mail.
    bool counters = false;
    for (auto& l : qe::Log::all()) {
        counters = counters || l.text.find("card counters read: crateOne 7 ") == 0;
        EXPECT_EQ(l.text.find("Ada"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("ada@example.org"), std::string::npos) << l.text;
    }
    EXPECT_TRUE(counters);
}

// "Crate Three" waits a second longer for the balance, and everything after it moves along.
TEST_F(CrateOpening, CrateThreeWaitsASecondLongerForTheBalance) {
    Player p = signedIn(record(3));
    openScreen();
    press("CrateOpenerManager.OpenCrate3");
    EXPECT_EQ(framesUntil([&] { return dbRequests().size() > 1; }), framesOf(4));
    EXPECT_EQ(dbRequests().back(), "PUT OyunVerileri/" + p.uid + "/ticket \"0\"");
    EXPECT_EQ(framesUntil([&] { return shown(opener().UIWon); }), framesOf(8) - framesOf(4));
}

struct Outcome {
    const char* name;
    const char* op;
    int ticket, counters;
    bool opens;           // the reel comes; otherwise NoTicket shows
    const char* balance;  // stored afterwards ("" = as it was)
    const char* counter;  // stored for the won card afterwards ("" = as it was)
};

TEST_F(CrateOpening, PaysFromTheBalanceAndCountsUpToFifty) {
    const Outcome cases[] = {
        {"balance equal to the cost opens", "OpenCrate1", 1, 0, true, "0", "1"},
        {"crate two costs two", "OpenCrate2", 2, 0, true, "0", "1"},
        {"balance 2 is too little for crate three", "OpenCrate3", 2, 0, false, "", ""},
        {"nothing to spend", "OpenCrate1", 0, 0, false, "", ""},
        {"counter 49 becomes 50", "OpenCrate1", 9, 49, true, "8", "50"},
        {"counter 50 stays", "OpenCrate2", 9, 50, true, "7", ""},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Player p = signedIn(record(c.ticket, c.counters));
        openScreen();
        openAndFinish(c.op);
        std::vector<std::string> writes = dbWrites();
        Json stored = node("OyunVerileri/" + p.uid, p.token);
        EXPECT_EQ(shown(opener().UIWon), c.opens);
        EXPECT_EQ(shown(opener().NoTicket), !c.opens);
        EXPECT_FALSE(shown(opener().NoInternet));
        if (*c.balance)
            EXPECT_EQ(stored["ticket"], c.balance);
        else
            EXPECT_EQ(stored["ticket"], c.ticket);
        if (!c.opens) {
            EXPECT_THAT(writes, testing::IsEmpty());
            continue;
        }
        const std::string won = opener().wonItem;
        if (*c.counter)
            EXPECT_EQ(stored[won], c.counter);
        else
            EXPECT_EQ(stored[won], c.counters);
        EXPECT_EQ(writes.size(), *c.counter ? 2u : 1u);
    }
}

// Offline, or signed out: the notice shows once the probe's wait is over, and the database is
// never asked. It tells the offline player about the network, the signed-out one to sign in.
TEST_F(CrateOpening, OfflineOrSignedOutShowsNoInternetAfterTwoSeconds) {
    for (bool signedInPlayer : {true, false}) {
        SCOPED_TRACE(signedInPlayer ? "offline" : "signed out");
        fresh();
        if (signedInPlayer) {
            signedIn(record(5));
            online(false);
        }
        openScreen();
        press("CrateOpenerManager.OpenCrate1");
        steps(framesOf(2) - 1);
        EXPECT_TRUE(shown(opener().Loading));
        EXPECT_FALSE(shown(opener().NoInternet));
        step();
        EXPECT_TRUE(shown(opener().NoInternet));
        EXPECT_FALSE(shown(opener().Loading));
        EXPECT_EQ(opener().NoInternetHeading->text,
                  qe::L10n::text(signedInPlayer ? "Networkconnectionfailed" : "Logintoopencrates"));
        EXPECT_EQ(opener().NoInternetBody->text,
                  qe::L10n::text(signedInPlayer ? "Pleasecheckyourcellularorconnectionandretry"
                                                : "Logintoopencratesbody"));
        steps(framesOf(6));
        EXPECT_THAT(dbRequests(), testing::IsEmpty());
        EXPECT_FALSE(opener().busy());
        // The notice's own button closes it; the choice is still there.
        press("CrateScreen.CloseNotice");
        EXPECT_FALSE(shown(opener().NoInternet));
        EXPECT_TRUE(shown(opener().UIChoose));
    }
}

// Presses while an opening runs change nothing: one payment, one reel, one counter.
TEST_F(CrateOpening, PressesDuringAnOpeningAreIgnored) {
    Player p = signedIn(record(5));
    openScreen();
    press("CrateOpenerManager.OpenCrate1");
    steps(30);
    opener().OpenCrate1();
    opener().OpenCrate3();
    steps(framesOf(4));  // the reel spins
    std::vector<std::string> firstReel = reel();
    opener().OpenCrate2();
    framesUntil([&] { return !opener().busy(); });
    steps(framesOf(5));
    EXPECT_EQ(reel(), firstReel);
    std::vector<std::string> writes = dbWrites();
    EXPECT_THAT(writes, testing::ElementsAre(
                            "PUT OyunVerileri/" + p.uid + "/ticket \"4\"",
                            "PUT OyunVerileri/" + p.uid + "/" + opener().wonItem + " \"1\""));
    EXPECT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), "4");
}

// The balance must come from this attempt's read: after an opening that paid from 5, a read
// that fails, or that answers only after the wait, spends nothing and ends as too few tickets.
TEST_F(CrateOpening, AFailedOrLateBalanceReadSpendsNothing) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "failed");
        fresh();
        Player p = signedIn(record(5));
        openScreen();
        openAndFinish("OpenCrate1");
        press("CrateOpenerManager.takeIt");
        ASSERT_EQ(opener().ticketmain, 5);
        proxy_->clear();
        Gate gate;
        proxy_->intercept([late, &gate](const RecordingProxy::Seen& s, httplib::Response& res) {
            if (s.method != "GET" || s.path.rfind("/v1/db/", 0) != 0) return false;
            if (late) {
                gate.wait();
                return false;
            }
            res.status = 500;
            res.set_content(R"({"error":{"code":"INTERNAL","message":"down"}})",
                            "application/json");
            return true;
        });
        press("CrateOpenerManager.OpenCrate1");
        // The read starts in the frame at 2 s; when late, nothing waits for it from then on.
        steps(framesOf(2) - 1);
        engine.frame();
        for (int i = 0; i < framesOf(1) + 1; ++i) {
            if (late)
                engine.frame();
            else
                step();
        }
        EXPECT_TRUE(shown(opener().NoTicket));
        gate.open();
        settle();
        steps(framesOf(5));
        EXPECT_EQ(opener().ticketmain, 0);  // neither the last attempt's nor the late answer
        EXPECT_THAT(dbRequests(), testing::ElementsAre("GET OyunVerileri/" + p.uid));
        EXPECT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), "4");
        EXPECT_FALSE(shown(opener().UIOpen));
    }
}

// A card counter is only raised from this reveal's own read. When that read fails or has not
// answered by its bound, the counter stays as stored; the late answer changes nothing later.
TEST_F(CrateOpening, ACounterNotReadInThisRevealIsLeftAlone) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "failed");
        fresh();
        Player p = signedIn(record(5, 10));
        openScreen();
        std::atomic<int> reads = 0;
        Gate gate;
        proxy_->intercept(
            [late, &reads, &gate](const RecordingProxy::Seen& s, httplib::Response& res) {
                if (s.method != "GET" || s.path.rfind("/v1/db/", 0) != 0 || ++reads < 2)
                    return false;
                if (late) {
                    gate.wait();
                    return false;
                }
                res.status = 500;
                res.set_content(R"({"error":{"code":"INTERNAL","message":"down"}})",
                                "application/json");
                return true;
            });
        press("CrateOpenerManager.OpenCrate1");
        framesUntilUnsettled([&] { return reelOpen(); });
        // The bound passes in game time before the late answer comes.
        const int toWonAndBound = framesOf(3.5 + opener().counterReadBound) + 2;
        for (int i = 0; i < toWonAndBound; ++i) {
            if (late)
                engine.frame();
            else
                step();
        }
        EXPECT_TRUE(shown(opener().UIWon));
        EXPECT_FALSE(opener().busy());
        gate.open();
        settle();
        steps(framesOf(2));
        EXPECT_EQ(reads, 2);
        const std::string won = opener().wonItem;
        bool warned = false;
        for (auto& l : qe::Log::take())
            if (l.level == qe::LogLevel::Warning && l.text.find(won) != std::string::npos)
                warned = true;
        EXPECT_TRUE(warned);
        EXPECT_EQ(node("OyunVerileri/" + p.uid + "/" + won, p.token), 10);
        EXPECT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), "4");
        // Neither the failed read nor the late answer put counters into this reveal.
        EXPECT_EQ(readCounters(), 0);
        EXPECT_EQ(writtenCounters(), 0);
    }
}

// A reel of seven slots with the won card in the fourth: seven draws, and only the fourth card
// is counted.
TEST_F(CrateOpening, OnlyTheWonSlotIsCounted) {
    Player p = signedIn(record(5, 0));
    CrateOpenerManager& o = opener();
    o.images.resize(7);
    o.wonIndex = 3;
    openScreen();
    openAndFinish("OpenCrate2");
    std::vector<std::string> slots = reel();
    ASSERT_EQ(slots.size(), 7u);
    std::set<std::string> firstFour(kCardIds.begin(), kCardIds.begin() + 4);
    for (auto& s : slots) EXPECT_TRUE(firstFour.count(s)) << s;
    Json stored = node("OyunVerileri/" + p.uid, p.token);
    int counted = 0;
    for (const char* id : kCardIds)
        if (stored[id] != 0) ++counted;
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(stored[slots[3]], "1");
}

}  // namespace
