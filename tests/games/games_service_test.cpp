// The games service over loopback HTTP: device players, leaderboards, achievements, admin.
#include <gtest/gtest.h>

#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// Drives a running backend over HTTP as device players would, and through the operator's commands
// on the same data directory. The fixture registers players, sends scores and progress with their
// tokens, and owns the clock the backend reads, so tests can age tokens and order equal scores
// without waiting. Most tests then read the public routes back to confirm what was stored.
const std::string kBoard = "/v1/games/leaderboards/leaderboard_champions_league/scores";

// The id goes into the path as given, so callers can pass text that is already percent-encoded.
std::string progressPath(const std::string& id) {
    return "/v1/games/achievements/" + id + "/progress";
}

class GamesService : public ::testing::Test {
  protected:
    // A new device player's reply (playerId, secret, idToken…).
    Json newPlayer(const std::string& name) {
        Reply r = backend.post("/v1/games/players", {{"displayName", name}});
        // An EXPECT is needed because gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns one. A failed registration is reported, but the test
        // goes on.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }
    // A reply without an idToken gives an empty string, so the failure shows up in the later
    // request and not as an exception here.
    std::string token(const Json& player) { return player.value("idToken", ""); }
    Reply submit(const Json& player, const Json& score, const std::string& path = kBoard) {
        return backend.post(path, {{"score", score}}, token(player));
    }
    Reply progress(const Json& player, const std::string& id, const Json& value) {
        return backend.post(progressPath(id), {{"progress", value}}, token(player));
    }
    // Keying by id makes single lookups easy but loses the order of the list; the test of
    // threshold order reads the raw array instead.
    Json achievementsOf(const Json& player) {
        Json list = backend.get("/v1/games/achievements", token(player)).json()["achievements"];
        Json byId = Json::object();
        for (auto& a : list) byId[a["id"].get<std::string>()] = a;
        return byId;
    }

    // Declared before the backend, whose configuration takes its address, so that the clock is
    // built first and destroyed last. It is atomic because tests advance it while the backend is
    // running.
    std::atomic<int64_t> now{1'700'000'000};
    Backend backend{cheapConfig(&now)};
};

TEST_F(GamesService, PlayerSignsInAgainWithItsSecret) {
    Json p = newPlayer("Ana");
    ASSERT_FALSE(p.value("playerId", "").empty());
    ASSERT_GE(p.value("secret", "").size(), 32u);
    EXPECT_EQ(p["displayName"], "Ana");

    Reply me = backend.get("/v1/games/players/me", token(p));
    ASSERT_EQ(me.status, 200) << me.body;
    EXPECT_EQ(me.json()["playerId"], p["playerId"]);
    // The secret is handed out at registration and must not appear in the profile reply.
    EXPECT_EQ(me.body.find(p["secret"].get<std::string>()), std::string::npos);

    Reply again =
        backend.post("/v1/games/token", {{"playerId", p["playerId"]}, {"secret", p["secret"]}});
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(backend.get("/v1/games/players/me", again.json()["idToken"]).status, 200);

    Json other = newPlayer("Bo");
    // A wrong secret, an unknown player and an id shaped like a path all get the same status and
    // code, so the reply does not tell which part was wrong.
    for (Json body : {Json{{"playerId", p["playerId"]}, {"secret", other["secret"]}},
                      Json{{"playerId", "nobody"}, {"secret", p["secret"]}},
                      Json{{"playerId", "../x"}, {"secret", p["secret"]}}}) {
        Reply r = backend.post("/v1/games/token", body);
        EXPECT_EQ(r.status, 401) << body;
        EXPECT_EQ(r.code(), "INVALID_CREDENTIAL");
    }
    EXPECT_EQ(backend.post("/v1/games/token", {{"playerId", p["playerId"]}}).code(),
              "MISSING_SECRET");

    // Without a name the service picks one.
    Reply unnamed = backend.post("/v1/games/players", Json::object());
    ASSERT_EQ(unnamed.status, 200);
    EXPECT_FALSE(unnamed.json().value("displayName", "").empty());
}

TEST_F(GamesService, DisplayNamesAreChecked) {
    // The length limit is 32, shown by 33 letters failing here and 32 passing below. Control
    // characters are refused in one-byte and two-byte UTF-8 form, and values that are not strings
    // are refused too.
    for (Json name : {Json(std::string(33, 'a')), Json("tab\there"), Json("line\nbreak"),
                      Json("\xc2\x85"), Json(12), Json::array()}) {
        Reply r = backend.post("/v1/games/players", {{"displayName", name}});
        EXPECT_EQ(r.status, 400) << name;
        EXPECT_FALSE(r.code().empty()) << r.body;
    }
    EXPECT_EQ(newPlayer("Çağla Öztürk")["displayName"], "Çağla Öztürk");
    EXPECT_EQ(newPlayer(std::string(32, 'z'))["displayName"], std::string(32, 'z'));
}

TEST_F(GamesService, RoutesNeedAGamesToken) {
    Json p = newPlayer("Ana");
    // This is a genuine token from the same server, but it belongs to an e-mail account and not to
    // a games player.
    std::string accountToken = backend.signUp("ana@example.com")["idToken"];
    struct Route {
        const char* method;
        std::string path;
    };
    const Route routes[] = {
        {"GET", "/v1/games/players/me"},
        {"POST", kBoard},
        {"GET", kBoard},
        {"GET", kBoard + "/me"},
        {"GET", "/v1/games/achievements"},
        {"POST", progressPath("achievement_prospect")},
    };
    // One body carries both fields so that it suits either POST route, leaving the token as the
    // reason for each refusal.
    std::string body = Json{{"score", 1}, {"progress", 1}}.dump();
    for (auto& r : routes) {
        SCOPED_TRACE(std::string(r.method) + " " + r.path);
        EXPECT_EQ(backend.send(r.method, r.path, body).code(), "MISSING_TOKEN");
        // An e-mail account's token is not a games token, and a forged one is refused.
        EXPECT_EQ(backend.send(r.method, r.path, body, accountToken).code(), "INVALID_ID_TOKEN");
        EXPECT_EQ(backend.send(r.method, r.path, body, token(p) + "x").code(), "INVALID_ID_TOKEN");
    }
    // Nor does a games token open the account database.
    Reply db = backend.get("/v1/db/OyunVerileri/" + p["playerId"].get<std::string>(), token(p));
    EXPECT_EQ(db.status, 401);

    // One second past an hour is enough for the player's token to have expired.
    now += 3601;
    Reply expired = backend.get("/v1/games/players/me", token(p));
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.code(), "TOKEN_EXPIRED");
    // By now the account token has aged as well, so only the status is checked and not which code
    // the refusal carries.
    EXPECT_EQ(backend.get(kBoard, accountToken).status, 401);
}

TEST_F(GamesService, BestScoreIsKept) {
    Json p = newPlayer("Ana");
    Reply first = submit(p, 120);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json()["player"]["score"], 120);
    EXPECT_EQ(first.json()["player"]["rank"], 1);
    // Kept so the later checks can tell whether the time of the best score moved.
    int64_t reached = first.json()["player"]["achievedAt"];

