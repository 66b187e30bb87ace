/*
 * Acts as the game's client of the games service: it signs a player in or creates one, reports
 * scores and progress, loads lists and opens the screens. Requests run as coroutines on a lane
 * with one worker, and results that change the client return through MainThread::post. Credentials
 * and token sit in Shared, guarded by its mutex and kept by shared pointer, so lane work can
 * outlast the client. Continuations on the main thread check the weak alive_ reference before they
 * touch the client. Until authenticate succeeds, reports and loads fail at once without a request.
 */
#include "platform/games/PlayGamesPlatform.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "platform/backend/Auth.h"
#include "platform/backend/HttpClient.h"
#include "platform/backend/Reply.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/games/GamesScreens.h"
#include "platform/games/GamesSettings.h"
#include "platform/l10n/L10n.h"

namespace quillo::games {

using backend::HttpClient;
using backend::HttpRequest;
using backend::HttpResponse;
using backend::Json;
using backend::LaneTask;
using backend::replyInteger;
using backend::replyText;
using backend::systemNow;

namespace {
const char* kCredentialEntry = "QuillomarGamesPlayer";
constexpr size_t kMaxReports = 64;

// Holds the one client of the process; empty until instance() is first called and again after
// resetInstance().
std::unique_ptr<PlayGamesPlatform>& slot() {
    static std::unique_ptr<PlayGamesPlatform> platform;
    return platform;
}
// Keeps a configuration given before the client exists; instance() consumes it.
std::optional<PlayGamesClientConfiguration>& pendingConfig() {
    static std::optional<PlayGamesClientConfiguration> config;
    return config;
}
bool& debugLog() {
    static bool on = false;
    return on;
}
void debug(const std::string& line) {
    if (debugLog()) qe::Log::info("PlayGames: " + line);
}

// One worker: reports reach the service, and complete, in the order they were made.
HttpClient& lane() {
    static HttpClient client(1);
    return client;
}

// A missing field or one of another type reads as false, and number() below likewise gives 0,
// because get would throw on a mismatched type.
bool flag(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}
double number(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0;
}

// Whole values print as integers. Others use 17 significant digits, enough to read back the same
// double: 0.5 gives "0.5", while 0.1 gives "0.10000000000000001".
std::string formatValue(double v) {
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18)
        return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Something other than an object yields no entry, so callers can skip it.
std::optional<LeaderboardEntry> entryFrom(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    return LeaderboardEntry{replyInteger(j, "rank"), replyText(j, "playerId"),
                            replyText(j, "displayName"), replyInteger(j, "score")};
}
}  // namespace

const char* gravityName(Gravity g) {
    switch (g) {
        case Gravity::Top:
            return "top";
        case Gravity::Center:
            return "center";
        case Gravity::Bottom:
            return "bottom";
    }
    // Values not handled above fall back to the bottom place.
    return "bottom";
}

// The player's credentials and token, shared with the lane's worker.
struct PlayGamesPlatform::Shared {
    std::mutex m;
    std::string playerId, secret, token, displayName;
    int64_t expiresAt = 0;
    std::function<int64_t()> clock;

    // The configuration may supply its own clock; the system time is used otherwise.
    int64_t now() const { return clock ? clock() : systemNow(); }

    // Stores a fresh token from a sign-in or player creation. It takes the mutex itself, so the
    // caller must not hold it: std::mutex cannot be locked twice by one thread.
    void accept(const Json& j) {
        std::lock_guard lock(m);
        token = replyText(j, "idToken");
        // With the clock at 1000 and no lifetime in the reply, the token expires at 4600.
        expiresAt = now() + replyInteger(j, "expiresIn", 3600);
        // A reply without a name leaves the known one in place.
        if (!replyText(j, "displayName").empty()) displayName = replyText(j, "displayName");
    }

    // On the lane: a new token from the device's secret. Returns the service's status (0 when
    // unreachable or the reply was not understood).
    LaneTask<int> signIn(HttpClient& http, std::string base) {
        HttpRequest req;
        req.method = "POST";
        req.url = base + "/v1/games/token";
        {
            // The lock covers only the reading of the credentials and ends before the co_await, so
            // the main thread is not blocked on the mutex for the length of a request.
            std::lock_guard lock(m);
            // Having no player is answered like a refusal by the service, so callers handle both
            // cases in one way.
            if (playerId.empty()) co_return 401;
            req.body = Json{{"playerId", playerId}, {"secret", secret}}.dump();
        }
        HttpResponse r = co_await http.request(req);
        if (r.status != 200) co_return r.status;
        // With exceptions turned off, a malformed body parses to a discarded value, which the
        // is_object test then rejects.
        Json j = Json::parse(r.body, nullptr, false);
        if (!j.is_object() || replyText(j, "idToken").empty()) co_return 0;
        accept(j);
        co_return 200;
    }

