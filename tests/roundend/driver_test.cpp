// Whole round ends in the real game, driven through the automation driver against its
// embedded backend: signed in, signed out, and offline.
#include <httplib.h>

#include "common/GameProcess.h"
#include "common/Rounds.h"
#include "common/Service.h"
#include "server/store/Open.h"

using quillo_test::GameProcess;
using quillo_test::playAndLose;
using quillo_test::Service;
using quillo_test::signInOnTheDevice;
using Json = GameProcess::Json;

namespace {

// Frames at 60 per second. Adding 0.5 rounds to the nearest frame, so a product landing just under
// a whole number is not cut to one frame less.
constexpr int framesOf(double s) {
    return int(s * 60 + 0.5);
}

const Json kPlayer = {{"Name", "Ada"},   {"Surname", "Lovelace"}, {"Country", "Türkiye"},
                      {"City", "İzmir"}, {"ticket", 7},           {"level", 1}};

// The panel is still hidden one frame before `frames` after the loss and shows on that frame.
void panelShowsAfter(GameProcess& g, int frames) {
    // The count starts at the loss, so callers run this straight after playAndLose; a frame run in
    // between would shift the result.
    g.frames(frames - 1);
    EXPECT_FALSE(g.get("gameManager.loseMenu")["active"]);
    EXPECT_TRUE(g.get("gameManager.Loading")["active"]);
    g.frames(1);
    EXPECT_TRUE(g.get("gameManager.loseMenu")["active"]);
    EXPECT_FALSE(g.get("gameManager.Loading")["active"]);
}

// Reads the embedded backend's database file directly, not through its service. The tests call it
// after g.quit(), when the game no longer has the store open.
std::vector<quillo::server::FormRow> formRows(const GameProcess& g) {
    auto store = quillo::server::openStore("sqlite:" + (g.dataDir() / "backend.sqlite").string());
    return store->formRows("");
}

using Fields = std::vector<std::pair<std::string, std::string>>;

}  // namespace