    now += 60;
    // The reply to a lower score carries the standing best, not the score just sent.
    EXPECT_EQ(submit(p, 80).json()["player"]["score"], 120);
    Json mine = backend.get(kBoard + "/me", token(p)).json()["player"];
    EXPECT_EQ(mine["score"], 120);
    EXPECT_EQ(mine["achievedAt"], reached);  // a lower score does not touch the best

    Json better = submit(p, 121).json()["player"];
    EXPECT_EQ(better["score"], 121);
    EXPECT_EQ(better["achievedAt"], reached + 60);
    // The total counts players, not submissions: three scores from one player still make one
    // entry.
    EXPECT_EQ(backend.get(kBoard, token(p)).json()["total"], 1);
}

TEST_F(GamesService, TopScoresComeBestFirstWithNamesAndRanks) {
    Json ana = newPlayer("Ana"), bo = newPlayer("Bo"), cem = newPlayer("Cem"),
         dee = newPlayer("Dee");
    // Bo reaches 120 before Cem, so Bo is listed first; both share rank 2.
    submit(dee, 50);
    submit(bo, 120);
    // Moving the clock gives Cem a later time for the same score, which is what settles the order
    // between the two.
    now += 1;
    submit(cem, 120);
    submit(ana, 300);
    // Another leaderboard, added by the operator, is kept apart.
    ASSERT_EQ(runAdminOn(backend.dir(), {"leaderboards", "add", "weekly"}), 0);
    // If boards were mixed, this 999 would put Dee first on the main board instead of last.
    submit(dee, 999, "/v1/games/leaderboards/weekly/scores");

    Reply top = backend.get(kBoard, token(dee));
    ASSERT_EQ(top.status, 200) << top.body;
    Json j = top.json();
    EXPECT_EQ(j["total"], 4);
    struct Row {
        const char* name;
        int score;
        int rank;
    };
    // Equal scores share a rank and the next rank counts everyone ahead: Bo and Cem are both 2,
    // and Dee, with three players above, is 4.
    const Row expected[] = {{"Ana", 300, 1}, {"Bo", 120, 2}, {"Cem", 120, 2}, {"Dee", 50, 4}};
    ASSERT_EQ(j["entries"].size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(j["entries"][i]["displayName"], expected[i].name);
        EXPECT_EQ(j["entries"][i]["score"], expected[i].score);
        EXPECT_EQ(j["entries"][i]["rank"], expected[i].rank);
    }
    EXPECT_EQ(j["player"]["displayName"], "Dee");
    EXPECT_EQ(j["player"]["rank"], 4);

    Json two = backend.get(kBoard + "?limit=2", token(dee)).json();
    ASSERT_EQ(two["entries"].size(), 2u);
    EXPECT_EQ(two["entries"][1]["displayName"], "Bo");
    EXPECT_EQ(two["player"]["rank"], 4);  // the caller's own rank, outside the top two

    EXPECT_EQ(backend.get(kBoard + "/me", token(cem)).json()["player"]["rank"], 2);
    Json weekly = backend.get("/v1/games/leaderboards/weekly/scores", token(ana)).json();
    EXPECT_EQ(weekly["total"], 1);
    // A caller with no score on a board gets null instead of an entry with a made-up rank.
    EXPECT_TRUE(weekly["player"].is_null());

    // Text after the digits is refused instead of being read as 5, and an empty value is refused
    // instead of falling back to the default.
    for (const char* limit : {"0", "101", "abc", "5x", "-1", ""}) {
        Reply r = backend.get(kBoard + "?limit=" + limit, token(ana));
        EXPECT_EQ(r.status, 400) << limit;
        EXPECT_EQ(r.code(), "INVALID_LIMIT") << limit;
    }
}

