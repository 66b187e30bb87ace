#include "server/Service.h"

#include <iostream>

#include "server/Crypto.h"
#include "server/Games.h"
#include "server/Http.h"

namespace quillo::server {

namespace {
std::string signingKey(const ServerConfig& c) {
    crypto::init();
    if (!c.tokenKey.empty()) {
        auto key = crypto::fromBase64url(c.tokenKey);
        if (!key || key->size() < 32)
            throw std::runtime_error("Backend.TokenKey must be at least 32 bytes in base64url");
        return *key;
    }
    return crypto::loadOrCreateKey(c.dataDir + "/backend.key");
}
}  // namespace

Service::Service(ServerConfig config, Store& store)
    : config_(std::move(config)),
      store_(store),
      signer_(signingKey(config_)),
      gamesSigner_(crypto::hmacSha256(signingKey(config_), "quillomar-games-token-key")),
      geo_(config_.geoDatabase, config_.geoDatabaseV6, config_.localGeo),
      mailer_(config_, store_) {
    games::addDefaultAchievements(store_);
}

Service::~Service() = default;

void Service::install(httplib::Server& http) {
    using Handler = void (Service::*)(const Req&, Res&);
    auto wrap = [this](Handler fn) {
        return [this, fn](const Req& req, Res& res) {
            try {
                (this->*fn)(req, res);
            } catch (const std::exception& e) {
                std::cerr << "backend: " << req.method << " " << req.path << ": " << e.what()
                          << "\n";
                http::error(res, 500, "INTERNAL", "the service could not complete the request");
            }
        };
    };
    http.Get("/v1/ping", [](const Req&, Res& res) { res.status = 204; });
    http.Post("/v1/auth/signUp", wrap(&Service::signUp));
    http.Post("/v1/auth/signIn", wrap(&Service::signIn));
    http.Post("/v1/auth/token", wrap(&Service::refresh));
    http.Get("/v1/auth/me", wrap(&Service::me));
    http.Post("/v1/auth/update", wrap(&Service::update));
    http.Post("/v1/auth/reauthenticate", wrap(&Service::reauthenticate));
    http.Post("/v1/auth/signOut", wrap(&Service::signOut));
    http.Post("/v1/auth/sendReset", wrap(&Service::sendReset));
    http.Post("/v1/auth/sendVerification", wrap(&Service::sendVerification));
    http.Post("/v1/auth/resetPassword", wrap(&Service::resetPassword));
    http.Post("/v1/auth/verifyEmail", wrap(&Service::verifyEmail));
    http.Get("/v1/auth/action", wrap(&Service::actionPage));
    http.Get(R"(/v1/db/(.*))", wrap(&Service::dbGet));
    http.Put(R"(/v1/db/(.*))", wrap(&Service::dbPut));
    http.Get("/v1/config", wrap(&Service::getConfig));
    http.Post(R"(/v1/forms/(.*))", wrap(&Service::postForm));
    http.Get("/v1/geo", wrap(&Service::geo));
    http.Post("/v1/games/players", wrap(&Service::gamesCreatePlayer));
    http.Post("/v1/games/token", wrap(&Service::gamesToken));
    http.Get("/v1/games/players/me", wrap(&Service::gamesMe));
    http.Post(R"(/v1/games/leaderboards/([^/]+)/scores)", wrap(&Service::gamesSubmitScore));
    http.Get(R"(/v1/games/leaderboards/([^/]+)/scores)", wrap(&Service::gamesTopScores));
    http.Get(R"(/v1/games/leaderboards/([^/]+)/scores/me)", wrap(&Service::gamesMyScore));
    http.Get("/v1/games/achievements", wrap(&Service::gamesAchievements));
    http.Post(R"(/v1/games/achievements/([^/]+)/progress)", wrap(&Service::gamesReportProgress));

    size_t maxBody = config_.maxBodyBytes;
    http.set_payload_max_length(maxBody);
    http.set_error_handler(httplib::Server::HandlerWithResponse([maxBody](const Req&, Res& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (res.status) {
            case 404:
                http::error(res, 404, "NOT_FOUND", "no such route");
                break;
            case 413:
                http::error(res, 413, "BODY_TOO_LARGE",
                            "the body is larger than " + std::to_string(maxBody) + " bytes");
                break;
            default:
                http::error(res, res.status, "BAD_REQUEST", "the request could not be read");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
}

std::string Service::callerAddress(const Req& req) const {
    if (config_.trustForwardedFor) {
        std::string f = req.get_header_value("X-Forwarded-For");
        if (!f.empty()) {
            f = f.substr(0, f.find(','));
            size_t a = f.find_first_not_of(' '), b = f.find_last_not_of(' ');
            if (a != std::string::npos) return f.substr(a, b - a + 1);
        }
    }
    return req.remote_addr;
}

std::optional<Service::Caller> Service::authenticate(const Req& req, Res& res) {
    std::string token = http::bearer(req);
    if (token.empty()) {
        http::error(res, 401, "MISSING_TOKEN", "sign in first: the request carries no ID token");
        return std::nullopt;
    }
    auto claims = signer_.verify(token);
    if (!claims) {
        http::error(res, 401, "INVALID_ID_TOKEN", "the ID token is not valid");
        return std::nullopt;
    }
    if (claims->expiresAt <= config_.now()) {
        http::error(res, 401, "TOKEN_EXPIRED", "the ID token has expired; refresh it");
        return std::nullopt;
    }
    auto session = store_.sessionById(claims->sid);
    if (!session || session->revoked || session->uid != claims->uid) {
        http::error(res, 401, "INVALID_ID_TOKEN", "the session of this ID token has ended");
        return std::nullopt;
    }
    return Caller{claims->uid, claims->sid, claims->authTime};
}

Json userJson(const UserRecord& u) {
    return {{"uid", u.uid},
            {"email", u.email},
            {"displayName", u.displayName},
            {"photoUrl", u.photoUrl},
            {"phoneNumber", u.phoneNumber},
            {"providerId", u.providerId},
            {"emailVerified", u.emailVerified}};
}

Json Service::tokensFor(const SessionRecord& s, const UserRecord& user) {
    int64_t now = config_.now();
    IdClaims c{user.uid, s.sid, now, now + config_.idTokenSeconds, s.authTime};
    Json j = userJson(user);
    j["idToken"] = signer_.sign(c);
    j["expiresIn"] = config_.idTokenSeconds;
    return j;
}

Json Service::issueSession(const UserRecord& user, Res&) {
    int64_t now = config_.now();
    std::string refreshToken = crypto::randomToken(32);
    SessionRecord s;
    s.sid = crypto::randomToken(16);
    s.uid = user.uid;
    s.refreshHash = crypto::sha256Hex(refreshToken);
    s.createdAt = now;
    s.authTime = now;
    s.expiresAt = now + config_.refreshTokenSeconds;
    store_.createSession(s);
    Json j = tokensFor(s, user);
    j["refreshToken"] = refreshToken;
    return j;
}

std::string Service::hashPassword(const std::string& password) const {
    return crypto::hashPassword(password, {config_.passwordOpsLimit, config_.passwordMemLimit});
}

}  // namespace quillo::server