// Follows one player through two rounds and a revive, each expectation building on the last: the
// ticket total goes from 7 to 8, then 11, and back to 8.
TEST(RoundEndDriven, SignedInRoundsAwardTicketsAndTakeTheRecord) {
    GameProcess g;
    g.advance(3.2);  // start-up signs the games service in and opens the home menu at 3 s
    ASSERT_EQ(g.send({{"cmd", "scene"}})["scene"], "home");
    Service api(g.backendUrl());
    auto ada = api.signUp("ada@example.com");
    api.put("OyunVerileri/" + ada.uid, kPlayer, ada.token);
    signInOnTheDevice(g, ada.email);

    // First round: no record holder yet, a round of 57 earns one ticket.
    playAndLose(g, 57);
    // 5.8 s is 348 frames, so the panel is due on frame 349.
    panelShowsAfter(g, framesOf(5.8) + 1);
    Json gm = g.fields("gameManager");
    EXPECT_EQ(gm["EarnTicket"]["text"], "Tickets won: 1");
    EXPECT_EQ(gm["TicketValue"]["text"], "8");
    EXPECT_EQ(gm["RecordValue"]["text"], "0");
    EXPECT_EQ(gm["coin"]["text"], "22");
    EXPECT_EQ(gm["BESTSCOREVALUE"]["text"], "57");
    EXPECT_EQ(gm["SCOREVALUE"]["text"], "57");
    // The game writes the total back as a JSON string, hence the inner quotes, although the test
    // stored the number 7.
    EXPECT_EQ(api.get("OyunVerileri/" + ada.uid + "/ticket", ada.token), "\"8\"");
    // The round creates the missing entry with empty names and a record of 0; its own 57 does not
    // claim the record.
    EXPECT_EQ(api.get("CurrentSuppley/Record", ada.token),
              R"({"Name":"","Surname":"","Country":"","City":"","Record":0})");
    Json prefs = g.send({{"cmd", "prefs"}})["prefs"];
    EXPECT_EQ(prefs["credit"], 22);
    EXPECT_EQ(prefs["bscore"], 57);
    // Set after the first signed-in round. Two rounds are played, yet only one e-mail row is
    // expected at the end.
    EXPECT_EQ(prefs["EmailCheckk"], 1);
    EXPECT_EQ(g.fields("PlayGames")["reports"],
              "score leaderboard_champions_league 57\n"
              "achievement achievement_prospect 57\n"
              "achievement achievement_challanger 57\n");

    // Someone else holds 40 now; a replay of 120 beats it.
    api.put("CurrentSuppley/Record",
            {{"Name", "Bo"},
             {"Surname", "Old"},
             {"Country", "Norway"},
             {"City", "Oslo"},
             {"Record", 40}},
            ada.token);
    g.send({{"cmd", "click"}, {"binding", "gameManager.relpay"}});
    g.frames(1);
    EXPECT_EQ(g.get("gameManager.score"), 0);
    playAndLose(g, 120, false);
    // This round takes the record, and its panel comes 2.3 s later than the first round's, on
    // frame 487.
    panelShowsAfter(g, framesOf(8.1) + 1);
    gm = g.fields("gameManager");
    EXPECT_EQ(gm["RecordOwner"]["text"], "Ada Lovelace");
    EXPECT_EQ(gm["RecordCountryandCity"]["text"], "Türkiye İzmir");
    EXPECT_EQ(gm["RecordValue"]["text"], "120");
    EXPECT_EQ(gm["TicketValue"]["text"], "11");
    // Compared as raw text, so key order and types count too: the game writes Record as the string
    // "120", where the entry above held the number 40.
    EXPECT_EQ(
        api.get("CurrentSuppley/Record", ada.token),
        R"({"Name":"Ada","Surname":"Lovelace","Country":"Türkiye","City":"İzmir","Record":"120"})");
    EXPECT_EQ(api.get("OyunVerileri/" + ada.uid + "/ticket", ada.token), "\"11\"");

    // The revive gives the round's tickets back and offers no second video.
    EXPECT_TRUE(gm["revivedb"]["active"]);
    g.send({{"cmd", "click"}, {"binding", "ads.ShowRewardedVideo"}});
    g.advance(10.2);
    g.send({{"cmd", "click"}, {"binding", "AdOverlay.Close"}});
    g.frames(1);
    EXPECT_TRUE(g.get("gameManager.ball")["active"]);
    EXPECT_FALSE(g.get("gameManager.loseMenu")["active"]);
    EXPECT_EQ(g.send({{"cmd", "prefs"}})["prefs"]["ReviveButton"], 1);
    // Only the three tickets of the revived round are taken back, 11 - 3 = 8; the one from the
    // first round stays.
    EXPECT_EQ(api.get("OyunVerileri/" + ada.uid + "/ticket", ada.token), "\"8\"");
    // Three reports from the round of 57 and four from the round of 120; the revive adds none.
    EXPECT_EQ(g.fields("PlayGames")["reportCount"], 7);

    EXPECT_EQ(g.quit(), 0);
    std::vector<Fields> tickets, mails;
    auto rows = formRows(g);
    // Every form other than "ticket" counts as mail, so a row of an unexpected kind would break
    // the size check below.
    for (auto& row : rows) (row.form == "ticket" ? tickets : mails).push_back(row.fields);
    // One row per lost round, with the tickets won and the new total: 1 and 8, then 3 and 11. The
    // revive sends no correcting row.
    EXPECT_EQ(tickets, (std::vector<Fields>{{{"entry.917741617", ada.uid},
                                             {"entry.2130493231", "1"},
                                             {"entry.2110269063", "8"},
                                             {"entry.107911515", ada.email}},
                                            {{"entry.917741617", ada.uid},
                                             {"entry.2130493231", "3"},
                                             {"entry.2110269063", "11"},
                                             {"entry.107911515", ada.email}}}));
    // The country code from the start-up's lookup (the backend's answer for this machine) and
    // the home menu's push token go with the e-mail report.
    ASSERT_EQ(mails.size(), 1u);
    ASSERT_EQ(mails[0].size(), 3u);
    EXPECT_EQ(mails[0][0], (std::pair<std::string, std::string>{"entry.107911515", ada.email}));
    // This field id carries the player's uid in the ticket form but the country code here, so an
    // id has meaning only together with its form.
    EXPECT_EQ(mails[0][1], (std::pair<std::string, std::string>{"entry.917741617", "XX"}));
    EXPECT_EQ(mails[0][2].first, "entry.1641024183");
    EXPECT_GE(mails[0][2].second.size(), 32u) << "the push token";
}

