// The round's end on the shipped scene with real physics and a loopback backend: which path the
// results take, when the lose panel shows, what reaches the database, the games service and the
// forms, and what the panel's buttons do.
#include <sstream>

#include "engine/physics/RigidBody2D.h"
#include "engine/ui/Widget.h"
#include "platform/l10n/L10n.h"
#include "round/Homebutton.h"
#include "round/PauseMenu.h"
#include "server/Admin.h"
#include "tests/roundend/RoundEndFixture.h"

using namespace roundend;
using quillo::games::PlayGamesPlatform;

namespace {

qe::Button* buttonFor(const std::string& binding) {
    return qe::ui::findButtonByBinding(binding);
}

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on and its
// later checks may fail as a consequence.
void click(const std::string& binding) {
    qe::Button* b = buttonFor(binding);
    ASSERT_NE(b, nullptr) << "no visible button bound to " << binding;
    b->click();
}

}  // namespace

// The lose panel's news is the service's text in the game's language where it has one, the
// plain text where it has none.
TEST_F(RoundEndTest, TheNewsIsInTheGamesLanguageWhereTheServiceHasIt) {
    // English gets no key of its own, only the plain one, so the second language below shows the
    // fallback.
    for (auto [key, value] : {std::pair{"ActivitiesDesc", "Weekend cup"},
                              std::pair{"ActivitiesDesc@tr", "Hafta sonu kupası"}}) {
        std::ostringstream out, err;
        // The admin command writes straight into the store file of the running backend, which has
        // to happen before the fetch below can bring the values over.
        ASSERT_EQ(
            quillo::server::runAdmin({"--store", "sqlite:" + backend_->dir() + "/backend.sqlite",
                                      "config", "set", key, "text", value},
                                     out, err),
            0)
            << err.str();
    }
    auto& config = quillo::backend::RemoteConfig::defaultInstance();
    // Fetching and activating are two steps, each pumped to its end; the game is to read the
    // values only after the second.
    auto fetched = config.fetchAsync(0);
    pumpUntil([&] { return fetched.ready(); });
    auto activated = config.activateAsync();
    pumpUntil([&] { return activated.ready(); });
    for (auto [language, news] :
         {std::pair{"tr", "Hafta sonu kupası"}, std::pair{"en", "Weekend cup"}}) {
        SCOPED_TRACE(language);
        // Set before the round starts, so that the whole round runs in that language. English
        // comes last in the list, which also leaves it in force for the tests that follow.
        qe::L10n::setLanguage(language);
        signedIn(playerRecord(7));
        startRound();
        lose(10);
        framesToPanel();
        EXPECT_EQ(text(gm().ActivitiesDesc), news);
    }
}

