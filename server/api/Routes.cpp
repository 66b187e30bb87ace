/*
 * Builds the server's handlers around one configuration and one store, then maps URL paths to
 * their methods. Construction fetches the token signing key, derives further keys from it, sizes
 * the password gate and seeds the store. setBaseUrl then supplies the service's address, and
 * install registers the routes, most of them through a wrapper that runs housekeeping and turns
 * exceptions into replies. The registered lambdas keep pointers into this object, so it has to
 * outlive the router that holds them.
 */
#include "server/api/Routes.h"

#include <unistd.h>

#include <iostream>

#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/core/Ads.h"
#include "server/core/Games.h"
#include "server/core/RemoteConfig.h"
#include "server/util/Cpus.h"

namespace quillo::server::api {

namespace {
// The setting, or the key every instance on the store shares: the first one to start stores its
// key file's key (a file store keeps one beside it, and an older install keeps its tokens valid)
// or a new one.
std::string signingKey(const ServerConfig& c, Store& store) {
    // libsodium has to be started before the key functions below are used, and this runs while
    // members are still being initialised, ahead of the constructor's body.
    crypto::init();
    // A configured key returns early, with neither the key file nor the store consulted, so
    // instances agree on it only when they are all given the same setting.
    if (!c.tokenKey.empty()) {
        auto key = crypto::fromBase64url(c.tokenKey);
        // The limit counts decoded bytes, not characters: 43 characters of unpadded base64url give
        // 32 bytes and pass, 42 give 31 and are refused. Text with '=' padding does not decode and
        // ends in the same error.
        if (!key || key->size() < 32)
            throw std::runtime_error("Backend.TokenKey must be at least 32 bytes in base64url");
        return *key;
    }
    std::string file = c.dataDir + "/backend.key";
    // For a store that serves many hosts, the file is read only if it already exists; otherwise
    // the candidate is random and no file is created.
    bool useFile = !store.servesManyHosts() || ::access(file.c_str(), F_OK) == 0;
    std::string candidate = useFile ? crypto::loadOrCreateKey(file) : crypto::randomBytes(32);
    // Each call may bring a different random candidate, so the store's answer, not the candidate,
    // is the key to use. The constructor calls this function four times and relies on getting the
    // same key each time.
    return store.sharedKey("token-signing", candidate);
}
}  // namespace

// Members are initialised in the order Routes.h declares them, whatever the order here, and later
// ones take earlier ones as arguments: signer_ before sessions_, sessions_ before callers_,
// messaging_ before health_. Each HMAC label gives its own key from the same signing key, so
// changing a label changes that key alone.
Routes::Routes(ServerConfig config, Store& store)
    : config_(std::move(config)),
      store_(store),
      publicBase_(config_.publicUrl),
      housekeeping_(config_, store),
      signer_(signingKey(config_, store)),
      mailer_(config_, store),
      sessions_(config_, store, signer_),
      callers_(sessions_, store),
      devKey_(store, config_.dataDir),
      idTokens_(config_, devKey_, publicBase_),
      phone_(config_, store, mailer_,
             crypto::hmacSha256(signingKey(config_, store), "quillomar-phone-code-key")),
      accountRules_(config_, store, sessions_, mailer_),
      providers_(config_, store, sessions_, idTokens_, phone_),
      devIdpRules_(config_, store, devKey_, publicBase_),
      accounts_(config_, accountRules_, callers_, baseUrl_,
                crypto::hmacSha256(signingKey(config_, store), "quillomar-csrf-key")),
      identity_(config_, callers_, providers_),
      devIdp_(config_, devIdpRules_),
      tree_(config_, store, callers_),
      info_(config_, store),
      games_(config_, store, callers_,
             crypto::hmacSha256(signingKey(config_, store), "quillomar-games-token-key")),
      ads_(config_, store),
      messaging_(config_, store, callers_),
      health_(config_, store, messaging_),
      webApp_(config_.webRoot) {
    // The gate is shared by the whole process. A setting of 3 allows 3 hashes at once; 0 or a
    // negative number falls back to the usable CPU count.
    crypto::passwordGate().resize(config_.passwordHashesAtOnce > 0 ? config_.passwordHashesAtOnce
                                                                   : usableCpus());
    // These calls run on every start, so they also meet stores that earlier starts have filled.
    games::addDefaultAchievements(store_);
    games::addDefaultLeaderboards(store_, config_.now());
    ads::seedHouseCreatives(store_, config_.adCreativesDir, config_.now());
    remoteconfig::seed(store_, config_.configSeedFile, config_.now(), std::cerr);
}

Routes::~Routes() = default;

void Routes::setBaseUrl(std::string url) {
    baseUrl_ = std::move(url);
    // Without a configured public URL, publicBase_ follows baseUrl_. Both are assigned without a
    // lock, which is why this has to happen before serving.
    publicBase_ = config_.publicUrl.empty() ? baseUrl_ : config_.publicUrl;
}

void Routes::install(http::Router& r) {
    // Every handler runs the housekeeping that is due, and a failure it cannot mend is answered
    // here (503 while the store is out of reach).
    auto bind = [this](auto* area, auto fn) {
        return [this, area, fn](const Req& req, Res& res) {
            housekeeping_.runIfDue();
            try {
                (area->*fn)(req, res);
            } catch (const std::exception&) {
                fail(req, res, std::current_exception());
            }
        };
    };
    using A = AccountHandlers;
    using I = IdentityHandlers;
    using D = DevIdpHandlers;
    using F = InfoHandlers;
    using M = MessagingHandlers;
    using G = GamesHandlers;
    r.get("/v1/ping", [](const Req&, Res& res) { res.status = 204; });
    // Cheap and without housekeeping: probes come often.
    r.get("/healthz", [this](const Req& q, Res& s) { health_.healthz(q, s); });
    r.get("/readyz", [this](const Req& q, Res& s) { health_.readyz(q, s); });
    r.get("/metrics", [this](const Req& q, Res& s) { health_.metrics(q, s); });
    r.post("/v1/auth/signUp", bind(&accounts_, &A::signUp));
    r.post("/v1/auth/signIn", bind(&accounts_, &A::signIn));
    r.post("/v1/auth/token", bind(&accounts_, &A::refresh));
    r.get("/v1/auth/me", bind(&accounts_, &A::me));
    r.post("/v1/auth/update", bind(&accounts_, &A::update));
    r.post("/v1/auth/reauthenticate", bind(&accounts_, &A::reauthenticate));
    r.post("/v1/auth/signOut", bind(&accounts_, &A::signOut));
    r.post("/v1/auth/sendReset", bind(&accounts_, &A::sendReset));
    r.post("/v1/auth/sendVerification", bind(&accounts_, &A::sendVerification));
    r.post("/v1/auth/resetPassword", bind(&accounts_, &A::resetPassword));
    r.post("/v1/auth/verifyEmail", bind(&accounts_, &A::verifyEmail));
    r.get("/v1/auth/action", bind(&accounts_, &A::actionPage));
    r.post("/v1/auth/delete", bind(&accounts_, &A::deleteAccount));
    r.get("/v1/auth/export", bind(&accounts_, &A::exportData));
    r.get("/v1/account/delete", bind(&accounts_, &A::deletionPage));
    r.post("/v1/account/delete", bind(&accounts_, &A::deletionStep));
    r.post("/v1/auth/google", bind(&identity_, &I::googleSignIn));
    r.post("/v1/auth/phone/send", bind(&identity_, &I::phoneSend));
    r.post("/v1/auth/phone/verify", bind(&identity_, &I::phoneVerify));
    r.post("/v1/auth/link", bind(&identity_, &I::link));
    // Decided once, at install: when the development provider is off, its paths are not registered
    // at all.
    if (idTokens_.devIdp()) {
        r.get("/v1/devidp/.well-known/openid-configuration", bind(&devIdp_, &D::discovery));
        r.get("/v1/devidp/jwks", bind(&devIdp_, &D::jwks));
        r.get("/v1/devidp/authorize", bind(&devIdp_, &D::authorizePage));
        r.post("/v1/devidp/authorize", bind(&devIdp_, &D::authorize));
        r.post("/v1/devidp/token", bind(&devIdp_, &D::token));
        r.post("/v1/devidp/revoke", bind(&devIdp_, &D::revoke));
        r.get("/v1/devidp/userinfo", bind(&devIdp_, &D::userInfo));
        r.post("/v1/devidp/userinfo", bind(&devIdp_, &D::userInfo));
        r.get("/v1/devidp/avatar/{}", bind(&devIdp_, &D::avatar));
    }
    r.get("/v1/db/*", bind(&tree_, &TreeHandlers::get));
    r.put("/v1/db/*", bind(&tree_, &TreeHandlers::put));
    r.get("/v1/config", bind(&info_, &F::config));
    r.post("/v1/forms/*", bind(&info_, &F::postForm));
    r.get("/v1/geo", bind(&info_, &F::geo));
    r.get("/v1/privacy", bind(&info_, &F::privacyPage));
    r.get("/v1/app", bind(&info_, &F::appPage));
    r.get("/v1/promo", bind(&info_, &F::promoCampaign));
    r.get("/v1/promo/image", bind(&info_, &F::promoImage));
    r.post("/v1/messaging/register", bind(&messaging_, &M::registerDevice));
    r.get("/v1/messaging/device", bind(&messaging_, &M::device));
    // POST and DELETE share one method, so it can tell them apart only by the request.
    r.post("/v1/messaging/topics/{}", bind(&messaging_, &M::topic));
    r.add("DELETE", "/v1/messaging/topics/{}", bind(&messaging_, &M::topic));
    r.get("/v1/messaging/stream", bind(&messaging_, &M::stream));
    r.post("/v1/messaging/owner", bind(&messaging_, &M::claim));
    r.post("/v1/games/players", bind(&games_, &G::createPlayer));
    r.post("/v1/games/token", bind(&games_, &G::token));
    r.post("/v1/games/owner", bind(&games_, &G::claim));
    r.get("/v1/games/players/me", bind(&games_, &G::me));
    r.post("/v1/games/players/me", bind(&games_, &G::rename));
    r.post("/v1/games/leaderboards/{}/scores", bind(&games_, &G::submitScore));
    r.get("/v1/games/leaderboards/{}/scores", bind(&games_, &G::topScores));
    r.get("/v1/games/leaderboards/{}/scores/me", bind(&games_, &G::myScore));
    r.get("/v1/games/achievements", bind(&games_, &G::achievements));
    r.post("/v1/games/achievements/{}/progress", bind(&games_, &G::reportProgress));
    r.post("/v1/ads/request", bind(&ads_, &AdsHandlers::request));
    r.get("/v1/ads/creatives/{}", bind(&ads_, &AdsHandlers::creative));
    r.post("/v1/ads/events", bind(&ads_, &AdsHandlers::event));
    // The web build's files need no store: no housekeeping on their way.
    for (const char* method : {"GET", "HEAD"}) {
        // The bare path needs its own route: toFolder answers it with a redirect to the slash
        // form, which the next route serves.
        r.add(method, "/play", [this](const Req& q, Res& s) { webApp_.toFolder(q, s); });
        r.add(method, "/play/*", [this](const Req& q, Res& s) { webApp_.file(q, s); });
    }
}

}  // namespace quillo::server::api