TEST(RoundEndDriven, SignedOutRoundAsksToLogIn) {
    GameProcess g;
    g.advance(3.2);
    Service api(g.backendUrl());
    playAndLose(g, 120);
    panelShowsAfter(g, framesOf(5.6) + 1);
    Json gm = g.fields("gameManager");
    EXPECT_EQ(gm["EarnTicket"]["text"], "Log in to win tickets.");
    EXPECT_TRUE(gm["EarnTicket"]["active"]);
    EXPECT_FALSE(gm["NoTicket"]["active"]);
    EXPECT_EQ(gm["coin"]["text"], "48");
    // The fallback of 0 lets a preference that was never written pass as well.
    EXPECT_EQ(g.send({{"cmd", "prefs"}})["prefs"].value("EmailCheckk", 0), 0);
    // No holder yet, and a signed-out game does not create the entry: it says there is none.
    EXPECT_EQ(gm["RecordValue"]["text"], "0");
    g.advance(0.1);
    EXPECT_TRUE(g.get("RecordHolderView.none")["active"]);
    // This account exists only to get a token for reading the database; the game itself stays
    // signed out.
    auto someone = api.signUp("someone@example.com");
    EXPECT_EQ(api.get("CurrentSuppley/Record", someone.token), "null");
    EXPECT_EQ(g.quit(), 0);
    EXPECT_TRUE(formRows(g).empty());
}

TEST(RoundEndDriven, OfflineRoundSaysNoInternetAndSendsNothing) {
    // Only the probe address is unreachable. The backend still runs, so the test can prepare and
    // read data, and the empty results come from the game's own check.
    GameProcess g({"--set", "ProbeUrl=http://127.0.0.1:1/"});
    g.advance(3.2);
    Service api(g.backendUrl());
    auto ada = api.signUp("ada@example.com");
    api.put("OyunVerileri/" + ada.uid, kPlayer, ada.token);
    // Signed in on purpose, so that the "No internet" text cannot be confused with the signed-out
    // case.
    signInOnTheDevice(g, ada.email);
    playAndLose(g, 120);
    panelShowsAfter(g, framesOf(5.6) + 1);
    Json gm = g.fields("gameManager");
    EXPECT_EQ(gm["EarnTicket"]["text"], "No internet");
    EXPECT_EQ(gm["RecordOwner"]["text"], "No internet");
    EXPECT_EQ(gm["TicketValue"]["text"], "");
    EXPECT_EQ(gm["RecordValue"]["text"], "");
    EXPECT_EQ(g.send({{"cmd", "prefs"}})["prefs"]["internetkontrol"], 0);
    // The games service does not depend on the probe.
    EXPECT_EQ(g.fields("PlayGames")["reportCount"], 4);
    // Unquoted, so this is still the number the test stored and not a string written by the game.
    EXPECT_EQ(api.get("OyunVerileri/" + ada.uid + "/ticket", ada.token), "7");
    EXPECT_EQ(api.get("CurrentSuppley/Record", ada.token), "null");
    EXPECT_EQ(g.quit(), 0);
    EXPECT_TRUE(formRows(g).empty());
}
