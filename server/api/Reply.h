#pragma once
// What the handlers share to read requests and answer: the caller's address, the refusals of
// the limits, a failure they cannot mend, and the account's JSON.
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

#include "server/core/Accounts.h"
#include "server/core/Config.h"
#include "server/core/Result.h"
#include "server/net/HttpMessage.h"
#include "server/store/Store.h"
#include "server/util/Json.h"

namespace quillo::server::api {

std::string callerAddress(const ServerConfig& config, const http::Request& req);
// Answers 429 with the wait until retryAt.
void tooMany(http::Response& res, int64_t now, int64_t retryAt, const std::string& code,
             const std::string& what);
// A rule's refusal with the status of its kind.
void refused(http::Response& res, const Refusal& refusal, int64_t now);
// Logged with the request and answered 500, or 503 when the store is out of reach (nothing was
// applied, so the caller may try again).
void fail(const http::Request& req, http::Response& res, std::exception_ptr failure);
// What fail() answered since start, for the metrics.
struct Failures {
    std::atomic<uint64_t> storeUnavailable{0};
    std::atomic<uint64_t> internal{0};
};
Failures& failures();
Json userJson(const UserRecord& user);
// The user with the session's tokens.
Json sessionJson(const UserRecord& user, const accounts::Sessions::Tokens& tokens);
// The same; withNew adds whether the sign-in made the account (isNewUser).
Json sessionJson(const accounts::SignedIn& signedIn, bool withNew = false);

}  // namespace quillo::server::api
