// The games-services client against a loopback backend: sign-in, reports in the order made,
// restored sessions, token renewal, and the screens and pop-ups it draws.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app/FieldReader.h"
#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/games/GamesScreens.h"
#include "platform/games/GamesSettings.h"
#include "platform/games/PlayGamesPlatform.h"
#include "server/Admin.h"
#include "tests/server/Fixture.h"

namespace quillo::games {
namespace {

using server::test::cheapConfig;
using server::test::tempDir;

// The game's best-score thresholds, in the order the round reports them.
const std::pair<int, const char*> kThresholds[] = {
    {25, kAchievementProspect},       {50, kAchievementChallanger}, {100, kAchievementRisingstar},
    {150, kAchievementShootingstar},  {250, kAchievementAllstar},   {500, kAchievementSuperstar},
    {1000, kAchievementGrandchampion}};

// Each test gets its own backend process state in a fresh temporary directory, a "home" scene
// holding the status component, and one launched client that is not yet signed in. Nothing
// completes on its own: runUntil, signIn and await run engine frames until an answer arrives, so a
// test starts a call, awaits it, then looks at the scene, the client's record of reports or the
// backend's store through admin. Credentials and both clocks belong to the fixture, not to the
// client, which is how a relaunch can find the earlier player.
class PlayGamesClient : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        // The server comes first because startServer writes the BackendUrl setting for the client
        // that launch builds. The scene comes before the client too, since the tests look up its
        // screens and pop-ups in the active scene.
        startServer(dir);
        qe::SceneManager::registerScene(
            "home", [](qe::Scene& s) { s.create("PlayGames").addComponent<PlayGamesStatus>(); });
        qe::SceneManager::load("home");
        engine.frame();
        launch();
    }
    void TearDown() override {
        // The client goes first, as its clock callback reads this fixture. The main-thread queue
        // is then emptied while the server and fixture still exist, and the directories are
        // removed only after the server that keeps its store in them.
        PlayGamesPlatform::resetInstance();
        qe::MainThread::drain();
        server.reset();
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(otherDir);
    }
    void startServer(const std::string& at) {
        // Assigning the new server alone would construct it while the old one still ran; the
        // explicit reset ends the old one first. The setting is rewritten afterwards because the
        // base URL belongs to the new server.
        server.reset();
        server = std::make_unique<server::EmbeddedServer>(at, cheapConfig(&serverNow));
        qe::Settings::set("BackendUrl", server->baseUrl());
    }
    // A new run of the game on this device: a fresh client over the same credential store.
    PlayGamesPlatform& launch() {
        // Tests take the returned reference, or call instance() again, after each launch, because
        // the previous client is reset here.
        PlayGamesPlatform::resetInstance();
        PlayGamesClientConfiguration config;
        config.displayName = "Ana";
        config.credentials = credentials;
        // Read at each call rather than copied, so a test that moves clientNow ages the token of a
        // client already running.
        config.clock = [this] { return clientNow.load(); };
        // Short enough for the pop-up test to outlast: it is still up after 0.5 s and gone after
        // 1.1 s.
        config.popupSeconds = 1;
        PlayGamesPlatform::initializeInstance(config);
        return PlayGamesPlatform::activate();
    }
    // Frames until pred holds; bounded, since the backend does real I/O.
    template <class P>
    bool runUntil(P pred) {
        return quillo_test::eventually("the games service", pred, [this] { engine.frame(); });
    }
    bool signIn() {
        // Empty means no answer yet, which is different from a refused sign-in. If no answer ever
        // comes, the expectation fails and the result is false.
        std::optional<bool> ok;
        PlayGamesPlatform::instance().localUser().authenticate([&](bool r) { ok = r; });
        EXPECT_TRUE(runUntil([&] { return ok.has_value(); }));
        return ok.value_or(false);
    }
    // get() is reached only once the result is ready. A call that never finishes returns false but
    // also records a failure, so EXPECT_FALSE(await(...)) cannot pass on a mere timeout.
    bool await(const qe::Async<bool>& a) {
        EXPECT_TRUE(runUntil([&] { return a.ready(); }));
        return a.ready() && a.get();
    }
    // Reads the backend's database directly, so a test sees what was stored and not what the
    // client believes. The store option goes in front of the subcommand, and it names dir even
    // after a test has moved the server to otherDir.
    std::string admin(std::vector<std::string> args) {
        std::ostringstream out, err;
        args.insert(args.begin(), {"--store", "sqlite:" + dir + "/backend.sqlite"});
        EXPECT_EQ(server::runAdmin(args, out, err), 0) << err.str();
        return out.str();
    }
    // Null when the active scene has no such object, which is how tests check that a screen or
    // pop-up is absent.
    qe::Object* sceneObject(const std::string& name) {
        return qe::SceneManager::active().find(name);
    }