TEST_F(GamesService, AchievementsUnlockAtTheirTargetInThresholdOrder) {
    Json p = newPlayer("Ana");
    // A best score of 120 reaches the first three thresholds.
    for (const char* id :
         {"achievement_prospect", "achievement_challanger", "achievement_risingstar"}) {
        Reply r = progress(p, id, 120.0);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.json()["unlocked"]) << id;
        EXPECT_TRUE(r.json()["newlyUnlocked"]) << id;
    }
    // 120 is short of this target of 150, so the progress is stored while the achievement stays
    // locked.
    Reply below = progress(p, "achievement_shootingstar", 120.0);
    EXPECT_FALSE(below.json()["unlocked"]);
    EXPECT_EQ(below.json()["progress"], 120.0);

    // Only the first report that reaches the target unlocks; progress keeps its maximum.
    Reply again = progress(p, "achievement_prospect", 130.0);
    EXPECT_FALSE(again.json()["newlyUnlocked"]);
    EXPECT_TRUE(again.json()["unlocked"]);
    EXPECT_EQ(progress(p, "achievement_shootingstar", 90.0).json()["progress"], 120.0);
    EXPECT_TRUE(progress(p, "achievement_shootingstar", 150.0).json()["newlyUnlocked"]);

    Json list = backend.get("/v1/games/achievements", token(p)).json()["achievements"];
    // The ids must be spelled exactly as the service has them, including the unusual spellings,
    // and the rows follow the order of the reply, from the lowest target to the highest.
    const std::pair<const char*, double> table[] = {
        {"achievement_prospect", 25},       {"achievement_challanger", 50},
        {"achievement_risingstar", 100},    {"achievement_shootingstar", 150},
        {"achievement_allstar", 250},       {"achievement_superstar", 500},
        {"achievement_grandchampion", 1000}};
    ASSERT_EQ(list.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i]["id"], table[i].first);
        EXPECT_EQ(list[i]["target"], table[i].second);
        // The first three were reached with 120 and the fourth with the later 150, which makes
        // indices 0 to 3 unlocked.
        EXPECT_EQ(list[i]["unlocked"], i < 4) << table[i].first;
    }
    // Another player's progress is their own.
    Json other = newPlayer("Bo");
    EXPECT_FALSE(achievementsOf(other)["achievement_prospect"]["unlocked"]);
    EXPECT_EQ(achievementsOf(other)["achievement_prospect"]["progress"], 0.0);

    // An unknown but well-formed id gives 404, unlike a malformed one, which gives 400.
    Reply unknown = progress(p, "achievement_nothing", 1.0);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.code(), "ACHIEVEMENT_NOT_FOUND");
}

