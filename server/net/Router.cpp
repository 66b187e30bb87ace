/*
 * Turns route patterns into lists of parts and hands each request to the first route, in the order
 * added, whose method and path both fit. A route's position doubles as its number in req.route and
 * in names(). Nothing here locks the list, so add() calls must be over before requests are handled
 * concurrently.
 */
#include "server/net/Router.h"

#include <future>
#include <stdexcept>

#include "server/net/Http.h"
#include "server/util/MarkedWait.h"

namespace quillo::server::http {

// "/a/{}/b*" becomes the literal "/a/", a segment, the literal "/b" and a rest. A misplaced '*'
// throws before the route is stored, leaving the list unchanged.
void Router::add(std::string method, const std::string& pattern, Handler handler) {
    Route r{std::move(method), pattern, {}, std::move(handler)};
    std::string literal;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "{}") == 0) {
            if (!literal.empty()) r.parts.push_back({Part::Literal, std::move(literal)});
            // A moved-from string has no guaranteed content, so it is emptied before reuse.
            literal.clear();
            r.parts.push_back({Part::Segment, {}});
            ++i;
        } else if (pattern[i] == '*') {
            if (i + 1 != pattern.size()) throw std::logic_error("'*' ends a route: " + pattern);
            if (!literal.empty()) r.parts.push_back({Part::Literal, std::move(literal)});
            literal.clear();
            r.parts.push_back({Part::Rest, {}});
        } else {
            literal += pattern[i];
        }
    }
    if (!literal.empty()) r.parts.push_back({Part::Literal, std::move(literal)});
    routes_.push_back(std::move(r));
}

// Eats the path from the left, one part at a time. "/a/{}" takes "/a/x", but not "/a/" (empty
// segment) or "/a/x/y" ("/y" is left over). On failure, out may keep captures from the parts that
// did fit.
bool Router::match(const Route& r, std::string_view path, std::vector<std::string>& out) {
    out.clear();
    for (const Part& p : r.parts) {
        switch (p.kind) {
            case Part::Literal:
                if (path.substr(0, p.text.size()) != p.text) return false;
                path.remove_prefix(p.text.size());
                break;
            case Part::Segment: {
                size_t n = path.find('/');
                if (n == std::string_view::npos) n = path.size();
                if (n == 0) return false;
                out.emplace_back(path.substr(0, n));
                path.remove_prefix(n);
                break;
            }
            case Part::Rest:
                out.emplace_back(path);
                path = {};
                break;
        }
    }
    return path.empty();
}

void Router::handle(Request& req, Response& res) const {
    // A transport that cannot wait for a deferred reply gets it before handle() returns.
    std::shared_ptr<std::promise<void>> finished;
    // The finisher set below refers to the local variable finished, so it must be gone from res on
    // every way out.
    struct Own {
        Response& res;
        bool own;
        ~Own() {
            if (own) res.finisher = nullptr;
        }
    } own{res, !res.finisher};
    if (own.own)
        res.finisher = [&finished] {
            // Created only if the handler asks for the finisher, so other replies skip the wait.
            // The returned function shares ownership of the promise and must be called exactly
            // once: the wait lasts until then, and a second call throws.
            finished = std::make_shared<std::promise<void>>();
            return [finished] { finished->set_value(); };
        };
    for (size_t i = 0; i < routes_.size(); ++i) {
        const Route& r = routes_[i];
        if (r.method != req.method || !match(r, req.path, req.captures)) continue;
        req.route = int(i);
        try {
            r.handler(req, res);
            if (finished) {
                MarkedWait waiting;
                finished->get_future().wait();
            }
        } catch (const std::exception&) {
            internalError(req, res, std::current_exception());
        }
        return;
    }
    // Drops captures left by a route that fitted only in part.
    req.captures.clear();
    req.route = -1;
    error(res, 404, "NOT_FOUND", "no such route");
}

std::vector<std::string> Router::names() const {
    std::vector<std::string> out;
    for (auto& r : routes_) out.push_back(r.method + " " + r.pattern);
    return out;
}

}  // namespace quillo::server::http