// Each path of the results routine: its texts, its database traffic and the panel's timing.
TEST_F(RoundEndTest, EachPathShowsItsResultsOnTime) {
    // Taken from the word table rather than spelled out, so the expectation follows the wording of
    // the language in force.
    const std::string youMustLogin = qe::L10n::text("Youmustlogin");
    // The news text comes from the remote configuration the home menu activated.
    std::ostringstream out, err;
    ASSERT_EQ(quillo::server::runAdmin({"--store", "sqlite:" + backend_->dir() + "/backend.sqlite",
                                        "config", "set", "ActivitiesDesc", "text", "Weekend cup"},
                                       out, err),
              0)
        << err.str();
    // Run anew in each case after `fresh()`, while the probe address still works. The closing
    // check makes sure the news is really there, so that a blank label later can only come from
    // the path under test.
    auto activateNews = [&] {
        auto& config = quillo::backend::RemoteConfig::defaultInstance();
        auto fetched = config.fetchAsync(0);
        pumpUntil([&] { return fetched.ready(); });
        auto activated = config.activateAsync();
        pumpUntil([&] { return activated.ready(); });
        ASSERT_EQ(config.getValue("ActivitiesDesc").asText(), "Weekend cup");
    };
    // The times add up from parts: 5.6 s for every path, 0.2 s more when tickets are awarded and
    // 2.3 s more for a new record, so both together take 5.6 + 0.2 + 2.3 = 8.1 s. One further
    // frame is counted in each case. The rows also fix when a record falls: a holder with 11 loses
    // it to a round of 12, while one with 10 keeps it even against 500, and a missing holder is
    // not replaced by the player.
    struct Case {
        const char* name;
        bool online, signIn;
        Json storedHolder;  // null: no entry
        int score;
        int frames;  // loss to panel
        std::string earnTicket;
        bool noTicket;
        std::string recordOwner, recordValue, countryAndCity;
        std::string ticketValue;
        bool noRecordYet = false;  // the tile says so instead of a blank holder with 0
    } cases[] = {
        {"offline", false, true, holder("Old", 40), 120, framesOf(5.6) + 1, "No internet", false,
         "No internet", "", "", ""},
        {"signed out", true, false, holder("Old", 40), 120, framesOf(5.6) + 1, youMustLogin, false,
         "Old Holder", "40", "Norway Bergen", ""},
        {"signed out, no holder yet", true, false, nullptr, 120, framesOf(5.6) + 1, youMustLogin,
         false, " ", "0", " ", "", true},
        {"below the ticket line", true, true, holder("Old", 200), 30, framesOf(5.6) + 1, "", true,
         "Old Holder", "200", "Norway Bergen", "7"},
        {"ticket award", true, true, holder("Old", 200), 120, framesOf(5.8) + 1, "Tickets won: 3",
         false, "Old Holder", "200", "Norway Bergen", "10"},
        {"new record without tickets", true, true, holder("Old", 40), 41, framesOf(7.9) + 1, "",
         true, "Ada Lovelace", "41", "Türkiye İzmir", "7"},
        {"new record and tickets", true, true, holder("Old", 40), 120, framesOf(8.1) + 1,
         "Tickets won: 3", false, "Ada Lovelace", "120", "Türkiye İzmir", "10"},
        {"a record of 10 stays", true, true, holder("Old", 10), 500, framesOf(5.8) + 1,
         "Tickets won: 25", false, "Old Holder", "10", "Norway Bergen", "32"},
        {"a record of 11 falls", true, true, holder("Old", 11), 12, framesOf(7.9) + 1, "", true,
         "Ada Lovelace", "12", "Türkiye İzmir", "7"},
        {"no holder yet", true, true, nullptr, 500, framesOf(5.8) + 1, "Tickets won: 25", false,
         " ", "0", " ", "32", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activateNews();
        // Every case signs in first, the signed-out one too: the token is needed to store the
        // holder here and to read the database back at the end.
        Player p = signedIn(playerRecord(7));
        putNode("CurrentSuppley/Record", c.storedHolder, p.token);
        // Comes after the holder is stored. The token in `p` stays in use for the test's own reads
        // below.
        if (!c.signIn) quillo::backend::Auth::defaultInstance().signOut();
        // Only the probe is led astray; the backend keeps running, so a database request made in
        // spite of being offline would still reach the proxy and be counted.
        if (!c.online) qe::Settings::set("ProbeUrl", "http://127.0.0.1:1/");
        startRound();
        // Cleared after the round has started, so the traffic of signing in, fetching the news and
        // loading the scene is left out of the counts.
        proxy_->clear();
        lose(c.score);
        EXPECT_FALSE(gm().Loading->activeSelf());
        steps(framesOf(1.0));
        EXPECT_TRUE(gm().Loading->activeSelf()) << "the indicator shows while results gather";

        // `framesToPanel()` counts from now, so the second already spent on the indicator is added
        // to get the time since the loss.
        int frames = framesOf(1.0) + framesToPanel();
        EXPECT_EQ(frames, c.frames);
        EXPECT_FALSE(gm().Loading->activeSelf());
        EXPECT_EQ(text(gm().EarnTicket), c.earnTicket);
        if (!c.noTicket) {
            EXPECT_TRUE(shown(gm().EarnTicket));
        }
        // Compared in both directions: the rule for earning tickets shows exactly in the cases
        // that expect it, and is hidden offline and when signed out although nothing was won there
        // either.
        EXPECT_EQ(shown(gm().NoTicket), c.noTicket);
        EXPECT_EQ(text(gm().RecordOwner), c.recordOwner);
        EXPECT_EQ(text(gm().RecordValue), c.recordValue);
        EXPECT_EQ(text(gm().RecordCountryandCity), c.countryAndCity);
        EXPECT_EQ(text(gm().TicketValue), c.ticketValue);
        // The news was activated in the offline case as well, yet the label stays blank there.
        EXPECT_EQ(text(gm().ActivitiesDesc), c.online ? "Weekend cup" : "");
        EXPECT_EQ(text(gm().scr), "");
        EXPECT_EQ(text(gm().cmb), "");
        EXPECT_TRUE(gm().revivedb->activeSelf());

        // The list is a copy made before the `node()` reads below, so the test's own reads cannot
        // slip into the count.
        auto db = proxy_->seen("/v1/db");
        if (!c.online) {
            EXPECT_TRUE(db.empty()) << db.size() << " database requests";
        }
        if (c.online && !c.signIn) {
            // The record holder is read, once; nothing is written.
            ASSERT_EQ(db.size(), 1u);
            EXPECT_EQ(db[0].method, "GET");
            EXPECT_EQ(db[0].path, "/v1/db/CurrentSuppley/Record");
            EXPECT_EQ(node("CurrentSuppley/Record", p.token), c.storedHolder);
        }
        if (!c.online || !c.signIn) {
            // Nothing else of the round reaches the service but the probes.
            EXPECT_TRUE(proxy_->seen("/v1/forms").empty());
            EXPECT_TRUE(proxy_->seen("/v1/config").empty());
            // Still the number 7 as first stored; an award would have left decimal text.
            EXPECT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), 7);
        }
        if (c.online && c.signIn) {
            Json stored = node("CurrentSuppley/Record", p.token);
            // This is the signed-in test player's name, so the expected owner doubles as the sign
            // that the case sets a new record.
            if (c.recordOwner == "Ada Lovelace") {
                // Each field its own text write, the score as decimal text.
                EXPECT_EQ(stored, Json({{"Name", "Ada"},
                                        {"Surname", "Lovelace"},
                                        {"Country", "Türkiye"},
                                        {"City", "İzmir"},
                                        {"Record", std::to_string(c.score)}}));
            } else if (c.storedHolder.is_null()) {
                // A missing holder is filled in with a blank one. Comparing the dumped text also
                // fixes the order of the fields and that Record is the number 0, where a new
                // record is stored as text.
                EXPECT_EQ(stored.dump(),
                          R"({"Name":"","Surname":"","Country":"","City":"","Record":0})");
            } else {
                EXPECT_EQ(stored, c.storedHolder);
            }
        }
        // The tile changes over in the frame after the panel shows.
        step();
        qe::Object* none = gm().RecordValue->object().parent()->child("NoRecordYet");
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->activeSelf(), c.noRecordYet);
        // The labels are disabled as components while their objects stay, so exactly one of the
        // two is seen: the holder, or the note that there is none.
        EXPECT_EQ(gm().RecordValue->enabled(), !c.noRecordYet);
        EXPECT_EQ(gm().RecordOwner->enabled(), !c.noRecordYet);
    }
}