    // On the lane: creates a player. True with the new credentials in place.
    LaneTask<bool> createPlayer(HttpClient& http, std::string base, std::string name) {
        HttpRequest req;
        req.method = "POST";
        req.url = base + "/v1/games/players";
        Json body = Json::object();
        // The field is left out altogether when no name was configured.
        if (!name.empty()) body["displayName"] = name;
        req.body = body.dump();
        HttpResponse r = co_await http.request(req);
        if (r.status != 200) co_return false;
        Json j = Json::parse(r.body, nullptr, false);
        // All three values are needed: the id and secret to sign in later, the token for requests
        // now. If one is missing nothing is stored.
        if (!j.is_object() || replyText(j, "playerId").empty() || replyText(j, "secret").empty() ||
            replyText(j, "idToken").empty())
            co_return false;
        {
            // This scope must close before accept, which locks the same mutex.
            std::lock_guard lock(m);
            playerId = replyText(j, "playerId");
            secret = replyText(j, "secret");
        }
        accept(j);
        co_return true;
    }
};

// ---- instance

void PlayGamesPlatform::initializeInstance(PlayGamesClientConfiguration config) {
    // A configuration takes effect only if it arrives before the client is created; of several
    // early ones the last wins.
    if (slot()) {
        debug("already initialised; the configuration stays");
        return;
    }
    pendingConfig() = std::move(config);
}

PlayGamesPlatform& PlayGamesPlatform::instance() {
    auto& s = slot();
    if (!s) {
        // Defaults come before the client so that the identifier settings can be read as soon as
        // it exists.
        registerSettingDefaults();
        s.reset(new PlayGamesPlatform(pendingConfig().value_or(PlayGamesClientConfiguration{})));
        pendingConfig().reset();
    }
    return *s;
}

PlayGamesPlatform& PlayGamesPlatform::activate() {
    PlayGamesPlatform& p = instance();
    // Existing and being activated are separate: a client made by instance() alone still reports
    // false from isActivated().
    p.activated_ = true;
    debug("activated");
    return p;
}

bool PlayGamesPlatform::isActivated() {
    return slot() && slot()->activated_;
}

void PlayGamesPlatform::resetInstance() {
    // Destroying the client also lets its alive_ reference expire, so completions that are still
    // queued leave it alone.
    slot().reset();
    pendingConfig().reset();
}

void PlayGamesPlatform::setDebugLogEnabled(bool on) {
    debugLog() = on;
}

bool PlayGamesPlatform::debugLogEnabled() {
    return debugLog();
}

PlayGamesPlatform::PlayGamesPlatform(PlayGamesClientConfiguration config)
    : config_(std::move(config)), shared_(std::make_shared<Shared>()) {
    // Set before any work is posted to the lane, so this write needs no lock.
    shared_->clock = config_.clock;
    store_ =
        config_.credentials ? config_.credentials : credentials::CredentialStore::defaultStore();
}

PlayGamesPlatform::~PlayGamesPlatform() = default;

std::string PlayGamesPlatform::baseUrl() const {
    // The configured address goes before the setting. Trailing slashes are removed because the
    // request paths begin with one.
    std::string url = config_.baseUrl.empty() ? qe::Settings::text("BackendUrl") : config_.baseUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// ---- local user

bool LocalUser::authenticated() const {
    return platform_->authenticated_;
}
const std::string& LocalUser::id() const {
    return platform_->playerId_;
}
const std::string& LocalUser::userName() const {
    return platform_->displayName_;
}

// Takes one of three ways: already signed in, it resolves true at once; with a sign-in under way,
// it joins that one; otherwise it starts one on the lane. Simultaneous calls thus share a single
// attempt and do not create two players.
qe::Async<bool> LocalUser::authenticate(std::function<void(bool)> callback) {
    PlayGamesPlatform& p = *platform_;
    qe::Async<bool> result;
    if (callback) result.then([callback](const bool& ok) { callback(ok); });
    if (p.authenticated_) {
        result.resolveFromWorker(true);
        return result;
    }
    if (p.signIn_) {
        p.signIn_->then([result](const bool& ok) { result.resolve(ok); });
        return result;
    }
    // A set signIn_ marks the attempt as running until finishSignIn clears it.
    p.signIn_ = qe::Async<bool>();
    p.signIn_->then([result](const bool& ok) { result.resolve(ok); });

    // A saved player signs in again; without one (or when the service no longer knows it) a
    // new player is made.
    bool restoring = false;
    // A saved entry that cannot be parsed, or lacks the id or secret, is treated as no saved
    // player.
    if (auto saved = p.store_->get(kCredentialEntry)) {
        Json j = Json::parse(*saved, nullptr, false);
        if (j.is_object() && !replyText(j, "playerId").empty() && !replyText(j, "secret").empty()) {
            std::lock_guard lock(p.shared_->m);
            p.shared_->playerId = replyText(j, "playerId");
            p.shared_->secret = replyText(j, "secret");
            p.shared_->displayName = replyText(j, "displayName");
            restoring = true;
        }
    }
    auto shared = p.shared_;
    std::string base = p.baseUrl(), name = p.config_.displayName;
    std::weak_ptr<int> alive = p.alive_;
    PlayGamesPlatform* self = &p;
    // A separate handle for the worker, since signIn_ is gone if the client is destroyed before
    // the reply.
    qe::Async<bool> pending = *p.signIn_;
    lane().post([shared, base, name, restoring, alive, self, pending]() -> LaneTask<> {
        // Starts as a refusal, so that a device without a saved player goes straight to creation.
        // With one, 200 signs in, 401 leads to a new player, and any other status, such as 0 for
        // an unreachable service, fails while the saved entry is kept.
        int status = 401;
        if (restoring) status = co_await shared->signIn(lane(), base);
        bool unknown = status == 401;
        bool created = false;
        if (unknown) created = co_await shared->createPlayer(lane(), base, name);
        bool ok = status == 200 || created;
        qe::MainThread::post([shared, alive, self, pending, ok, created, unknown, restoring] {
            // The client is gone, so self must not be used; the waiting callers still get an
            // answer.
            if (alive.expired()) return pending.resolve(false);
            std::string id, secret, displayName;
            {
                // Copied out under the lock, so that the store and log calls below run without it.
                std::lock_guard lock(shared->m);
                id = shared->playerId;
                secret = shared->secret;
                displayName = shared->displayName;
            }
            // A new player overwrites the saved entry. The entry is removed only when the service
            // refused the old player and creating a new one failed too. A failed save just warns:
            // the player is signed in for this session.
            if (created) {
                Json entry = {{"playerId", id}, {"secret", secret}, {"displayName", displayName}};
                if (!self->store_->set(kCredentialEntry, entry.dump()))
                    qe::Log::warning("PlayGames: the player could not be saved on this device");
            } else if (restoring && unknown) {
                self->store_->remove(kCredentialEntry);  // the service no longer knows it
            }
            if (ok) {
                self->playerId_ = id;
                self->displayName_ = displayName;
            }
            debug(ok ? "signed in as " + displayName : "sign-in failed");
            self->finishSignIn(ok);
        });
    });
    return result;
}

void PlayGamesPlatform::finishSignIn(bool ok) {
    authenticated_ = ok;
    // Emptied before resolving, so a callback that calls authenticate again starts a new attempt
    // instead of joining the finished one. The reset is needed because a moved-from optional still
    // holds a value.
    auto pending = std::move(signIn_);
    signIn_.reset();
    if (pending) pending->resolve(ok);
}

// ---- requests

void PlayGamesPlatform::authorizedRequest(
    std::string method, std::string path, std::string body,
    std::function<void(int status, std::string body)> onWorker) {
    // Runs one request with a valid token where possible: it signs in first when the token is due,
    // and once more if the service says it expired. The address is read here on the calling
    // thread; the coroutine keeps its own copies of everything it needs.
    auto shared = shared_;
    std::string base = baseUrl();
    std::weak_ptr<int> alive = alive_;
    PlayGamesPlatform* self = this;
    lane().post([shared, base, method = std::move(method), path = std::move(path),
                 body = std::move(body), onWorker = std::move(onWorker), alive,
                 self]() -> LaneTask<> {
        // Builds the request anew each time, so the retry below carries the new token and not the
        // expired one. Without a token the header is left out.
        auto authorized = [&] {
            HttpRequest req;
            req.method = method;
            req.url = base + path;
            req.body = body;
            std::lock_guard lock(shared->m);
            if (!shared->token.empty())
                req.headers.push_back("Authorization: Bearer " + shared->token);
            return req;
        };
        int signIn = 200;
        bool due;
        {
            std::lock_guard lock(shared->m);
            // Renews 30 seconds early, so a token does not run out on its way: one that expires at
            // 4600 is due from 4570.
            due = shared->token.empty() || shared->now() >= shared->expiresAt - 30;
        }
        // A failed sign-in does not end the work here. The request still goes out, and its own
        // status is what onWorker receives.
        if (due) signIn = co_await shared->signIn(lane(), base);
        HttpRequest sent = authorized();  // named: g++ 12 frees some co_await temporaries twice
        HttpResponse r = co_await lane().request(sent);
        // Only a 401 that names an expired token is retried, and only once; other refusals go to
        // the caller as they are.
        if (r.status == 401 && r.body.find("TOKEN_EXPIRED") != std::string::npos) {
            signIn = co_await shared->signIn(lane(), base);
            if (signIn == 200) {
                sent = authorized();
                r = co_await lane().request(sent);
            }
        }
        // The variable stays 200 unless a token was asked for, so 401 here means the service
        // refused the saved credentials, not just this one request.
        if (signIn == 401) {
            // The service no longer knows this player: the next sign-in makes a new one.
            qe::MainThread::post([alive, self] {
                // Several queued requests can fail the same way; after the first has signed the
                // player out, the others do nothing.
                if (alive.expired() || !self->authenticated_) return;
                qe::Log::warning("PlayGames: the player is no longer known; signed out");
                self->authenticated_ = false;
            });
        }
        // Called on the lane's worker, so a callback that uses the client has to post to the main
        // thread itself.
        onWorker(r.status, std::move(r.body));
    });
}

void PlayGamesPlatform::record(Report r) {
    reports_.push_back(std::move(r));
    // Keeps the latest 64 reports; the 65th pushes out the oldest.
    if (reports_.size() > kMaxReports) reports_.erase(reports_.begin());
}

qe::Async<bool> PlayGamesPlatform::setDisplayName(const std::string& name) {
    qe::Async<bool> result;
    // An empty name is refused here without asking the service.
    if (!authenticated_ || name.empty()) {
        result.resolveFromWorker(false);
        return result;
    }
    std::weak_ptr<int> alive = alive_;
    // On the main thread: a name the service took is the player's from now on.
    auto done = [result, alive, this, name](bool ok) {
        if (alive.expired()) return result.resolve(false);
        if (ok) {
            displayName_ = name;
            {
                // Shared holds its own copy of the name, which the completion of a sign-in reads,
                // so both must change together.
                std::lock_guard lock(shared_->m);
                shared_->displayName = name;
            }
            // The device's saved player keeps the name it now has.
            if (auto saved = store_->get(kCredentialEntry)) {
                // Only the name is replaced, so the saved id and secret stay as they were. An
                // entry that is missing or unreadable is left alone.
                Json j = Json::parse(*saved, nullptr, false);
                if (j.is_object()) {
                    j["displayName"] = name;
                    store_->set(kCredentialEntry, j.dump());
                }
            }
        }
        // The name is the player's own data: the log says only what happened.
        debug(ok ? "the player's name was set" : "the name was refused");
        result.resolve(ok);
    };
    authorizedRequest("POST", "/v1/games/players/me", Json{{"displayName", name}}.dump(),
                      [done](int status, std::string) {
                          qe::MainThread::post([done, status] { done(status == 200); });
                      });
    return result;
}

qe::Async<bool> PlayGamesPlatform::tieToAccount(backend::Auth& auth) {
    qe::Async<bool> result;
    std::string token;
    {
        std::lock_guard lock(shared_->m);
        // Uses the same 30 second margin as ordinary requests, but starts no renewal: a token
        // closer to its end is left empty and the call answers false.
        if (shared_->now() < shared_->expiresAt - 30) token = shared_->token;
    }
    // Asked again at the next chance when the games token is not fresh.
    if (!authenticated_ || token.empty() || !auth.currentUser()) {
        result.resolveFromWorker(false);
        return result;
    }
    HttpRequest req;
    req.method = "POST";
    req.url = auth.baseUrl() + "/v1/games/owner";
    req.body = Json{{"gamesToken", token}}.dump();
    // Sent through the account's own authorised request, with the games token in the body, so one
    // request speaks for both. The reply does not touch this client, hence no alive check.
    auth.authorizedRequest(std::move(req), [result](HttpResponse r) {
        bool ok = r.status == 200;
        qe::MainThread::post([result, ok] {
            debug(ok ? "the player is tied to the account" : "the account tie was refused");
            result.resolve(ok);
        });
    });
    return result;
}

qe::Async<bool> PlayGamesPlatform::report(const std::string& path, const std::string& body,
                                          Report r, std::function<void(bool)> callback,
                                          bool popupOnUnlock) {
    // Recorded before the sign-in check, so the record also holds reports that were not sent or
    // that failed.
    record(r);
    qe::Async<bool> result;
    if (callback) result.then([callback](const bool& ok) { callback(ok); });
    std::string what = r.kind + " " + r.id + " " + formatValue(r.value);
    if (!authenticated_) {
        debug("not signed in; " + what + " not reported");
        // The report is not kept for sending after a later sign-in; the caller sees false.
        result.resolveFromWorker(false);
        return result;
    }
    std::weak_ptr<int> alive = alive_;
    authorizedRequest(
        "POST", path, body,
        [result, alive, this, what, popupOnUnlock](int status, std::string reply) {
            qe::MainThread::post([=, this] {
                bool ok = status == 200;
                // Only the log line and the notice depend on the client still existing; the result
                // below is resolved either way with what the service answered.
                if (!alive.expired()) {
                    debug((ok ? "reported " : "could not report ") + what);
                    Json j = Json::parse(reply, nullptr, false);
                    // The notice needs the service's own newlyUnlocked flag, so an accepted
                    // progress report without it shows nothing.
                    if (ok && popupOnUnlock && j.is_object() && flag(j, "newlyUnlocked"))
                        showPopup(qe::L10n::text("Achievementunlocked") + replyText(j, "title"),
                                  gravity_, config_.popupSeconds);
                }
                result.resolve(ok);
            });
        });
    return result;
}

qe::Async<bool> PlayGamesPlatform::reportScore(long score, const std::string& leaderboardId,
                                               std::function<void(bool)> callback) {
    // The identifier is encoded because it becomes one segment of the path. The body sends the
    // score as an integer, while the record holds a double, exact for whole numbers up to 2^53.
    return report("/v1/games/leaderboards/" + backend::encodeSegment(leaderboardId) + "/scores",
                  Json{{"score", score}}.dump(), {"score", leaderboardId, double(score)},
                  std::move(callback), false);
}

qe::Async<bool> PlayGamesPlatform::reportProgress(const std::string& achievementId, double progress,
                                                  std::function<void(bool)> callback) {
    // The last argument lets a reply raise the unlock notice, which scores do not ask for.
    return report("/v1/games/achievements/" + backend::encodeSegment(achievementId) + "/progress",
                  Json{{"progress", progress}}.dump(), {"achievement", achievementId, progress},
                  std::move(callback), true);
}

backend::Task<LeaderboardScores> PlayGamesPlatform::loadScores(const std::string& leaderboardId,
                                                               int limit) {
    using R = backend::BackendResult<LeaderboardScores>;
    backend::Task<LeaderboardScores> task;
    // Resolved as a failure instead of left open, so a waiting screen can show its error text.
    if (!authenticated_) {
        task.resolveFromWorker(R::failed("NOT_SIGNED_IN", "Not signed in to the games service"));
        return task;
    }
    authorizedRequest("GET",
                      "/v1/games/leaderboards/" + backend::encodeSegment(leaderboardId) +
                          "/scores?limit=" + std::to_string(limit),
                      {}, [task](int status, std::string body) {
                          // Parsing and resolving happen on the worker. The callback uses only the
                          // task and the reply, not the client, so it needs no alive check.
                          Json j = Json::parse(body, nullptr, false);
                          if (status != 200 || !j.is_object() || !j.contains("entries"))
                              return task.resolveFromWorker(
                                  backend::failureOf<LeaderboardScores>({status, std::move(body)}));
                          LeaderboardScores s;
                          s.leaderboardId = replyText(j, "leaderboard");
                          s.total = replyInteger(j, "total");
                          // Items that are not objects are skipped, and the rest of the list is
                          // kept.
                          for (auto& e : j["entries"])
                              if (auto entry = entryFrom(e)) s.entries.push_back(*entry);
                          // A player field that is null or otherwise not an object leaves s.player
                          // empty, and the screen then adds no row of its own for the player.
                          if (j.contains("player")) s.player = entryFrom(j["player"]);
                          task.resolveFromWorker(R::ok(std::move(s)));
                      });
    return task;
}

backend::Task<std::vector<Achievement>> PlayGamesPlatform::loadAchievements() {
    using R = backend::BackendResult<std::vector<Achievement>>;
    backend::Task<std::vector<Achievement>> task;
    if (!authenticated_) {
        task.resolveFromWorker(R::failed("NOT_SIGNED_IN", "Not signed in to the games service"));
        return task;
    }
    authorizedRequest("GET", "/v1/games/achievements", {}, [task](int status, std::string body) {
        Json j = Json::parse(body, nullptr, false);
        // A 200 reply without a list of achievements counts as a failure too, so it is not
        // mistaken for an empty list.
        if (status != 200 || !j.is_object() || !j.contains("achievements") ||
            !j["achievements"].is_array())
            return task.resolveFromWorker(
                backend::failureOf<std::vector<Achievement>>({status, std::move(body)}));
        std::vector<Achievement> list;
        // Missing fields read as empty text, zero or false: an achievement without a target
        // arrives with target 0, which the screen draws as an empty ring.
        for (auto& a : j["achievements"])
            if (a.is_object())
                list.push_back({replyText(a, "id"), replyText(a, "title"), number(a, "target"),
                                number(a, "progress"), flag(a, "unlocked")});
        task.resolveFromWorker(R::ok(std::move(list)));
    });
    return task;
}

// ---- screens

void PlayGamesPlatform::showLeaderboardUI() {
    // The identifier comes from the settings, where it defaults to its own key, so another
    // leaderboard can be configured without a code change.
    showLeaderboardUI(qe::Settings::text(kLeaderboardChampionsLeague));
}

void PlayGamesPlatform::showLeaderboardUI(const std::string& leaderboardId) {
    showScreen(true, leaderboardId);
}

void PlayGamesPlatform::showAchievementsUI() {
    showScreen(false, {});
}

// Opens the screen first and then starts the load, so the player sees the loading message while
// the request runs.
void PlayGamesPlatform::showScreen(bool leaderboard, const std::string& leaderboardId) {
    if (!authenticated_) {
        debug("not signed in; no screen to show");
        return;
    }
    GamesScreen* screen = openScreen(leaderboard ? "leaderboard" : "achievements");
    // Without an active scene there is no screen, and no request is made either.
    if (!screen) return;
    // Asks for ten entries, as many as the screen draws before the place it keeps for the player's
    // own row.
    if (leaderboard)
        screen->showScores(loadScores(leaderboardId, 10));
    else
        screen->showAchievements(loadAchievements());
}

// ---- report record

std::vector<Report> PlayGamesPlatform::reports() {
    // Returns a copy, empty when there is no client; asking does not create one.
    return slot() ? slot()->reports_ : std::vector<Report>{};
}

std::string PlayGamesPlatform::reportsText() {
    std::string out;
    // Gives one line per report, oldest first: a score of 120 reads "score
    // leaderboard_champions_league 120" under the default identifier.
    for (auto& r : reports()) out += r.kind + " " + r.id + " " + formatValue(r.value) + "\n";
    return out;
}

void PlayGamesPlatform::clearReports() {
    if (slot()) slot()->reports_.clear();
}

namespace {
// Registers the reset during static initialisation. The debug switch lives outside the client, so
// resetInstance does not cover it and it is turned off separately.
[[maybe_unused]] const bool kReset =
    qe::ProcessState::onReset(qe::ResetStage::Services, "games service", [] {
        PlayGamesPlatform::resetInstance();
        debugLog() = false;
    });
}  // namespace

}  // namespace quillo::games
