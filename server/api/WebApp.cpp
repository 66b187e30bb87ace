#include "server/api/WebApp.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "server/net/Http.h"
#include "server/util/Text.h"

namespace quillo::server::api {

// The game is one page of our own scripts and a WebAssembly module (compiling it needs
// 'wasm-unsafe-eval'), talking to this origin only; no inline script or style, no frames, no
// plugins, nothing from elsewhere.
const char* const WebAppHandlers::kContentSecurityPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
    "img-src 'self'; style-src 'self'; manifest-src 'self'; worker-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

namespace {

constexpr const char* kForever = "public, max-age=31536000, immutable";
// Stored, but asked about again each time (a 304 when it is unchanged).
constexpr const char* kRevalidate = "no-cache";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One segment of the path as sent, decoded; nullopt when it is no plain file name: a bad escape,
// a separator or NUL hidden in an escape, a control character, a leading dot ("..", ".git").
std::optional<std::string> plainName(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size()) return std::nullopt;
            int hi = hexDigit(raw[i + 1]), lo = hexDigit(raw[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = char(hi * 16 + lo);
            i += 2;
        }
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return std::nullopt;
        out += c;
    }
    if (out.empty() || out[0] == '.' || !validUtf8(out)) return std::nullopt;
    return out;
}

std::string_view trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Calls f(item) for each item of a header's comma-separated list, trimmed.
template <class F>
void eachItem(std::string_view list, F f) {
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = trim(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (!item.empty()) f(item);
    }
}

struct Codings {
    bool brotli = false, gzip = false;
    bool brotliFirst = true;  // when both are fine: br unless gzip is preferred
};

// Accept-Encoding: a coding is acceptable when listed (or covered by "*") with q above 0.
Codings acceptedCodings(std::string_view header) {
    double br = -1, gz = -1, star = -1;
    eachItem(header, [&](std::string_view item) {
        size_t semi = item.find(';');
        std::string name = lower(std::string(trim(item.substr(0, semi))));
        double q = 1;
        if (semi != std::string_view::npos) {
            std::string params = lower(std::string(item.substr(semi + 1)));
            size_t at = params.find("q=");
            if (at != std::string::npos) q = std::atof(params.c_str() + at + 2);
        }
        if (name == "br")
            br = q;
        else if (name == "gzip" || name == "x-gzip")
            gz = q;
        else if (name == "*")
            star = q;
    });
    if (br < 0) br = star;
    if (gz < 0) gz = star;
    return {br > 0, gz > 0, br >= gz};
}

// If-None-Match holds this tag (weak comparison, as the header asks), or "*".
bool matches(std::string_view header, std::string_view tag) {
    bool found = false;
    eachItem(header, [&](std::string_view item) {
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);
        found = found || item == "*" || item == tag;
    });
    return found;
}

// nosniff is on every reply already (the network layer adds it).
void confine(http::Response& res) {
    res.setHeader("Content-Security-Policy", WebAppHandlers::kContentSecurityPolicy);
    res.setHeader("X-Frame-Options", "DENY");
    res.setHeader("Referrer-Policy", "no-referrer");
    res.setHeader("Cross-Origin-Resource-Policy", "same-origin");
}

}  // namespace

std::string_view WebAppHandlers::contentType(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},
    };
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string ext = lower(std::string(name.substr(dot)));
        for (auto& [e, type] : kTypes)
            if (ext == e) return type;
    }
    // The packed game data (.data) and anything else: bytes, never guessed at.
    return "application/octet-stream";
}

void WebAppHandlers::toFolder(const http::Request& req, http::Response& res) {
    confine(res);
    res.status = 301;
    std::string to("/play/");
    if (!req.query.empty()) to.append("?").append(req.query);
    res.setHeader("Location", to);
}

void WebAppHandlers::file(const http::Request& req, http::Response& res) {
    confine(res);
    if (!configured() || !folder_.available())
        return http::error(res, 404, "NOT_FOUND", "the web build is not installed here");
    // The path as sent, not as decoded: an escaped separator must not pass for one.
    std::string_view raw = req.target;
    raw = raw.substr(0, raw.find('?'));
    constexpr std::string_view kPrefix = "/play/";
    if (raw.substr(0, kPrefix.size()) != kPrefix)
        return http::error(res, 400, "BAD_PATH", "not a file of the web build");
    raw.remove_prefix(kPrefix.size());
    std::vector<std::string> segments;
    if (raw.empty()) segments.push_back("index.html");
    while (!raw.empty()) {
        size_t slash = raw.find('/');
        // A folder: nothing is listed.
        if (slash == raw.size() - 1) return http::error(res, 404, "NOT_FOUND", "no such file");
        auto name = plainName(raw.substr(0, slash));
        if (!name) return http::error(res, 400, "BAD_PATH", "not a file of the web build");
        segments.push_back(std::move(*name));
        raw = slash == std::string_view::npos ? std::string_view() : raw.substr(slash + 1);
    }
    const std::string& leaf = segments.back();
    // The precompressed copies are forms of their file, not files of their own.
    auto endsWith = [&](std::string_view s) {
        return leaf.size() >= s.size() && leaf.compare(leaf.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".br") || endsWith(".gz"))
        return http::error(res, 404, "NOT_FOUND", "no such file");
    auto found = folder_.find(segments);
    if (!found) return http::error(res, 404, "NOT_FOUND", "no such file");
    const web::File& f = *found;

    Codings ok = acceptedCodings(req.headerList("Accept-Encoding"));
    bool useBrotli = f.brotli && ok.brotli && (ok.brotliFirst || !f.gzip || !ok.gzip);
    bool useGzip = !useBrotli && f.gzip && ok.gzip;
    std::string tag("\"");
    tag.append(f.sha256, 0, 32).append(useBrotli ? "-br" : useGzip ? "-gz" : "").append("\"");
    res.setHeader("ETag", tag);
    res.setHeader("Cache-Control", f.contentNamed ? kForever : kRevalidate);
    if (f.brotli || f.gzip) res.setHeader("Vary", "Accept-Encoding");
    if (matches(req.headerList("If-None-Match"), tag)) {
        res.status = 304;
        return;
    }
    res.status = 200;
    res.setHeader("Content-Type", std::string(contentType(leaf)));
    if (useBrotli || useGzip) res.setHeader("Content-Encoding", useBrotli ? "br" : "gzip");
    res.sharedBody = useBrotli ? f.brotli : useGzip ? f.gzip : f.bytes;
}

}  // namespace quillo::server::api