// The scores stand on both sides of every step of the table, such as 99 for 1 ticket and 100 for
// 3; 4000 shows that the award stays at 50 above the last step.
TEST_F(RoundEndTest, TicketAwardFollowsTheScoreTable) {
    struct Case {
        int score, tickets;
    } cases[] = {{49, 0},   {50, 1},   {99, 1},   {100, 3},   {199, 3},  {200, 10},
                 {499, 10}, {500, 25}, {999, 25}, {1000, 50}, {4000, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE("round of " + std::to_string(c.score));
        fresh();
        Player p = signedIn(playerRecord(7));
        // The holder's 5000 is above every score in the table, so no case sets a record and only
        // the tickets differ.
        setHolder(holder("Old", 5000), p.token);
        startRound();
        lose(c.score);
        framesToPanel();
        // For a round of 200 this reads "17", the 7 from the player record and the 10 won.
        Json ticket = node("OyunVerileri/" + p.uid + "/ticket", p.token);
        if (c.tickets == 0) {
            // Below the first step the balance is not even rewritten: it is still the number it
            // was stored as.
            EXPECT_EQ(ticket, 7);
            EXPECT_TRUE(shown(gm().NoTicket));
            EXPECT_FALSE(shown(gm().EarnTicket));
            EXPECT_EQ(gm().EarnTicketCount, 0);
        } else {
            // Written as the decimal text of the new balance.
            EXPECT_EQ(ticket, std::to_string(7 + c.tickets));
            EXPECT_EQ(gm().EarnTicketCount, c.tickets);
            EXPECT_EQ(gm().TicketValueArttir, 7 + c.tickets);
            EXPECT_EQ(text(gm().TicketValue), std::to_string(7 + c.tickets));
            EXPECT_EQ(text(gm().EarnTicket), "Tickets won: " + std::to_string(c.tickets));
        }
    }
}

// Without a number on the balance label the new balance is unknown: nothing is written.
TEST_F(RoundEndTest, AnAwardWithoutAKnownBalanceWritesNothing) {
    struct Case {
        const char* name;
        Json record;
        std::string label;
    } cases[] = {
        {"no player record", nullptr, ""},
        {"label keeps a placeholder", nullptr, "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Player p = signedIn(c.record);
        setHolder(holder("Old", 5000), p.token);
        startRound();
        // Set between the start of the round and the loss, because the award takes the old balance
        // from this label. The score of 120 would win 3 tickets if that balance were known.
        gm().TicketValue->text = c.label;
        lose(120);
        framesToPanel();
        auto writes = proxy_->seen("/v1/db/OyunVerileri");
        // Reads of the player's data are allowed; anything that changes it is not.
        for (auto& w : writes) EXPECT_EQ(w.method, "GET") << w.path;
        EXPECT_EQ(gm().EarnTicketCount, 0);
        EXPECT_TRUE(proxy_->seen("/v1/forms/ticket").empty());
        // Writing a ticket balance alone would have created a player record with no other field in
        // it.
        EXPECT_TRUE(node("OyunVerileri/" + p.uid, p.token).is_null()) << "no partial record";
    }
}

// The expected coins match two fifths of the score, cut to a whole number: 57 gives 22.8 and so
// 22, and 2 gives 0.8 and so 0. The coins are added to the credit, 10 + 22 = 32, while the best
// score changes only when it is beaten.
TEST_F(RoundEndTest, CreditsAndBestScoreStayOnTheDevice) {
    struct Case {
        int score, credit, best;
        std::string coin;
        int creditAfter, bestAfter;
    } cases[] = {
        {57, 10, 40, "22", 32, 57},
        {2, 5, 40, "0", 5, 40},
        {40, 0, 0, "16", 16, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        fresh();
        qe::Settings::set("ProbeUrl", "http://127.0.0.1:1/");
        qe::Prefs::setInt("credit", c.credit);
        // A best of 0 leaves the key unset, which is how the first round on a device begins.
        if (c.best) qe::Prefs::setInt("bscore", c.best);
        startRound();
        EXPECT_EQ(gameManager::credit, c.credit);
        lose(c.score);
        framesToPanel();
        EXPECT_EQ(text(gm().coin), c.coin);
        // The default of -1 matches no expected value, so a key that was never written fails the
        // check instead of passing as 0.
        EXPECT_EQ(qe::Prefs::getInt("credit", -1), c.creditAfter);
        EXPECT_EQ(gameManager::credit, c.creditAfter);
        EXPECT_EQ(qe::Prefs::getInt("bscore", -1), c.bestAfter);
        EXPECT_EQ(text(gm().bscr), std::to_string(c.bestAfter));
        EXPECT_EQ(text(gm().scrm), std::to_string(c.score));
        EXPECT_EQ(gm().ScoreMain, c.score);
        step();  // the panel's mirrors follow in the next frame
        EXPECT_EQ(text(gm().SCOREVALUE), std::to_string(c.score));
        EXPECT_EQ(text(gm().BESTSCOREVALUE), std::to_string(c.bestAfter));
    }
}

// One visit with three losses and three revives. Each revive may undo only the award of the loss
// just before it, so the balance goes 7, 10, 7, stays at 7 through the loss without an award, then
// 17 and 7 again.
TEST_F(RoundEndTest, ReviveContinuesAboveThePointOfLossAndTakesBackOnlyTheLatestAward) {
    Player p = signedIn(playerRecord(7));
    setHolder(holder("Old", 5000), p.token);
    startRound();
    lose(120);
    // Kept from the moment of the loss, since the revive puts the ball back relative to this
    // height.
    qe::Vec3 lostAt = ball().position();
    framesToPanel();
    ASSERT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), "10");

    // The revive button's video, watched to its reward and closed.
    click("ads.ShowRewardedVideo");
    steps(2);
    seconds(10.1);
    click("AdOverlay.Close");
    step();
    // This mark is what hides the video revive at the second loss below.
    EXPECT_EQ(qe::Prefs::getInt("ReviveButton", -1), 1);
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(ball().activeSelf());
    EXPECT_TRUE(gm().light->activeSelf());
    // The ball comes back in the middle, five units above where it was lost, and not where the
    // round began.
    EXPECT_FLOAT_EQ(ball().position().x, 0);
    EXPECT_FLOAT_EQ(ball().position().y, lostAt.y + 5);
    auto* body = ball().getComponent<qe::RigidBody2D>();
    // A kinematic body is not pulled down by gravity, which is what keeps the ball waiting for the
    // tap.
    EXPECT_TRUE(body->isKinematic());
    steps(60);
    EXPECT_TRUE(ball().activeSelf()) << "the waiting ball is not lost again";
    EXPECT_FLOAT_EQ(ball().position().y, lostAt.y + 5) << "it waits for the next tap";
    step();
    // The 3 tickets of the award are taken off the 10 again, and the result is written as text
    // like the award itself.
    EXPECT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), "7");
    EXPECT_EQ(gm().TicketValueArttir, 7);
    EXPECT_EQ(gm().EarnTicketCount, 3) << "kept for the visit";
    // The score survives the revive, so the round continues from 120.
    EXPECT_EQ(gameManager::score, 120);

    // The next tap makes it fall again.
    qe::Input::queuePointerDown({360, 640});
    step();
    qe::Input::queuePointerUp({360, 640});
    EXPECT_FALSE(body->isKinematic());

    // A second loss without network awards nothing; a revive then must not take back again.
    qe::Settings::set("ProbeUrl", "http://127.0.0.1:1/");
    // `EarnTicketCount` still holds 3 from the first loss. A revive that simply took it off would
    // leave 7 - 3 = 4, which the checks below would catch.
    lose(130);
    framesToPanel();
    EXPECT_FALSE(gm().revivedb->activeSelf()) << "the video revive was used in this visit";
    // Coins do not depend on the network: two fifths of 130 are 52.
    EXPECT_EQ(text(gm().coin), "52");
    proxy_->clear();
    // The video button is hidden by now, so the revive is called directly.
    gm().revive();  // as the rewarded-interstitial offer does
    step();
    EXPECT_TRUE(proxy_->seen("/v1/db").empty());
    EXPECT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), "7");
    EXPECT_EQ(gm().TicketValueArttir, 7);

    // Online again: a third loss awards for the then score, and a revive takes that back.
    qe::Settings::set("ProbeUrl", proxy_->url() + "/v1/ping");
    // The revived ball waits once more; the tap sets it falling so that it can be lost.
    qe::Input::queuePointerDown({360, 640});
    step();
    qe::Input::queuePointerUp({360, 640});
    lose(210);
    framesToPanel();
    // A round of 210 wins 10 tickets, and 7 + 10 = 17. The revive below has to take off these 10
    // and not the 3 of the first award.
    EXPECT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), "17");
    gm().revive();
    step();
    EXPECT_EQ(node("OyunVerileri/" + p.uid + "/ticket", p.token), "7");
}