    // Two clocks starting at the same second, so a test can age one side without the other. Atomic
    // because the server holds the address of its clock while the test adds to it; declared before
    // the server so that it outlives it.
    std::atomic<int64_t> serverNow{1'700'000'000}, clientNow{1'700'000'000};
    // otherDir gives a second backend with an empty store, one that has never met the saved
    // player.
    std::string dir = tempDir("games-client"), otherDir = tempDir("games-other");
    std::unique_ptr<server::EmbeddedServer> server;
    // Stands for the device's storage: it is shared with each client launched, so what one run
    // saves the next one reads.
    std::shared_ptr<credentials::MemoryCredentialStore> credentials =
        std::make_shared<credentials::MemoryCredentialStore>();
    qe::Engine engine;
};

TEST_F(PlayGamesClient, SignsInThenReportsInThresholdOrder) {
    PlayGamesPlatform& p = PlayGamesPlatform::instance();
    EXPECT_TRUE(PlayGamesPlatform::isActivated());
    // The leaderboard and achievement ids are looked up in Settings by key here; the later tests
    // hand the key itself to the client.
    EXPECT_EQ(qe::Settings::text(kAchievementRisingstar), "achievement_risingstar");

    std::optional<bool> ok;
    // Records which thread ran the callback, to check below that it was this one, the thread that
    // runs the frames.
    std::thread::id completedOn;
    p.localUser().authenticate([&](bool r) {
        ok = r;
        completedOn = std::this_thread::get_id();
    });
    EXPECT_FALSE(ok.has_value());  // never inside the call
    ASSERT_TRUE(runUntil([&] { return ok.has_value(); }));
    ASSERT_TRUE(*ok);
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    EXPECT_TRUE(p.localUser().authenticated());
    EXPECT_EQ(p.localUser().userName(), "Ana");
    ASSERT_FALSE(p.localUser().id().empty());

    // The round's step: best score 120 to the leaderboard, then each threshold it reaches.
    const long best = 120;
    std::vector<std::string> completed;
    // Builds one callback per report. It copies the name but shares the list, and a refused report
    // adds "failed" to its entry, so the comparison below shows both the order and which call went
    // wrong.
    auto note = [&](std::string what) {
        return [&completed, what](bool r) { completed.push_back(what + (r ? "" : " failed")); };
    };
    std::string leaderboard = qe::Settings::text(kLeaderboardChampionsLeague);
    // Nothing is awaited between the reports, so keeping their order is up to the client. With
    // best 120 the loop adds 25, 50 and 100 and skips 150 and above: one score and three
    // achievements.
    p.reportScore(best, leaderboard, note(leaderboard));
    for (auto& [threshold, key] : kThresholds)
        if (best >= threshold)
            p.reportProgress(qe::Settings::text(key), double(best), note(qe::Settings::text(key)));

    // Each achievement carries the score, 120, not its threshold.
    const std::string expected =
        "score leaderboard_champions_league 120\n"
        "achievement achievement_prospect 120\n"
        "achievement achievement_challanger 120\n"
        "achievement achievement_risingstar 120\n";
    // No frame has run since the calls, so the record must be written when a report is made, not
    // when the service answers.
    EXPECT_EQ(PlayGamesPlatform::reportsText(), expected);
    auto* status = sceneObject("PlayGames")->getComponent<PlayGamesStatus>();
    auto fields = app::inspectFields(*status);
    EXPECT_EQ(fields["reports"], expected);
    EXPECT_EQ(fields["reportCount"], 4);
    EXPECT_EQ(fields["authenticated"], true);

    ASSERT_TRUE(runUntil([&] { return completed.size() == 4; }));
    EXPECT_EQ(completed,
              (std::vector<std::string>{"leaderboard_champions_league", "achievement_prospect",
                                        "achievement_challanger", "achievement_risingstar"}));

    EXPECT_EQ(admin({"leaderboards", "show", "leaderboard_champions_league"}),
              "1\t120\t" + p.localUser().id() + "\tAna\n");
    // Checks the locked ones as well: at 120 the targets 25, 50 and 100 show one unlock, and 150
    // to 1000 show none.
    std::string list = admin({"achievements", "list"});
    for (auto& [threshold, key] : kThresholds)
        EXPECT_NE(list.find(std::string(key) + "\ttarget " + std::to_string(threshold) +
                            "\tunlocked by " + (best >= threshold ? "1" : "0")),
                  std::string::npos)
            << list;
}

