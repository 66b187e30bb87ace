/*
 * Turns child names into a node's address under /v1/db and sends reads and writes of that node
 * through Auth. Both use its ordered lane, so a read asked for after a write runs after it.
 * Replies arrive on a worker, where resolveFromWorker hands them to the task already returned to
 * the caller.
 */
#include "platform/backend/Database.h"

#include "engine/core/MainThread.h"
#include "platform/backend/Auth.h"

namespace quillo::backend {

DataSnapshot::DataSnapshot(std::string key, std::string rawJson)
    : key_(std::move(key)), raw_(std::move(rawJson)) {
    // An empty body and the JSON text null both mean an absent node.
    exists_ = !raw_.empty() && raw_ != "null";
    if (!exists_) raw_.clear();
}

Database& Database::defaultInstance() {
    // Follows the default Auth even after it was reset.
    static Database db(Auth::defaultInstance());
    // Set on every call, since a reset replaces the Auth that the static was built with.
    db.auth_ = &Auth::defaultInstance();
    return db;
}

DbRef DbRef::child(const std::string& path) const {
    DbRef r = *this;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string seg =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty parts are dropped: "/a//b/" adds just a and b, and "" gives the same node.
        if (!seg.empty()) r.path_.push_back(seg);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return r;
}

std::string DbRef::path() const {
    std::string p;
    for (auto& s : path_) p += (p.empty() ? "" : "/") + s;
    return p;
}

std::string DbRef::url() const {
    std::string u = auth_->baseUrl() + "/v1/db";
    for (auto& s : path_) {
        u += '/';
        // Encoded per level, so the separators stay: "a b" becomes a%20b.
        u += encodeSegment(s);
    }
    return u;
}

Task<DataSnapshot> DbRef::getValueAsync() const {
    Task<DataSnapshot> task;
    HttpRequest req;
    req.url = url();
    // The key is copied because the reply may outlive this reference.
    auth_->authorizedRequest(
        std::move(req),
        [task, key = key()](HttpResponse r) {
            task.resolveFromWorker(r.status == 200
                                       ? BackendResult<DataSnapshot>::ok(DataSnapshot(key, r.body))
                                       : failureOf<DataSnapshot>(r));
        },
        true);
    return task;
}

Task<Unit> DbRef::put(std::string body) const {
    Task<Unit> task;
    HttpRequest req;
    req.method = "PUT";
    req.url = url();
    req.body = std::move(body);
    auth_->authorizedRequest(
        std::move(req),
        [task](HttpResponse r) {
            task.resolveFromWorker(r.status / 100 == 2 ? BackendResult<Unit>::ok({})
                                                       : failureOf<Unit>(r));
        },
        true);
    return task;
}

Task<Unit> DbRef::setRawJsonValueAsync(const std::string& json) const {
    return put(json);
}

Task<Unit> DbRef::setValueAsync(const std::string& text) const {
    // Invalid UTF-8 is replaced; the default handler would throw.
    return put(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace quillo::backend
