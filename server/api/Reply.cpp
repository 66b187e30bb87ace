/*
 * Turns refusals, failures and account records into HTTP answers. Handlers pass a rule's refusal
 * to refused(), which hands rate limits on to tooMany(); an exception goes to fail(), which also
 * counts it in the process-wide failures(). The JSON builders stack: the sign-in form extends the
 * session form, which extends userJson().
 */
#include "server/api/Reply.h"

#include <atomic>
#include <ctime>
#include <iostream>

#include "server/net/Http.h"

namespace quillo::server::api {

std::string callerAddress(const ServerConfig& config, const http::Request& req) {
    return http::clientAddress(req, config.trustForwardedFor, config.trustedProxies);
}

void tooMany(http::Response& res, int64_t now, int64_t retryAt, const std::string& code,
             const std::string& what) {
    // At least one second, even if the moment has passed: now 100 and retryAt 130 give 30, retryAt
    // 100 gives 1.
    int64_t wait = std::max<int64_t>(retryAt - now, 1);
    res.setHeader("Retry-After", std::to_string(wait));
    http::error(res, 429, code, what + "; try again in " + std::to_string(wait) + " seconds");
}

void refused(http::Response& res, const Refusal& r, int64_t now) {
    using Kind = Refusal::Kind;
    // Only tooMany uses retryAt; the other kinds differ just in status. A new kind needs its own
    // case, or the response is left untouched.
    switch (r.kind) {
        case Kind::invalid:
            return http::error(res, 400, r.code, r.message);
        case Kind::unauthorized:
            return http::error(res, 401, r.code, r.message);
        case Kind::forbidden:
            return http::error(res, 403, r.code, r.message);
        case Kind::notFound:
            return http::error(res, 404, r.code, r.message);
        case Kind::conflict:
            return http::error(res, 409, r.code, r.message);
        case Kind::tooMany:
            return tooMany(res, now, r.retryAt, r.code, r.message);
        case Kind::unavailable:
            return http::error(res, 503, r.code, r.message);
    }
}

Failures& failures() {
    // Built on first use and shared by all threads, hence the atomic counters.
    static Failures f;
    return f;
}

void fail(const http::Request& req, http::Response& res, std::exception_ptr failure) {
    try {
        // Rethrown so that the catch clauses can sort it by type; the pointer must not be null.
        std::rethrow_exception(failure);
    } catch (const StoreUnavailable& e) {
        ++failures().storeUnavailable;
        // One line a second at most while the database is away.
        static std::atomic<int64_t> lastLogged{0};
        int64_t now = std::time(nullptr), last = lastLogged.load();
        // When several threads fail in the same second, the exchange succeeds for one of them and
        // the others stay silent.
        if (now != last && lastLogged.compare_exchange_strong(last, now))
            std::cerr << "backend: " << req.method << " " << req.path << ": " << e.what() << "\n";
        // Drops whatever the handler had already set, so the error and Retry-After must come after
        // it.
        res = http::Response();
        http::error(res, 503, "STORE_UNAVAILABLE",
                    "the service's database cannot be reached; try again");
        res.setHeader("Retry-After", "1");
    } catch (...) {
        ++failures().internal;
        http::internalError(req, res, std::current_exception());
    }
}

// Fields are listed by hand, so a new one in UserRecord is not sent to clients until it is added
// here.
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

Json sessionJson(const UserRecord& user, const accounts::Sessions::Tokens& t) {
    Json j = userJson(user);
    j["idToken"] = t.idToken;
    j["expiresIn"] = t.expiresIn;
    // Left out when empty, so a client can test for the key's presence.
    if (!t.refreshToken.empty()) j["refreshToken"] = t.refreshToken;
    return j;
}

Json sessionJson(const accounts::SignedIn& s, bool withNew) {
    Json j = sessionJson(s.user, s.tokens);
    // Without withNew the key is absent, which does not mean false.
    if (withNew) j["isNewUser"] = s.isNew;
    return j;
}

}  // namespace quillo::server::api
