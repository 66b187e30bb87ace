// Games service: device players with their own sign-in, leaderboards and achievements.
#include "server/api/Handlers.h"
#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/core/Games.h"
#include "server/core/Rates.h"
#include "server/net/Http.h"

namespace quillo::server::api {

namespace {
// Marks games tokens; account tokens carry a session id instead.
constexpr const char* kGamesSession = "games";

// Turns a stored entry into its reply form. The rows of a leaderboard and the caller's own line
// both pass through here, so a client can read them with the same code.
Json scoreJson(const ScoreEntry& e) {
    return {{"rank", e.rank},
            {"playerId", e.playerId},
            {"displayName", e.displayName},
            {"score", e.score},
            {"achievedAt", e.achievedAt}};
}

// There is no separate flag for the lock: an unlockedAt of 0 means still locked, and a later time
// means unlocked. reportProgress() adds "newlyUnlocked" itself, because that describes one report
// and not the lasting state.
Json achievementJson(const AchievementState& s) {
    return {{"id", s.def.id},         {"title", s.def.title},         {"target", s.def.target},
            {"progress", s.progress}, {"unlocked", s.unlockedAt > 0}, {"unlockedAt", s.unlockedAt}};
}

// Reads the id from the route's first capture. On a malformed id the 400 is already written with
// the caller's own error code, so the caller only has to return when it gets nullopt.
std::optional<std::string> routeId(const http::Request& req, http::Response& res,
                                   const char* code) {
    std::string id = req.capture(0);
    if (!games::validId(id)) {
        http::error(res, 400, code, "identifiers are 1 to 64 letters, digits, '_', '-' or '.'");
        return std::nullopt;
    }
    return id;
}

}  // namespace

// Signs a fresh ID token that carries the player's id as uid and the games marker as sid, the two
// claims playerOf() checks later. The clock is read once so that the issue and expiry times agree:
// at now = 1000 with a lifetime of 3600, the token expires at 4600 and the reply says 3600.
Json GamesHandlers::tokenFor(const GamesPlayer& p) {
    int64_t now = config_.now();
    IdClaims c{p.playerId, kGamesSession, now, now + config_.idTokenSeconds, now};
    return {{"playerId", p.playerId},
            {"displayName", p.displayName},
            {"idToken", signer_.sign(c)},
            {"expiresIn", config_.idTokenSeconds}};
}

std::optional<GamesPlayer> GamesHandlers::authenticate(const Req& req, Res& res) {
    return playerOf(http::bearerView(req), res);
}

// Shared by authenticate(), which takes the token from the request's bearer header, and claim(),
// which takes it from the body. The signature is checked before the claims are used, and the store
// is asked last, so a bad or expired token costs no lookup. Each failure has already written its
// 401 when nullopt comes back.
std::optional<GamesPlayer> GamesHandlers::playerOf(std::string_view token, Res& res) {
    if (token.empty()) {
        http::error(res, 401, "MISSING_TOKEN", "sign in to the games service first");
        return std::nullopt;
    }
    auto claims = signer_.verify(token);
    // A good signature is not enough: the session id must be the games marker as well. The test
    // for missing claims comes first because the second half dereferences them.
    if (!claims || claims->sid != kGamesSession) {
        http::error(res, 401, "INVALID_ID_TOKEN", "the token is not a valid games token");
        return std::nullopt;
    }
    // The expiry second itself is already too late: a token with expiresAt 4600 passes at 4599 and
    // is refused at 4600.
    if (claims->expiresAt <= config_.now()) {
        http::error(res, 401, "TOKEN_EXPIRED", "the token has expired; sign in again");
        return std::nullopt;
    }
    // The player is read again for each request, so a token that has not expired stops working
    // once its player is gone, and handlers see the current display name.
    auto player = store_.gamesPlayer(claims->uid);
    if (!player) {
        http::error(res, 401, "INVALID_ID_TOKEN", "the player of this token no longer exists");
        return std::nullopt;
    }
    return player;
}

// rename(), submitScore() and reportProgress() draw on one allowance per address, under the key
// "games-writes" with a window of 60 seconds. With a limit of 30, for example, 20 scores and 10
// renames use it up together. An empty result means the write may go on.
std::optional<Refusal> GamesHandlers::admitWrite(const Req& req) {
    return rates::admit(store_, config_, "games-writes", callerAddress(config_, req),
                        config_.gamesWritesPerAddressPerMinute, 60,
                        "too many scores, progress reports and names from this address");
}

// Needs two proofs at once: the account's ID token on the request and the games token in the body.
// Both are checked before the owner is written, so neither an account nor a player can be bound
// without its own token. The store can still answer false if the player was removed after
// playerOf() read it.
void GamesHandlers::claim(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto token = http::textMember(*body, "gamesToken", res);
    if (!token) return;
    auto player = playerOf(*token, res);
    if (!player) return;
    // The installation's last signed-in account holds it: one player per installation.
    if (!store_.setGamesPlayerOwner(player->playerId, caller->uid))
        return http::error(res, 401, "INVALID_ID_TOKEN", "the player no longer exists");
    http::json(res, 200, {{"playerId", player->playerId}, {"owner", caller->uid}});
}

// Makes a player without any earlier sign-in, so the address limit is what bounds creation. The
// limit is asked after the body is parsed but before the name is checked: a malformed body does
// not reach it, while a refused name does.
void GamesHandlers::createPlayer(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    if (auto r = rates::admit(store_, config_, "games-players", callerAddress(config_, req),
                              config_.gamesPlayersPerAddressPerHour, 3600,
                              "too many games players made from this address"))
        return refused(res, *r, config_.now());
    // The false makes the name optional. A missing name arrives as an empty string and gets a
    // default below.
    auto name = http::textMember(*body, "displayName", res, false);
    if (!name) return;
    GamesPlayer p;
    p.playerId = crypto::randomToken(15);
    // An id that starts with "x7Qa" gives "Player x7Qa", 11 characters. The default then passes
    // through the same check as a name the client chose.
    if (name->empty()) name = "Player " + p.playerId.substr(0, 4);
    if (!games::validDisplayName(*name))
        return http::error(res, 400, "INVALID_DISPLAY_NAME",
                           "the display name must be 1 to 32 printable characters");
    std::string secret = crypto::randomToken(32);
    p.displayName = *name;
    // The record gets only the hash. The plain secret leaves once, in this reply, and cannot be
    // read back from the record, so the client has to keep it for later calls to token().
    p.secretHash = crypto::sha256Hex(secret);
    p.createdAt = config_.now();
    // The player must be stored before its token is of use, since playerOf() looks the player up.
    store_.createGamesPlayer(p);
    Json j = tokenFor(p);
    j["secret"] = secret;
    http::json(res, 200, j);
}

// Trades the id and secret from createPlayer() for a new ID token, for instance after the old one
// has expired.
void GamesHandlers::token(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto playerId = http::textMember(*body, "playerId", res);
    if (!playerId) return;
    auto secret = http::textMember(*body, "secret", res);
    if (!secret) return;
    // A malformed id is treated like an unknown one and never reaches the store.
    auto player = games::validId(*playerId) ? store_.gamesPlayer(*playerId) : std::nullopt;
    // An unknown player and a wrong secret get the same 401, so the reply does not tell which ids
    // exist. The player is tested first because the comparison reads its hash; the comparison
    // takes constant time so that timing does not show how much of the hash matched.
    if (!player || !crypto::equalConstantTime(crypto::sha256Hex(*secret), player->secretHash))
        return http::error(res, 401, "INVALID_CREDENTIAL", "the player id or secret is wrong");
    http::json(res, 200, tokenFor(*player));
}

void GamesHandlers::me(const Req& req, Res& res) {
    auto player = authenticate(req, res);
    if (!player) return;
    http::json(res, 200, {{"playerId", player->playerId}, {"displayName", player->displayName}});
}

// The player's name on the leaderboards: the game sets it to the profile's name.
void GamesHandlers::rename(const Req& req, Res& res) {
    // The name is not part of the token, so tokens issued before a rename go on working and me()
    // shows the new name with them.
    auto player = authenticate(req, res);
    if (!player) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    // Asked before the name is checked, so a refused name counts as a write too.
    if (auto r = admitWrite(req)) return refused(res, *r, config_.now());
    auto name = http::textMember(*body, "displayName", res);
    if (!name) return;
    if (!games::validDisplayName(*name))
        return http::error(res, 400, "INVALID_DISPLAY_NAME",
                           "the display name must be 1 to 32 printable characters");
    // False here means the player was removed after authenticate() found it.
    if (!store_.renameGamesPlayer(player->playerId, *name))
        return http::error(res, 401, "INVALID_ID_TOKEN",
                           "the player of this token no longer exists");
    http::json(res, 200, {{"playerId", player->playerId}, {"displayName", *name}});
}

void GamesHandlers::submitScore(const Req& req, Res& res) {
    auto player = authenticate(req, res);
    if (!player) return;
    auto leaderboard = routeId(req, res, "INVALID_LEADERBOARD_ID");
    if (!leaderboard) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    // Comes before admitWrite(), so a mistyped leaderboard does not use up the address's writes. A
    // missing or invalid score, checked further down, does.
    if (auto r = games::unknownLeaderboard(store_, *leaderboard))
        return refused(res, *r, config_.now());
    if (auto r = admitWrite(req)) return refused(res, *r, config_.now());
    auto it = body->find("score");
    if (it == body->end() || it->is_null())
        return http::error(res, 400, "MISSING_SCORE", "'score' is required");
    // The unsigned case must come first, because is_number_integer() is also true for unsigned
    // values and a huge one would turn negative as int64_t. So 9007199254740992 fails the upper
    // bound, -1 fails in the signed branch, and 5.0 fails because it is a floating-point value.
    bool inRange = it->is_number_unsigned()  ? it->get<uint64_t>() <= uint64_t(games::kMaxScore)
                   : it->is_number_integer() ? it->get<int64_t>() >= 0
                                             : false;
    if (!inRange)
        return http::error(res, 400, "INVALID_SCORE",
                           "the score must be a whole number from 0 to 9007199254740991");
    // The conversion to int64_t cannot overflow after the range check. The reply shows the entry
    // the store returns, not the posted number.
    ScoreEntry e =
        store_.submitScore(*leaderboard, player->playerId, it->get<int64_t>(), config_.now());
    http::json(res, 200,
               {{"leaderboard", *leaderboard},
                {"player", scoreJson(e)},
                {"total", store_.scoreCount(*leaderboard)}});
}

void GamesHandlers::topScores(const Req& req, Res& res) {
    auto player = authenticate(req, res);
    if (!player) return;
    auto leaderboard = routeId(req, res, "INVALID_LEADERBOARD_ID");
    if (!leaderboard) return;
    if (auto r = games::unknownLeaderboard(store_, *leaderboard))
        return refused(res, *r, config_.now());
    int limit = games::kDefaultTop;
    if (req.hasParam("limit")) {
        std::string text = req.param("limit");
        size_t used = 0;
        long v = 0;
        // stol() throws on empty text, on text without a number and on a number too large for
        // long. Setting used to 0 sends all of these to the one check below.
        try {
            v = std::stol(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // stol() stops at the first character it cannot read, so used is compared with the whole
        // length: "50" uses 2 of 2 and passes, "50x" uses 2 of 3 and fails. The range is checked
        // while v is still a long, which makes the later cast to int lossless.
        if (used == 0 || used != text.size() || v < 1 || v > games::kMaxTop)
            return http::error(res, 400, "INVALID_LIMIT", "the limit is a number from 1 to 100");
        limit = int(v);
    }
    // Starts as an array so that an empty leaderboard answers [] and not null.
    Json entries = Json::array();
    for (auto& e : store_.topScores(*leaderboard, limit)) entries.push_back(scoreJson(e));
    // Looked up apart from the top entries, so players below the limit still see their own rank.
    // Without a score, "player" is null.
    auto mine = store_.playerScore(*leaderboard, player->playerId);
    http::json(res, 200,
               {{"leaderboard", *leaderboard},
                {"total", store_.scoreCount(*leaderboard)},
                {"entries", entries},
                {"player", mine ? scoreJson(*mine) : Json()}});
}

void GamesHandlers::myScore(const Req& req, Res& res) {
    auto player = authenticate(req, res);
    if (!player) return;
    auto leaderboard = routeId(req, res, "INVALID_LEADERBOARD_ID");
    if (!leaderboard) return;
    if (auto r = games::unknownLeaderboard(store_, *leaderboard))
        return refused(res, *r, config_.now());
    // Having no score yet is not an error: the reply is still 200, with "player" null.
    auto mine = store_.playerScore(*leaderboard, player->playerId);
    http::json(res, 200,
               {{"leaderboard", *leaderboard},
                {"total", store_.scoreCount(*leaderboard)},
                {"player", mine ? scoreJson(*mine) : Json()}});
}

void GamesHandlers::achievements(const Req& req, Res& res) {
    auto player = authenticate(req, res);
    if (!player) return;
    Json list = Json::array();
    for (auto& s : store_.playerAchievements(player->playerId)) list.push_back(achievementJson(s));
    http::json(res, 200, {{"achievements", list}});
}

void GamesHandlers::reportProgress(const Req& req, Res& res) {
    auto player = authenticate(req, res);
    if (!player) return;
    auto id = routeId(req, res, "INVALID_ACHIEVEMENT_ID");
    if (!id) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    // Unlike an unknown leaderboard, an unknown achievement is only found by the store call below,
    // so reporting to one counts as a write.
    if (auto r = admitWrite(req)) return refused(res, *r, config_.now());
    auto it = body->find("progress");
    if (it == body->end() || it->is_null())
        return http::error(res, 400, "MISSING_PROGRESS", "'progress' is required");
    // The type is tested first because get<double>() throws on a value that is not a number, such
    // as the string "5".
    if (!it->is_number() || !games::validProgress(it->get<double>()))
        return http::error(res, 400, "INVALID_PROGRESS",
                           "the progress must be a number from 0 to 9007199254740991");
    auto state = store_.reportProgress(*id, player->playerId, it->get<double>(), config_.now());
    if (!state)
        return http::error(res, 404, "ACHIEVEMENT_NOT_FOUND", "there is no achievement " + *id);
    Json j = achievementJson(*state);
    // Tells the client that this report did the unlocking, so it can announce the achievement
    // once.
    j["newlyUnlocked"] = state->newlyUnlocked;
    http::json(res, 200, j);
}

}  // namespace quillo::server::api
