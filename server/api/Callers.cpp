/*
 * Turns a request's bearer token into a known caller in two stages: the token's claims are
 * checked, then the session they name is looked up and must still be live. A stage that fails has
 * already written its 401, so a handler that gets nothing back only has to return.
 */
#include "server/api/Handlers.h"
#include "server/net/Http.h"

namespace quillo::server::api {

std::optional<IdClaims> Callers::claims(const Req& req, Res& res) {
    auto checked = sessions_.check(http::bearerView(req));
    if (!checked.claims) http::error(res, 401, checked.code, checked.message);
    // The move is spelled out because a member of a local object is not moved by a plain return.
    return std::move(checked.claims);
}

bool Callers::live(const std::optional<SessionRecord>& session, const IdClaims& claims, Res& res) {
    if (accounts::Sessions::live(session, claims)) return true;
    http::error(res, 401, "INVALID_ID_TOKEN", "the session of this ID token has ended");
    return false;
}

std::optional<Callers::Caller> Callers::authenticate(const Req& req, Res& res) {
    auto c = claims(req, res);
    // The order keeps *c from being read when the claims failed, and keeps a second error from
    // replacing the first.
    if (!c || !live(store_.sessionById(c->sid), *c, res)) return std::nullopt;
    return Caller{c->uid, c->sid, c->authTime};
}

}  // namespace quillo::server::api
