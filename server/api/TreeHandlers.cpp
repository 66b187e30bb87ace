// The JSON tree: read a node once, replace a node.
#include "server/api/Handlers.h"
#include "server/api/Reply.h"
#include "server/core/Tree.h"
#include "server/net/Http.h"

namespace quillo::server::api {

namespace {
void notYours(http::Response& res) {
    http::error(res, 403, "PERMISSION_DENIED", "this path is not readable or writable for you");
}
}  // namespace

void TreeHandlers::get(const Req& req, Res& res) {
    std::string why;
    auto path = tree::parsePath(config_, req.capture(0), why);
    if (!path) return http::error(res, 400, "INVALID_PATH", why);
    // Without a token only the shared entry is read; a token that comes must hold, so a
    // signed-in game whose token lapsed still learns it and refreshes.
    if (req.header("Authorization").empty() && tree::readableByAnyone(*path)) {
        auto node = store_.readTree(tree::documentOf(*path), *path, 2);
        res.setContent(node ? std::move(*node) : "null", "application/json");
        return;
    }
    auto claims = callers_.claims(req, res);
    if (!claims) return;
    if (!tree::allowed(*path, claims->uid)) {
        if (callers_.live(store_.sessionById(claims->sid), *claims, res)) notYours(res);
        return;
    }
    // The session and the node in one go: a record read is the commonest request.
    auto read = store_.readTreeAs(claims->sid, claims->uid, tree::documentOf(*path), *path, 2);
    if (!callers_.live(read.session, *claims, res)) return;
    res.setContent(read.node ? std::move(*read.node) : "null", "application/json");
}

void TreeHandlers::put(const Req& req, Res& res) {
    std::string why, code;
    auto path = tree::parsePath(config_, req.capture(0), why);
    if (!path) return http::error(res, 400, "INVALID_PATH", why);
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    if (!tree::allowed(*path, caller->uid)) return notYours(res);
    auto value = tree::parseValue(config_, req.body, code, why);
    if (!value) return http::error(res, 400, code, why);
    if (why = tree::sharedEntryProblem(*path, *value); !why.empty())
        return http::error(res, 400, "INVALID_RECORD_HOLDER", why);
    std::string doc = tree::documentOf(*path);
    std::string writer = tree::shared(*path) ? caller->uid : std::string();
    // Answered by the store's writer once the change is on disk: no worker waits for the sync.
    auto finish = res.later();
    store_.writeTreeThen(std::move(doc), std::move(*path), 2, std::move(*value),
                         {config_.maxNodeBytes, config_.maxDocumentNodes}, std::move(writer),
                         [&req, &res, finish](std::string refusal, std::exception_ptr failure,
                                              std::chrono::nanoseconds spent) {
                             res.spent(spent);
                             if (failure)
                                 fail(req, res, failure);
                             else if (!refusal.empty())
                                 http::error(res, 413, "NODE_TOO_LARGE", refusal);
                             else
                                 res.status = 204;
                             finish();
                         });
}

}  // namespace quillo::server::api
