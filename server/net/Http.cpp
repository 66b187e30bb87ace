/*
 * Turns handler results into JSON replies and picks requests apart: body, bearer token, form pairs
 * and caller address. The readers of JSON input fill in the error reply themselves and return
 * nullopt, so a handler only has to return. Error replies all pass through error() and json(),
 * which gives them one shape. Nothing is kept between calls; addresses are compared only in the
 * form canonicalAddress() gives them.
 */
#include "server/net/Http.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iostream>

namespace quillo::server::http {

void json(Response& res, int status, const Json& body) {
    res.status = status;
    // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; by default dump() would
    // throw.
    res.setContent(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void error(Response& res, int status, const std::string& code, const std::string& message) {
    json(res, status, {{"error", {{"code", code}, {"message", message}}}});
}

void internalError(const Request& req, Response& res, std::exception_ptr failure) {
    std::string what = "unknown failure";
    try {
        // Rethrowing is the way to get at the text, so failure must not be null. Anything not
        // derived from std::exception keeps "unknown failure".
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::cerr << "backend: " << req.method << " " << req.path << ": " << what << "\n";
    // Drops headers and body the handler had already set. The exception's text goes to the log
    // only.
    res = Response();
    error(res, 500, "INTERNAL", "the service could not complete the request");
}

std::optional<Json> objectBody(const Request& req, Response& res, int maxDepth) {
    // Measured on the raw text, so that too deep a body is refused before a tree is built from it.
    if (jsonDepth(req.body, maxDepth) > maxDepth) {
        error(res, 400, "JSON_TOO_DEEP", "JSON nested deeper than " + std::to_string(maxDepth));
        return std::nullopt;
    }
    // Passing false makes a syntax error return a discarded value instead of throwing; that is no
    // object either, so both cases share one reply.
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        error(res, 400, "INVALID_JSON", "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> textMember(const Json& body, const char* name, Response& res,
                                      bool required) {
    // null counts as missing. An optional member then gives "", which the caller cannot tell from
    // an empty string sent; a wrong type is an error even when optional.
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) {
        if (required) {
            // "token" gives MISSING_TOKEN.
            std::string code = "MISSING_";
            for (const char* p = name; *p; ++p)
                code += char(std::toupper(static_cast<unsigned char>(*p)));
            error(res, 400, code, std::string("'") + name + "' is required");
            return std::nullopt;
        }
        return std::string();
    }
    if (!it->is_string()) {
        error(res, 400, "INVALID_ARGUMENT", std::string("'") + name + "' must be a string");
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::string_view bearerView(const Request& req) {
    std::string_view h = req.header("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    // A header that is just the prefix, with no token after it, counts as none.
    if (h.size() <= prefix.size() || h.substr(0, prefix.size()) != prefix) return {};
    return h.substr(prefix.size());
}

std::string bearer(const Request& req) {
    return std::string(bearerView(req));
}

std::vector<std::pair<std::string, std::string>> parseUrlEncoded(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string_view rest(body);
    while (!rest.empty()) {
        // Splitting comes before decoding, so an encoded %26 or %3D stays part of its name or
        // value. "a=1&&b" gives ("a", "1") and ("b", ""); repeated names are all kept.
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(decodeUrl(pair, true), "");
        else
            out.emplace_back(decodeUrl(pair.substr(0, eq), true),
                             decodeUrl(pair.substr(eq + 1), true));
    }
    return out;
}

std::string canonicalAddress(std::string_view text) {
    std::string t(text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
    unsigned char buf[16];
    char out[INET6_ADDRSTRLEN];
    if (::inet_pton(AF_INET, t.c_str(), buf) == 1)
        return ::inet_ntop(AF_INET, buf, out, sizeof out) ? out : "";
    if (::inet_pton(AF_INET6, t.c_str(), buf) != 1) return "";
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped, mapped + 12, buf))
        return ::inet_ntop(AF_INET, buf + 12, out, sizeof out) ? out : "";
    return ::inet_ntop(AF_INET6, buf, out, sizeof out) ? out : "";
}

std::string clientAddress(const Request& req, bool trustForwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    auto trusted = [&](const std::string& address) {
        std::string a = canonicalAddress(address);
        if (a.empty()) return false;
        for (auto& p : trustedProxies)
            if (canonicalAddress(p) == a) return true;
        return false;
    };
    std::string peer = canonicalAddress(req.remoteAddr);
    if (peer.empty()) peer = req.remoteAddr;
    if (!trustForwardedFor || !trusted(peer)) return peer;
    // Each proxy appends the address it saw; walk from the right past our own proxies.
    std::string list = req.headerList("X-Forwarded-For");
    std::vector<std::string> entries;
    size_t start = 0;
    // "<=" makes an empty list yield one empty entry, so entries.front() below always exists.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string e = list.substr(start, comma - start);
        size_t a = e.find_first_not_of(" \t"), b = e.find_last_not_of(" \t");
        entries.push_back(a == std::string::npos ? "" : e.substr(a, b - a + 1));
        start = comma + 1;
    }
    for (size_t i = entries.size(); i-- > 0;) {
        std::string a = canonicalAddress(entries[i]);
        if (a.empty()) return peer;  // garbage from a client: not an address to act on
        if (!trusted(a)) return a;
    }
    return canonicalAddress(entries.front());  // sent by one of our proxies itself
}

}  // namespace quillo::server::http