TEST_F(PlayGamesClient, WithoutSignInNothingIsSent) {
    PlayGamesPlatform& p = PlayGamesPlatform::instance();
    std::optional<bool> ok;
    p.reportScore(300, kLeaderboardChampionsLeague, [&](bool r) { ok = r; });
    EXPECT_FALSE(ok.has_value());
    // Even a refusal decided without the network is delivered by a frame, not inside the call; one
    // frame is enough.
    engine.frame();
    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(*ok);
    EXPECT_FALSE(await(p.reportProgress(kAchievementProspect, 300)));
    EXPECT_EQ(PlayGamesPlatform::reports().size(), 2u);  // the calls are still recorded

    auto scores = p.loadScores(kLeaderboardChampionsLeague);
    ASSERT_TRUE(runUntil([&] { return scores.ready(); }));
    EXPECT_EQ(scores.get().code, "NOT_SIGNED_IN");
    p.showLeaderboardUI();
    p.showAchievementsUI();
    EXPECT_EQ(sceneObject("PlayGamesScreen"), nullptr);
    // The board exists but has no players, so the refused score of 300 did not reach the backend.
    EXPECT_EQ(admin({"leaderboards", "list"}), "leaderboard_champions_league\t0 players\tbest 0\n");
}

TEST_F(PlayGamesClient, OverlappingSignInsMakeOnePlayer) {
    PlayGamesPlatform& p = PlayGamesPlatform::instance();
    auto first = p.localUser().authenticate();
    // Starts before the first has been answered. Both must succeed without creating two players;
    // the relaunch below would expose a second one if the saved player differed from the id in
    // use.
    auto second = p.localUser().authenticate();
    EXPECT_TRUE(await(first));
    EXPECT_TRUE(await(second));
    EXPECT_TRUE(await(p.localUser().authenticate()));  // already signed in
    ASSERT_TRUE(await(p.reportScore(10, kLeaderboardChampionsLeague)));
    std::string id = p.localUser().id();
    launch();
    ASSERT_TRUE(signIn());
    EXPECT_EQ(PlayGamesPlatform::instance().localUser().id(), id);
}

