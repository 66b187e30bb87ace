/*
 * Compiles URL patterns into lists of parts and sends each request to the first route whose method
 * and whole path fit. add() does the parsing once, match() walks the parts and collects captures,
 * and handle() runs the handler and turns its exceptions into error replies. Routes are tried in
 * the order they were added, so a specific one must be added before a broader one that also fits.
 */
#include "server/Router.h"

#include <atomic>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "server/Http.h"
#include "server/Store.h"

namespace quillo::server::http {

// "/a/{}/b" becomes the literal "/a/", a segment and the literal "/b". A star stands for the rest
// of the path and throws std::logic_error anywhere but at the end.
void Router::add(std::string method, const std::string& pattern, Handler handler) {
    Route r{std::move(method), {}, std::move(handler)};
    std::string literal;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "{}") == 0) {
            if (!literal.empty()) r.parts.push_back({Part::Literal, std::move(literal)});
            // A moved-from string has no guaranteed content, so it is emptied before collecting
            // the next literal.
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

// There is no backtracking: a segment takes everything up to the next slash, so a literal after
// "{}" has to begin with one. A segment must not be empty, while the rest may be. Captures come
// out in pattern order.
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
    // Leftover text means no match: "/a" does not serve "/a/b".
    return path.empty();
}

void Router::handle(Request& req, Response& res) const {
    for (const Route& r : routes_) {
        // A path that exists under another method is skipped here too and ends as 404.
        if (r.method != req.method || !match(r, req.path, req.captures)) continue;
        try {
            r.handler(req, res);
        } catch (const StoreUnavailable& e) {
            // Nothing was applied: the caller may try again shortly. One line a second at most
            // while the database is away.
            static std::atomic<int64_t> lastLogged{0};
            int64_t now = std::time(nullptr), last = lastLogged.load();
            // Among threads that read the same earlier time, only one exchange succeeds, and that
            // thread writes the line.
            if (now != last && lastLogged.compare_exchange_strong(last, now))
                std::cerr << "backend: " << req.method << " " << req.path << ": " << e.what()
                          << "\n";
            // Drops any status, headers or content the handler had set before it threw.
            res = Response();
            error(res, 503, "STORE_UNAVAILABLE",
                  "the service's database cannot be reached; try again");
            res.setHeader("Retry-After", "1");
        } catch (const std::exception& e) {
            std::cerr << "backend: " << req.method << " " << req.path << ": " << e.what() << "\n";
            res = Response();
            error(res, 500, "INTERNAL", "the service could not complete the request");
        }
        return;
    }
    // A failed match can leave captures behind: "/a/{}/b" tried on "/a/x/c" has already stored
    // "x".
    req.captures.clear();
    error(res, 404, "NOT_FOUND", "no such route");
}

}  // namespace quillo::server::http