TEST_F(GamesService, AdminSetsTargetsAndListsScores) {
    Json p = newPlayer("Ana");
    submit(p, 120);
    // Both reports stay locked at first, against targets of 150 and 250. Lowering only the first
    // target to 100 then separates the two.
    progress(p, "achievement_shootingstar", 120.0);
    progress(p, "achievement_allstar", 120.0);

    std::string out;
    // Lowering a target unlocks progress that already reaches it; raising one keeps it locked.
    ASSERT_EQ(runAdminOn(backend.dir(),
                         {"achievements", "target", "achievement_shootingstar", "100"}, &out),
              0)
        << out;
    ASSERT_EQ(runAdminOn(backend.dir(), {"achievements", "target", "achievement_prospect", "500"}),
              0);
    // This id is not among the seven built-in ones, so setting its target is what adds the
    // achievement.
    ASSERT_EQ(runAdminOn(backend.dir(), {"achievements", "target", "achievement_marathon", "3"}),
              0);
    // Read before any new progress report, so the unlock seen here comes from the lowered target
    // alone.
    Json a = achievementsOf(p);
    EXPECT_TRUE(a["achievement_shootingstar"]["unlocked"]);
    EXPECT_FALSE(a["achievement_allstar"]["unlocked"]);
    EXPECT_EQ(a["achievement_prospect"]["target"], 500.0);
    // Raising the target from 25 to 500 moves the boundary: 499 stays locked and 500 unlocks.
    EXPECT_FALSE(progress(p, "achievement_prospect", 499.0).json()["unlocked"]);
    EXPECT_TRUE(progress(p, "achievement_prospect", 500.0).json()["newlyUnlocked"]);
    EXPECT_TRUE(progress(p, "achievement_marathon", 3.0).json()["newlyUnlocked"]);

    ASSERT_EQ(runAdminOn(backend.dir(), {"achievements", "list"}, &out), 0);
    EXPECT_NE(out.find("achievement_prospect\ttarget 500\tunlocked by 1"), std::string::npos)
        << out;
    EXPECT_NE(out.find("achievement_marathon\ttarget 3"), std::string::npos) << out;
    ASSERT_EQ(runAdminOn(backend.dir(), {"leaderboards", "list"}, &out), 0);
    EXPECT_NE(out.find("leaderboard_champions_league\t1 players\tbest 120"), std::string::npos)
        << out;
    ASSERT_EQ(
        runAdminOn(backend.dir(), {"leaderboards", "show", "leaderboard_champions_league"}, &out),
        0);
    // The exact match shows that each command's output replaces the previous text. Columns are
    // rank, score, player id and name, separated by tabs.
    EXPECT_EQ(out, "1\t120\t" + p["playerId"].get<std::string>() + "\tAna\n");

    // Each row is a command that must exit with 2: targets that are zero, not finite or followed
    // by letters, malformed ids, a negative count and an unknown subcommand. Each row needs at
    // least two words, because the failure message reads the second.
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"achievements", "target", "achievement_prospect", "0"},
          {"achievements", "target", "achievement_prospect", "nan"},
          {"achievements", "target", "achievement_prospect", "inf"},
          {"achievements", "target", "achievement_prospect", "12abc"},
          {"achievements", "target", "bad id", "5"},
          {"leaderboards", "show", "bad/id"},
          {"leaderboards", "show", "leaderboard_champions_league", "-3"},
          {"leaderboards", "drop"}})
        EXPECT_EQ(runAdminOn(backend.dir(), bad, &out), 2) << bad[1] << " " << bad.back();
    // None of the refused commands changed the target set earlier.
    EXPECT_EQ(achievementsOf(p)["achievement_prospect"]["target"], 500.0);
}