TEST_F(PlayGamesClient, NextLaunchRestoresThePlayer) {
    ASSERT_TRUE(signIn());
    std::string id = PlayGamesPlatform::instance().localUser().id();
    ASSERT_TRUE(await(PlayGamesPlatform::instance().reportScore(300, kLeaderboardChampionsLeague)));
    auto saved = credentials->get("QuillomarGamesPlayer");
    ASSERT_TRUE(saved);
    // Kept for the last check of the test, which searches the whole log for it.
    std::string secret = server::Json::parse(*saved).value("secret", "");
    ASSERT_FALSE(secret.empty());

    PlayGamesPlatform& next = launch();
    EXPECT_FALSE(next.localUser().authenticated());  // until it signs in
    ASSERT_TRUE(signIn());
    EXPECT_EQ(next.localUser().id(), id);
    EXPECT_EQ(next.localUser().userName(), "Ana");
    auto scores = next.loadScores(kLeaderboardChampionsLeague);
    ASSERT_TRUE(runUntil([&] { return scores.ready(); }));
    ASSERT_TRUE(scores.get().isCompleted()) << scores.get().error;
    ASSERT_TRUE(scores.get().value.player);
    // Signing in with the saved player must lead to the same leaderboard entry, so the 300 from
    // the previous run is still there and the board counts one player, not two.
    EXPECT_EQ(scores.get().value.player->score, 300);
    EXPECT_EQ(scores.get().value.total, 1);

    // A backend that does not know the saved player gets a new one, which replaces it.
    startServer(otherDir);
    PlayGamesPlatform& moved = launch();
    ASSERT_TRUE(signIn());
    EXPECT_NE(moved.localUser().id(), id);
    EXPECT_NE(*credentials->get("QuillomarGamesPlayer"), *saved);

    for (auto& line : qe::Log::all()) EXPECT_EQ(line.text.find(secret), std::string::npos);
}

// The leaderboards show the name the game gives the player (its profile's), on this launch
// and the next; a name the service refuses changes nothing.
TEST_F(PlayGamesClient, ThePlayerTakesTheNameTheGameGivesIt) {
    PlayGamesPlatform& p = PlayGamesPlatform::instance();
    EXPECT_FALSE(await(p.setDisplayName("Ada Lovelace"))) << "not signed in";
    ASSERT_TRUE(signIn());
    // Reported while the player is still "Ana", so the check on the entry further down shows that
    // renaming also changes scores already on the board.
    ASSERT_TRUE(await(p.reportScore(90, kLeaderboardChampionsLeague)));
    ASSERT_TRUE(await(p.setDisplayName("Ada Lovelace")));
    EXPECT_EQ(p.localUser().userName(), "Ada Lovelace");
    // Forty characters is too long and a tab is not accepted; after both refusals the earlier name
    // must still stand.
    EXPECT_FALSE(await(p.setDisplayName(std::string(40, 'x'))));
    EXPECT_FALSE(await(p.setDisplayName("tab\there")));
    EXPECT_EQ(p.localUser().userName(), "Ada Lovelace");
    auto scores = p.loadScores(kLeaderboardChampionsLeague);
    ASSERT_TRUE(runUntil([&] { return scores.ready(); }));
    ASSERT_TRUE(scores.get().isCompleted()) << scores.get().error;
    ASSERT_EQ(scores.get().value.entries.size(), 1u);
    EXPECT_EQ(scores.get().value.entries[0].displayName, "Ada Lovelace");

    PlayGamesPlatform& next = launch();
    ASSERT_TRUE(signIn());
    // launch() configures "Ana" again, so this holds only if the restored player's name wins over
    // the configured one.
    EXPECT_EQ(next.localUser().userName(), "Ada Lovelace");
}

TEST_F(PlayGamesClient, OfflineSignInFailsAndKeepsTheSavedPlayer) {
    ASSERT_TRUE(signIn());
    auto saved = credentials->get("QuillomarGamesPlayer");
    server.reset();  // nothing listens there now
    launch();
    EXPECT_FALSE(signIn());
    EXPECT_FALSE(PlayGamesPlatform::instance().localUser().authenticated());
    // An unreachable backend must not be treated like one that does not know the player: there the
    // saved entry is replaced, here it has to stay for the next try.
    EXPECT_EQ(credentials->get("QuillomarGamesPlayer"), saved);
}