// Leaving from the lose panel clears the score, while leaving through the pause menu keeps it. In
// every case time runs at normal speed afterwards.
TEST_F(RoundEndTest, ThePanelsButtonsLeaveTheRound) {
    struct Case {
        const char* name;
        bool paused;  // leave through the pause menu
        const char* binding;
        const char* scene;
        int scoreAfter;
    } cases[] = {
        {"replay", false, "gameManager.relpay", "main", 0},
        {"home", false, "gameManager.home", "home", 0},
        {"pause menu home", true, "PauseMenu.Home", "home", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        qe::Settings::set("ProbeUrl", "http://127.0.0.1:1/");
        startRound();
        if (c.paused) {
            // Set by hand, as this case leaves without a loss.
            gameManager::score = 75;
            click("PauseMenu.Pause");
            // Checked here so that the scale of 1 at the end proves the way out started time
            // again.
            EXPECT_EQ(qe::Time::timeScale(), 0);
        } else {
            lose(75);
            framesToPanel();
        }
        click(c.binding);
        // One frame passes before the scene is looked at, so that the change asked for by the
        // click can take effect.
        step();
        EXPECT_EQ(qe::SceneManager::active().name(), c.scene);
        EXPECT_EQ(gameManager::score, c.scoreAfter);
        EXPECT_EQ(qe::Time::timeScale(), 1);
    }
}

// The wait for the panel runs on game time, so a pause in the middle of it must neither shorten
// nor lengthen it.
TEST_F(RoundEndTest, PauseHoldsTheResultsAndTheHomeButtonKeepsTimeAndScore) {
    qe::Settings::set("ProbeUrl", "http://127.0.0.1:1/");
    startRound();
    lose(20);
    seconds(2);
    // Two objects differ only in case: this one carries the component, whose `pauseMenu` field is
    // the panel it shows and hides.
    auto* menu = find("PauseMenu")->getComponent<quillo::round::PauseMenu>();
    click("PauseMenu.Pause");
    EXPECT_TRUE(menu->pauseMenu->activeSelf());
    double pausedAt = qe::Time::timeExact();
    seconds(10);
    // Exact equality is right for a floating-point time here, because a stopped clock adds nothing
    // at all.
    EXPECT_EQ(qe::Time::timeExact(), pausedAt);
    EXPECT_FALSE(panelShown());
    click("PauseMenu.Resume");
    EXPECT_FALSE(menu->pauseMenu->activeSelf());
    // Two seconds before the pause plus the frames after it make up the usual 5.6 s and one frame;
    // the ten paused seconds count for nothing.
    EXPECT_EQ(framesOf(2) + framesToPanel(), framesOf(5.6) + 1);

    // The plain home button touches neither.
    click("PauseMenu.Pause");
    // Called on the component itself, from a paused round, so that there is a stopped clock and a
    // score of 20 to be left alone. The pause menu's own home button, by contrast, sets time going
    // again.
    find("Homebutton")->getComponent<quillo::round::Homebutton>()->home();
    step();
    EXPECT_EQ(qe::SceneManager::active().name(), "home");
    EXPECT_EQ(qe::Time::timeScale(), 0);
    EXPECT_EQ(gameManager::score, 20);
}

// The best score is what gets reported, not the round's: a round of 30 with a stored best of 1000
// reports 1000 throughout. The leaderboard comes first, then the achievements that score has
// reached, three for 120 and none for 24.
TEST_F(RoundEndTest, GamesServiceGetsTheBestScoreInThresholdOrder) {
    struct Case {
        const char* name;
        bool authenticated;
        int storedBest, score;
        std::vector<std::string> reports;
    } cases[] = {
        {"best 120",
         true,
         0,
         120,
         {"score leaderboard_champions_league 120", "achievement achievement_prospect 120",
          "achievement achievement_challanger 120", "achievement achievement_risingstar 120"}},
        {"stored best counts",
         true,
         1000,
         30,
         {"score leaderboard_champions_league 1000", "achievement achievement_prospect 1000",
          "achievement achievement_challanger 1000", "achievement achievement_risingstar 1000",
          "achievement achievement_shootingstar 1000", "achievement achievement_allstar 1000",
          "achievement achievement_superstar 1000", "achievement achievement_grandchampion 1000"}},
        {"below every threshold", true, 0, 24, {"score leaderboard_champions_league 24"}},
        {"not signed in to the games service", false, 0, 120, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        signInGames(c.authenticated);
        // Cleared after signing in, so that only reports made by the round are compared.
        PlayGamesPlatform::clearReports();
        qe::Settings::set("ProbeUrl", "http://127.0.0.1:1/");  // offline does not hold them back
        if (c.storedBest) qe::Prefs::setInt("bscore", c.storedBest);
        startRound();
        lose(c.score);
        framesToPanel();
        std::vector<std::string> made;
        for (auto& r : PlayGamesPlatform::reports()) {
            char line[160];
            // `%g` prints a whole value such as 120 without decimals, which matches the text in
            // the table.
            std::snprintf(line, sizeof line, "%s %s %g", r.kind.c_str(), r.id.c_str(), r.value);
            made.push_back(line);
        }
        // Comparing the whole lists checks the order and that nothing was reported twice or in
        // excess.
        EXPECT_EQ(made, c.reports);
    }
    // The last case leaves the player signed out of the games service, so the sign-in is restored
    // for the tests that follow.
    signInGames(true);
}

// The two form reports: the ticket report after each award, the e-mail report once per
// installation, each with its fields in order as a standard form body.
TEST_F(RoundEndTest, FormReportsCarryTheirFieldsInOrder) {
    Player p = signedIn(playerRecord(7));
    setHolder(holder("Old", 5000), p.token);
    // Comes back as the country field of the e-mail report below.
    qe::Prefs::setString("CountryCode", "TR");
    startRound();
    lose(120);
    framesToPanel();
    // Two more frames after the panel give the posts time to reach the proxy.
    steps(2);
    auto forms = proxy_->seen("/v1/forms");
    ASSERT_EQ(forms.size(), 2u);
    // The posts are looked up by path, so the order in which the two arrive does not matter. If
    // one is missing, an empty record is returned and the checks on it fail without ending the
    // test.
    auto form = [&](const std::string& path) {
        for (auto& f : forms)
            if (f.path == path) return f;
        ADD_FAILURE() << "no post to " << path;
        return RecordingProxy::Seen{};
    };
    auto ticket = form("/v1/forms/ticket");
    EXPECT_EQ(ticket.method, "POST");
    EXPECT_EQ(ticket.contentType, "application/x-www-form-urlencoded");
    // The whole body is compared, which fixes the order of the fields as well: the user's id, the
    // 3 tickets won, the new total of 7 + 3 = 10 and the encoded e-mail address.
    EXPECT_EQ(ticket.body,
              "entry.917741617=" + p.uid +
                  "&entry.2130493231=3&entry.2110269063=10&entry.107911515=" + encoded(p.email));
    auto email = form("/v1/forms/email");
    EXPECT_EQ(email.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(email.body,
              "entry.107911515=" + encoded(p.email) + "&entry.917741617=TR&entry.1641024183=Empty");
    // Stored on the device, this mark is what holds the e-mail report back at the next round end.
    EXPECT_EQ(qe::Prefs::getInt("EmailCheckk", 0), 1);
    EXPECT_EQ(gm().UserId, p.uid);
    EXPECT_EQ(gm().Emaill, p.email);
    EXPECT_EQ(gm().EarnTicketValue, "3");
    EXPECT_EQ(gm().TotalTicketValue, "10");

    // The next round end: the ticket report again, the e-mail report never.
    proxy_->clear();
    // Replaying loads the scene again, so what holds the second e-mail report back has to outlast
    // the round's own objects.
    click("gameManager.relpay");
    steps(2);
    qe::Input::queuePointerDown({360, 640});
    step();
    qe::Input::queuePointerUp({360, 640});
    steps(10);
    lose(60);
    framesToPanel();
    steps(2);
    forms = proxy_->seen("/v1/forms");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].path, "/v1/forms/ticket");
    // A round of 60 wins 1 ticket on top of the 10 now stored, hence 1 and 11: the new round
    // started from the balance the first award had written.
    EXPECT_NE(forms[0].body.find("&entry.2130493231=1&entry.2110269063=11&"), std::string::npos)
        << forms[0].body;
}
