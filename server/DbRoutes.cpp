// The JSON tree: read a node once, replace a node. Only a player's own record and the shared
// record-holder entry are reachable.
#include "server/Http.h"
#include "server/Service.h"

namespace quillo::server {

namespace {
// The stored unit is the document two segments deep; deeper segments address inside it.
bool allowed(const std::vector<std::string>& path, const std::string& uid) {
    if (path.size() < 2) return false;
    if (path[0] == "OyunVerileri") return path[1] == uid;
    if (path[0] == "CurrentSuppley") return path[1] == "Record";
    return false;
}

void notYours(http::Response& res) {
    http::error(res, 403, "PERMISSION_DENIED", "this path is not readable or writable for you");
}
}  // namespace

std::optional<std::vector<std::string>> Service::dbPath(const Req& req, Res& res) {
    std::string why;
    auto path = splitPath(req.capture(0), config_.maxSegmentBytes, config_.maxPathSegments, why);
    if (!path) {
        http::error(res, 400, "INVALID_PATH", why);
        return std::nullopt;
    }
    auto caller = authenticate(req, res);
    if (!caller) return std::nullopt;
    if (!allowed(*path, caller->uid)) {
        notYours(res);
        return std::nullopt;
    }
    return path;
}

void Service::dbGet(const Req& req, Res& res) {
    std::string why;
    auto path = splitPath(req.capture(0), config_.maxSegmentBytes, config_.maxPathSegments, why);
    if (!path) return http::error(res, 400, "INVALID_PATH", why);
    auto claims = tokenClaims(req, res);
    if (!claims) return;
    if (!allowed(*path, claims->uid)) {
        if (sessionLive(store_.sessionById(claims->sid), *claims, res)) notYours(res);
        return;
    }
    // The session and the node in one go: a record read is the commonest request.
    auto read =
        store_.readTreeAs(claims->sid, claims->uid, (*path)[0] + "/" + (*path)[1], *path, 2);
    if (!sessionLive(read.session, *claims, res)) return;
    res.setContent(read.node ? std::move(*read.node) : "null", "application/json");
}

void Service::dbPut(const Req& req, Res& res) {
    auto path = dbPath(req, res);
    if (!path) return;
    if (jsonDepth(req.body, config_.maxJsonDepth) > config_.maxJsonDepth)
        return http::error(res, 400, "JSON_TOO_DEEP",
                           "JSON nested deeper than " + std::to_string(config_.maxJsonDepth));
    Json value = Json::parse(req.body, nullptr, false);
    if (value.is_discarded())
        return http::error(res, 400, "INVALID_JSON", "the body is not valid JSON");
    std::string why;
    if (!validKeys(value, config_.maxSegmentBytes, why))
        return http::error(res, 400, "INVALID_KEY", why);
    std::string doc = (*path)[0] + "/" + (*path)[1];
    // Answered by the store's writer once the change is on disk: no worker waits for the sync.
    auto finish = res.later();
    store_.writeTreeThen(std::move(doc), std::move(*path), 2, std::move(value),
                         config_.maxNodeBytes,
                         [&req, &res, finish](std::string refusal, std::exception_ptr failure) {
                             if (failure)
                                 http::internalError(req, res, failure);
                             else if (!refusal.empty())
                                 http::error(res, 413, "NODE_TOO_LARGE", refusal);
                             else
                                 res.status = 204;
                             finish();
                         });
}

}  // namespace quillo::server