TEST_F(PlayGamesClient, ExpiredTokenIsRenewedWithTheDeviceSecret) {
    ASSERT_TRUE(signIn());
    // The client notices the age itself, or learns it from the service's answer.
    struct Case {
        int64_t client, server;
    };
    // In the first case both clocks move two hours, so the client can see its token is old. In the
    // second only the server's moves: the client still thinks the token fresh, is refused, and
    // must renew and send the report again. The steps add up, leaving the server two hours ahead.
    for (Case c : {Case{7200, 7200}, Case{0, 7200}}) {
        clientNow += c.client;
        serverNow += c.server;
        // The score comes from the server's clock, so the two rounds send different values: 200,
        // then 400.
        EXPECT_TRUE(await(PlayGamesPlatform::instance().reportScore(long(serverNow % 1000),
                                                                    kLeaderboardChampionsLeague)))
            << c.client << " " << c.server;
    }
}

TEST_F(PlayGamesClient, ScreensShowTheServiceAndClose) {
    PlayGamesPlatform& p = PlayGamesPlatform::instance();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(await(p.reportScore(120, kLeaderboardChampionsLeague)));
    ASSERT_TRUE(await(p.reportProgress(kAchievementProspect, 120)));
    // 120 passes the first target of 25 but falls short of 150, giving the achievements screen one
    // unlocked row and one partly filled.
    ASSERT_TRUE(await(p.reportProgress(kAchievementShootingstar, 120)));

    p.showLeaderboardUI();
    qe::Object* screen = sceneObject("PlayGamesScreen");
    ASSERT_NE(screen, nullptr);
    auto* s = screen->getComponent<GamesScreen>();
    EXPECT_EQ(s->kind, "leaderboard");
    // The screen opens at once and fills its rows when the service answers, so they are read only
    // after the status has left "loading".
    ASSERT_TRUE(runUntil([&] { return s->status != "loading"; }));
    EXPECT_EQ(s->status, "ready");
    EXPECT_EQ(s->rows, "1\tAna\t120\tyou\n");
    EXPECT_EQ(screen->child("Rows/Row0/Score")->getComponent<qe::Label>()->text, "120");

    // Opening the other screen replaces this one.
    p.showAchievementsUI();
    engine.frame();
    ASSERT_EQ(qe::SceneManager::active().findComponent<GamesScreen>()->kind, "achievements");
    // Fetched again because the old pointer belonged to the leaderboard screen that has just been
    // replaced.
    s = qe::SceneManager::active().findComponent<GamesScreen>();
    ASSERT_TRUE(runUntil([&] { return s->status != "loading"; }));
    // The columns are id, state, progress and target, in threshold order, and achievements never
    // reported are listed with 0.
    EXPECT_EQ(s->rows,
              "achievement_prospect\tunlocked\t120\t25\n"
              "achievement_challanger\tlocked\t0\t50\n"
              "achievement_risingstar\tlocked\t0\t100\n"
              "achievement_shootingstar\tlocked\t120\t150\n"
              "achievement_allstar\tlocked\t0\t250\n"
              "achievement_superstar\tlocked\t0\t500\n"
              "achievement_grandchampion\tlocked\t0\t1000\n");
    // Rows count from 0, so Row3 is the 150 achievement: 120 / 150 fills 0.8 of its icon.
    qe::Object* row = s->object().child("Rows/Row3");
    EXPECT_FLOAT_EQ(row->child("Icon")->getComponent<qe::Image>()->fillAmount, 0.8f);
    EXPECT_EQ(row->child("State")->getComponent<qe::Label>()->text, "120 / 150");

    auto* close = s->object().child("CloseButton")->getComponent<qe::Button>();
    EXPECT_EQ(close->binding(), "GamesScreen.Close");
    close->click();
    engine.frame();
    EXPECT_EQ(qe::SceneManager::active().findComponent<GamesScreen>(), nullptr);
}