TEST_F(GamesService, BadIdentifiersScoresAndBodiesAreRefused) {
    Json p = newPlayer("Ana");
    ASSERT_EQ(submit(p, 40).status, 200);

    // One character over the limit; the 64-character id further down is accepted.
    const std::string longId(65, 'a');
    // The percent escapes keep the URL well formed while carrying a space, a non-ASCII letter and
    // a semicolon.
    for (std::string id : {longId, std::string("a%20b"), std::string("%C3%BC"),
                           std::string("a%3Bb"), std::string("a'b")}) {
        SCOPED_TRACE(id);
        Reply s = submit(p, 1, "/v1/games/leaderboards/" + id + "/scores");
        EXPECT_EQ(s.status, 400);
        EXPECT_EQ(s.code(), "INVALID_LEADERBOARD_ID");
        Reply a = progress(p, id, 1);
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.code(), "INVALID_ACHIEVEMENT_ID");
    }
    // The longest id is an id; scores go to it once the operator adds it.
    const std::string longest = "/v1/games/leaderboards/" + std::string(64, 'a') + "/scores";
    // Sending a score does not create a board, so a valid id is still not found until the operator
    // adds it.
    EXPECT_EQ(submit(p, 1, longest).code(), "LEADERBOARD_NOT_FOUND");
    ASSERT_EQ(runAdminOn(backend.dir(), {"leaderboards", "add", std::string(64, 'a')}), 0);
    EXPECT_EQ(submit(p, 1, longest).status, 200);

    // Bodies are kept as raw text so that broken JSON and exact number spellings reach the server
    // unchanged.
    struct Case {
        std::string body;
        const char* code;
    };
    // 9007199254740992 is 2^53, one above the largest score accepted at the end of this test. A
    // null counts as missing, a top-level array is refused because an object is expected, and 40
    // nested arrays are refused for their depth and not for their type.
    const Case scores[] = {
        {R"({"score":-1})", "INVALID_SCORE"},
        {R"({"score":1.5})", "INVALID_SCORE"},
        {R"({"score":"500"})", "INVALID_SCORE"},
        {R"({"score":true})", "INVALID_SCORE"},
        {R"({"score":9007199254740992})", "INVALID_SCORE"},
        {R"({"score":18446744073709551615})", "INVALID_SCORE"},
        {R"({"score":1e300})", "INVALID_SCORE"},
        {R"({"score":null})", "MISSING_SCORE"},
        {R"({})", "MISSING_SCORE"},
        {R"([500])", "INVALID_JSON"},
        {R"({"score":)", "INVALID_JSON"},
        {std::string(40, '[') + std::string(40, ']'), "JSON_TOO_DEEP"},
    };
    for (auto& c : scores) {
        Reply r = backend.send("POST", kBoard, c.body, token(p));
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_EQ(r.code(), c.code) << c.body;
    }
    // Progress may be fractional but not negative or quoted. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold exactly. A bare string is valid JSON text but not the object the route
    // needs.
    const Case progresses[] = {
        {R"({"progress":-0.5})", "INVALID_PROGRESS"},
        {R"({"progress":"120"})", "INVALID_PROGRESS"},
        {R"({"progress":1e400})", "INVALID_JSON"},  // out of range for a double
        {R"({"progress":9007199254740993})", "INVALID_PROGRESS"},
        {R"({})", "MISSING_PROGRESS"},
        {R"("120")", "INVALID_JSON"},
    };
    for (auto& c : progresses) {
        Reply r = backend.send("POST", progressPath("achievement_prospect"), c.body, token(p));
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_EQ(r.code(), c.code) << c.body;
    }
    // Nothing refused was written.
    EXPECT_EQ(backend.get(kBoard + "/me", token(p)).json()["player"]["score"], 40);
    EXPECT_EQ(achievementsOf(p)["achievement_prospect"]["progress"], 0.0);
    // The largest accepted score, 2^53 - 1, must come back digit for digit.
    EXPECT_EQ(submit(p, 9007199254740991LL).json()["player"]["score"], 9007199254740991LL);
}

}  // namespace
}  // namespace quillo::server::test
