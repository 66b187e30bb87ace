#pragma once
// Routes by method and path pattern. A pattern is literal segments, "{}" for one non-empty
// segment and a trailing "*" for the rest of the path (may be empty); what they match is in
// Request::captures. Unmatched requests get a JSON 404.
#include <functional>
#include <string>
#include <vector>

#include "server/net/HttpMessage.h"

namespace quillo::server::http {

class Router {
  public:
    using Handler = std::function<void(const Request&, Response&)>;

    void add(std::string method, const std::string& pattern, Handler handler);
    void get(const std::string& pattern, Handler h) { add("GET", pattern, std::move(h)); }
    void post(const std::string& pattern, Handler h) { add("POST", pattern, std::move(h)); }
    void put(const std::string& pattern, Handler h) { add("PUT", pattern, std::move(h)); }

    // Fills req.captures and req.route and runs the first matching route. Never throws.
    void handle(Request& req, Response& res) const;
    // "METHOD pattern" of each route, by index.
    std::vector<std::string> names() const;

  private:
    struct Part {
        enum Kind { Literal, Segment, Rest } kind;
        std::string text;
    };
    struct Route {
        std::string method;
        std::string pattern;
        std::vector<Part> parts;
        Handler handler;
    };
    static bool match(const Route& r, std::string_view path, std::vector<std::string>& out);
    std::vector<Route> routes_;
};

}  // namespace quillo::server::http