// On a phone taller than the reference screen the screen still covers the scene, so nothing of
// the round (its pause button in a corner, for one) shows through or takes presses.
TEST_F(PlayGamesClient, ScreensCoverATallPhone) {
    ASSERT_TRUE(signIn());
    qe::Screen::set(1080, 2400);
    PlayGamesPlatform::instance().showLeaderboardUI();
    qe::Object* screen = sceneObject("PlayGamesScreen");
    ASSERT_NE(screen, nullptr);
    // Taken after the screen size is set, since the corners are given in canvas units for the tall
    // shape.
    qe::Vec2 canvas = qe::Canvas::size();
    for (qe::Vec2 corner : {qe::Vec2{4, 4}, qe::Vec2{4, canvas.y - 4},
                            qe::Vec2{canvas.x - 4, canvas.y - 4}, qe::Vec2{canvas.x - 4, 4}}) {
        qe::Widget* hit = qe::ui::hitTest(qe::SceneManager::active(), corner);
        // The hit must be the screen's own root object. A null hit or a widget of the scene
        // beneath would mean that a corner is left uncovered.
        EXPECT_TRUE(hit && hit->objectPtr() == screen) << corner.x << " " << corner.y;
    }
    // The size is set through a static call and not held by the fixture, so it is put back here.
    qe::Screen::set(720, 1280);
}

TEST_F(PlayGamesClient, UnlockPopupFollowsGravityAndGoesAwayInUnscaledTime) {
    PlayGamesPlatform& p = PlayGamesPlatform::instance();
    ASSERT_TRUE(signIn());
    p.setGravityForPopups(Gravity::Top);
    EXPECT_EQ(app::inspectFields(
                  *qe::SceneManager::active().findComponent<PlayGamesStatus>())["popupGravity"],
              "top");
    // 10 is below the target of 25, so the report succeeds without unlocking anything.
    ASSERT_TRUE(await(p.reportProgress(kAchievementProspect, 10)));
    EXPECT_EQ(sceneObject("PlayGamesPopup"), nullptr);  // no unlock, no pop-up

    struct Case {
        Gravity gravity;
        const char* id;
        float anchorY;
    };
    // 60 passes both targets, 25 and 50, so each case unlocks its own achievement and raises a new
    // pop-up. An anchor y of 1 is the top edge and 0 the bottom.
    for (Case c : {Case{Gravity::Top, kAchievementProspect, 1.f},
                   Case{Gravity::Bottom, kAchievementChallanger, 0.f}}) {
        p.setGravityForPopups(c.gravity);
        ASSERT_TRUE(await(p.reportProgress(c.id, 60)));
        qe::Object* popup = sceneObject("PlayGamesPopup");
        ASSERT_NE(popup, nullptr) << c.id;
        EXPECT_EQ(popup->getComponent<qe::Panel>()->rect.anchor.y, c.anchorY);
        EXPECT_NE(popup->getComponent<GamesPopup>()->text.find(
                      c.id == kAchievementProspect ? "Prospect" : "Challenger"),
                  std::string::npos);
        // A paused game does not hold it.
        qe::Time::setTimeScale(0);
        // With the time scale at 0 only unscaled time moves on. Half a second is within the
        // one-second life; the next 0.6 brings it to 1.1 and past the end.
        engine.advance(0.5);
        EXPECT_NE(sceneObject("PlayGamesPopup"), nullptr);
        engine.advance(0.6);
        EXPECT_EQ(sceneObject("PlayGamesPopup"), nullptr);
        // Time runs again before the next case awaits its report.
        qe::Time::setTimeScale(1);
    }
}

}  // namespace
}  // namespace quillo::games
