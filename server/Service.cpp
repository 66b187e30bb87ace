/*
 * Sets up the service's keys, first data and routes, and holds the session code that the handlers
 * share. install() binds each path to a handler, and most requests first pass through a check for
 * due housekeeping. Handlers that need a signed-in user call authenticate(), and those that sign
 * someone in call issueSession(), so tokens are made and checked in one place. The signing key,
 * directly or through keys derived from it, stands behind ID tokens, games tokens and phone codes.
 */
#include "server/Service.h"

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "server/Admin.h"
#include "server/Ads.h"
#include "server/Cpus.h"
#include "server/Crypto.h"
#include "server/Games.h"
#include "server/Http.h"
#include "server/JsonTree.h"
#include "server/Messaging.h"
#include "server/Router.h"

namespace quillo::server {

namespace {
// The setting, or the key every instance on the store shares: the first one to start stores its
// key file's key (a file store keeps one beside it, and an older install keeps its tokens valid)
// or a new one.
std::string signingKey(const ServerConfig& c, Store& store) {
    crypto::init();
    // A configured key is used as it is and never reaches the store. Its 32 bytes take 43
    // characters in base64url.
    if (!c.tokenKey.empty()) {
        auto key = crypto::fromBase64url(c.tokenKey);
        if (!key || key->size() < 32)
            throw std::runtime_error("Backend.TokenKey must be at least 32 bytes in base64url");
        return *key;
    }
    std::string file = c.dataDir + "/backend.key";
    // A store for one host uses the key file in any case. A shared store uses it only if it
    // already exists; otherwise the candidate is random.
    bool useFile = !store.servesManyHosts() || ::access(file.c_str(), F_OK) == 0;
    std::string candidate = useFile ? crypto::loadOrCreateKey(file) : crypto::randomBytes(32);
    // The result may be another instance's key and not the candidate. The constructor calls this
    // function three times and relies on getting the same key each time.
    return store.sharedKey("token-signing", candidate);
}

// A store that has never had a configuration value starts with the operator's seed file, so a
// fresh install shows what the operator meant it to; later starts leave the values alone.
void seedRemoteConfig(Store& store, const std::string& file, int64_t now) {
    if (file.empty() || store.config().version != 0) return;
    std::ifstream in(file);
    // Parsing without exceptions lets a missing or broken file end in the warning below instead of
    // stopping the start.
    Json seed = Json::parse(in, nullptr, false);
    if (!in.is_open() || seed.is_discarded() || !seed.is_object()) {
        std::cerr << "backend: configuration seed " << file << " is not a JSON object; skipped\n";
        return;
    }
    for (auto& [key, entry] : seed.items()) {
        std::string why = "each value is {\"type\": …, \"value\": \"…\"}";
        // The order matters: the type tests come before get(), which throws on a value that is not
        // a string.
        bool ok = validSegment(key, 256) && entry.is_object() &&
                  entry.value("type", Json()).is_string() &&
                  entry.value("value", Json()).is_string() &&
                  admin::validConfigValue(entry["type"].get<std::string>(),
                                          entry["value"].get<std::string>(), why);
        if (!ok) {
            std::cerr << "backend: configuration seed: " << key << ": " << why << "; skipped\n";
            // One bad entry does not keep the others from being loaded.
            continue;
        }
        store.setConfig(
            {key, entry["type"].get<std::string>(), entry["value"].get<std::string>(), 0, now});
    }
}
}  // namespace

// The initializers read config_ because the parameter has been moved from by then. The games key
// and the phone code key are derived from the signing key with different labels, so a value made
// with one does not pass under another, and all instances that share the signing key agree on all
// three.
Service::Service(ServerConfig config, Store& store)
    : config_(std::move(config)),
      store_(store),
      signer_(signingKey(config_, store)),
      gamesSigner_(crypto::hmacSha256(signingKey(config_, store), "quillomar-games-token-key")),
      geo_(config_.geoDatabase, config_.geoDatabaseV6, config_.localGeo),
      mailer_(config_, store_),
      codeKey_(crypto::hmacSha256(signingKey(config_, store), "quillomar-phone-code-key")),
      jwks_(
          [this](const std::string& url, int64_t& cacheSeconds) -> std::optional<std::string> {
              // Our own provider's keys are at hand; asking ourselves over HTTP could wait on a
              // worker that is busy asking.
              if (devIdp() && url == devIssuer() + "/jwks")
                  return Json{{"keys", Json::array({devKey().publicJwk()})}}.dump();
              return jwt::httpGet(url, cacheSeconds);
          },
          [this] { return config_.now(); }, config_.jwksMinRefreshSeconds),
      verifier_(jwks_, [this] { return config_.now(); }) {
    // Limits how many password hashes run at once; zero or less means one for each usable CPU.
    crypto::passwordGate().resize(config_.passwordHashesAtOnce > 0 ? config_.passwordHashesAtOnce
                                                                   : usableCpus());
    games::addDefaultAchievements(store_);
    ads::seedHouseCreatives(store_, config_.adCreativesDir, config_.now());
    seedRemoteConfig(store_, config_.configSeedFile, config_.now());
    push_ = std::make_unique<messaging::PushHub>(store_, config_);
}

Service::~Service() = default;

const jwt::RsaKey& Service::devKey() {
    // Makes or loads the key on first use, once even when several threads ask together. If this
    // throws, the next call tries again.
    std::call_once(devKeyOnce_, [this] {
        // Instances on a shared store sign with one key, whichever of them the provider's
        // pages were served by.
        if (store_.servesManyHosts()) {
            // The generated key is only a candidate. The one the store returns is used, which may
            // come from another instance.
            std::string pem = store_.sharedKey("dev-idp-rsa", jwt::RsaKey::generate().privatePem());
            auto key = jwt::RsaKey::fromPrivatePem(pem);
            if (!key) throw std::runtime_error("store: the development provider's key is damaged");
            devKey_ = std::make_unique<jwt::RsaKey>(std::move(*key));
            return;
        }
        devKey_ = std::make_unique<jwt::RsaKey>(
            jwt::RsaKey::loadOrCreate(config_.dataDir + "/devidp-key.pem"));
    });
    return *devKey_;
}

// Runs on the thread of an ordinary request. The exchange lets one thread through per round: with
// due 100, now 130 and an interval of 60, the winner sets the next time to 190, and the others see
// a changed value and return.
void Service::housekeepIfDue() {
    int64_t now = config_.now();
    int64_t due = nextHousekeeping_.load();
    if (now < due ||
        !nextHousekeeping_.compare_exchange_strong(due, now + config_.housekeepingSeconds))
        return;
    // A failure is only logged, so the request that happened to trigger the round still gets its
    // answer.
    try {
        housekeep(now);
    } catch (const std::exception& e) {
        std::cerr << "backend: housekeeping: " << e.what() << "\n";
    }
}

void Service::housekeep(int64_t now) {
    // Bounded per round, so the request that runs it stays quick; the rest goes next time.
    constexpr int kRows = 1000;
    store_.purgeAccounts(now, kRows);
    store_.purgeAttempts(now, kRows);
    // Rows are kept for a set time: with now 10000 and 600 seconds to keep, the cut-off is 9400.
    store_.purgeOutbox(now - config_.outboxKeepSeconds, kRows);
    store_.purgeMessages(now - config_.messageKeepSeconds, kRows);
}

void Service::install(http::Router& r) {
    // Wraps a member function as a route handler that looks for due housekeeping first.
    auto bind = [this](void (Service::*fn)(const Req&, Res&)) {
        return [this, fn](const Req& req, Res& res) {
            housekeepIfDue();
            (this->*fn)(req, res);
        };
    };
    // Registered without the wrapper, so a ping never runs housekeeping.
    r.get("/v1/ping", [](const Req&, Res& res) { res.status = 204; });
    r.post("/v1/auth/signUp", bind(&Service::signUp));
    r.post("/v1/auth/signIn", bind(&Service::signIn));
    r.post("/v1/auth/token", bind(&Service::refresh));
    r.get("/v1/auth/me", bind(&Service::me));
    r.post("/v1/auth/update", bind(&Service::update));
    r.post("/v1/auth/reauthenticate", bind(&Service::reauthenticate));
    r.post("/v1/auth/signOut", bind(&Service::signOut));
    r.post("/v1/auth/sendReset", bind(&Service::sendReset));
    r.post("/v1/auth/sendVerification", bind(&Service::sendVerification));
    r.post("/v1/auth/resetPassword", bind(&Service::resetPassword));
    r.post("/v1/auth/verifyEmail", bind(&Service::verifyEmail));
    r.get("/v1/auth/action", bind(&Service::actionPage));
    r.post("/v1/auth/google", bind(&Service::googleSignIn));
    r.post("/v1/auth/phone/send", bind(&Service::phoneSend));
    r.post("/v1/auth/phone/verify", bind(&Service::phoneVerify));
    r.post("/v1/auth/link", bind(&Service::link));
    // Without the development provider these paths are not registered and get the router's 404.
    if (devIdp()) {
        r.get("/v1/devidp/.well-known/openid-configuration", bind(&Service::idpDiscovery));
        r.get("/v1/devidp/jwks", bind(&Service::idpJwks));
        r.get("/v1/devidp/authorize", bind(&Service::idpAuthorizePage));
        r.post("/v1/devidp/authorize", bind(&Service::idpAuthorize));
        r.post("/v1/devidp/token", bind(&Service::idpToken));
        r.post("/v1/devidp/revoke", bind(&Service::idpRevoke));
        r.get("/v1/devidp/userinfo", bind(&Service::idpUserInfo));
        r.get("/v1/devidp/avatar/{}", bind(&Service::idpAvatar));
    }
    // The handler receives the rest of the path, slashes included, as its one capture.
    r.get("/v1/db/*", bind(&Service::dbGet));
    r.put("/v1/db/*", bind(&Service::dbPut));
    r.get("/v1/config", bind(&Service::getConfig));
    r.post("/v1/forms/*", bind(&Service::postForm));
    r.get("/v1/geo", bind(&Service::geo));
    r.get("/v1/privacy", bind(&Service::privacyPage));
    r.get("/v1/app", bind(&Service::appPage));
    r.get("/v1/promo", bind(&Service::promoCampaign));
    r.get("/v1/promo/image", bind(&Service::promoImage));
    r.post("/v1/messaging/register", bind(&Service::messagingRegister));
    r.get("/v1/messaging/device", bind(&Service::messagingDevice));
    r.post("/v1/messaging/topics/{}", bind(&Service::messagingTopic));
    // Shares its handler with the POST route above, so the two differ only in the request's
    // method.
    r.add("DELETE", "/v1/messaging/topics/{}", bind(&Service::messagingTopic));
    r.get("/v1/messaging/stream", bind(&Service::messagingStream));
    r.post("/v1/games/players", bind(&Service::gamesCreatePlayer));
    r.post("/v1/games/token", bind(&Service::gamesToken));
    r.get("/v1/games/players/me", bind(&Service::gamesMe));
    r.post("/v1/games/leaderboards/{}/scores", bind(&Service::gamesSubmitScore));
    r.get("/v1/games/leaderboards/{}/scores", bind(&Service::gamesTopScores));
    // Does not clash with the route above, because a pattern must match the whole path.
    r.get("/v1/games/leaderboards/{}/scores/me", bind(&Service::gamesMyScore));
    r.get("/v1/games/achievements", bind(&Service::gamesAchievements));
    r.post("/v1/games/achievements/{}/progress", bind(&Service::gamesReportProgress));
    r.post("/v1/ads/request", bind(&Service::adsRequest));
    r.get("/v1/ads/creatives/{}", bind(&Service::adsCreative));
    r.post("/v1/ads/events", bind(&Service::adsEvent));
}

// The settings decide whether a forwarded address is believed. The SMS limits count by this
// result.
std::string Service::callerAddress(const Req& req) const {
    return http::clientAddress(req, config_.trustForwardedFor, config_.trustedProxies);
}

// Checks the token first and then its session in the store, so a session that has ended is refused
// even while its token has not yet expired. On failure the 401 is already written and the caller
// must just return.
std::optional<Service::Caller> Service::authenticate(const Req& req, Res& res) {
    auto claims = tokenClaims(req, res);
    if (!claims || !sessionLive(store_.sessionById(claims->sid), *claims, res)) return std::nullopt;
    return Caller{claims->uid, claims->sid, claims->authTime};
}

std::optional<IdClaims> Service::tokenClaims(const Req& req, Res& res) {
    std::string_view token = http::bearerView(req);
    if (token.empty()) {
        http::error(res, 401, "MISSING_TOKEN", "sign in first: the request carries no ID token");
        return std::nullopt;
    }
    // The claims may be used only after this check, so the expiry is tested afterwards.
    auto claims = signer_.verify(token);
    if (!claims) {
        http::error(res, 401, "INVALID_ID_TOKEN", "the ID token is not valid");
        return std::nullopt;
    }
    // A token is already expired in the second named by expiresAt. The separate code tells the
    // client to refresh and not to sign in again.
    if (claims->expiresAt <= config_.now()) {
        http::error(res, 401, "TOKEN_EXPIRED", "the ID token has expired; refresh it");
        return std::nullopt;
    }
    return claims;
}

bool Service::sessionLive(const std::optional<SessionRecord>& session, const IdClaims& claims,
                          Res& res) {
    // The uid is passed along so that the session is tested against the token's user as well.
    if (Store::live(session, claims.uid)) return true;
    http::error(res, 401, "INVALID_ID_TOKEN", "the session of this ID token has ended");
    return false;
}

// The one place that decides which account fields a client sees; both link() and tokensFor() use
// it.
Json userJson(const UserRecord& u) {
    return {{"uid", u.uid},
            {"email", u.email},
            {"displayName", u.displayName},
            {"photoUrl", u.photoUrl},
            {"phoneNumber", u.phoneNumber},
            {"providerId", u.providerId},
            {"emailVerified", u.emailVerified},
            {"language", u.language}};
}

Json Service::tokensFor(const SessionRecord& s, const UserRecord& user) {
    int64_t now = config_.now();
    // authTime comes from the session and not from now, so a new ID token does not pass for a
    // fresh sign-in. With now 1000 and a lifetime of 3600 the token expires at 4600.
    IdClaims c{user.uid, s.sid, now, now + config_.idTokenSeconds, s.authTime};
    Json j = userJson(user);
    j["idToken"] = signer_.sign(c);
    j["expiresIn"] = config_.idTokenSeconds;
    return j;
}

// Starts a new session for a user and returns the profile with both tokens. Callers add their own
// fields, such as isNewUser, before they reply.
Json Service::issueSession(const UserRecord& user, Res&) {
    int64_t now = config_.now();
    SessionRecord s;
    s.sid = crypto::randomToken(16);
    std::string refreshToken = newRefreshToken(s.sid);
    s.uid = user.uid;
    // Only the hash is stored, so the refresh token can be given out here and not read back later.
    s.refreshHash = crypto::sha256Hex(refreshToken);
    s.createdAt = now;
    s.authTime = now;
    s.expiresAt = now + config_.refreshTokenSeconds;
    // The session is saved before the tokens leave, because authenticate() looks it up by the sid
    // in the ID token.
    store_.createSession(s);
    Json j = tokensFor(s, user);
    j["refreshToken"] = refreshToken;
    return j;
}

std::string Service::newRefreshToken(const std::string& sid) const {
    // The session id stands in front of the dot in the clear; the secret is the random part after
    // it.
    return sid + "." + crypto::randomToken(32);
}

std::string Service::hashPassword(const std::string& password) const {
    // The cost limits come from the settings, so raising them makes new hashes slower to compute.
    return crypto::hashPassword(password, {config_.passwordOpsLimit, config_.passwordMemLimit});
}

}  // namespace quillo::server
