/*
 * Turns a URL, with form fields where there are any, into a WebJob and hands it to the WebWorker.
 * The request calls differ only in the job they build; they meet in start(), which sets the time
 * limit, ties the job's completion to an Async and submits it. On the way back the worker calls
 * that completion, which passes the result on to the main thread, through the owner when one was
 * given. The URL and form helpers keep no state, and redactUrl has one body for the browser and
 * one built on libcurl's URL parser.
 */
#include "platform/web/Web.h"

#ifndef __EMSCRIPTEN__
#include <curl/curl.h>
#endif

#include <cctype>
#include <optional>

#include "engine/core/Settings.h"
#include "platform/web/WebWorker.h"

namespace qe {
namespace {

constexpr double kDefaultTimeoutSeconds = 15.0;

long timeoutMs() {
    double s = Settings::number("WebTimeoutSeconds", kDefaultTimeoutSeconds);
    // Written as !(s > 0) rather than s <= 0 so that NaN falls back to the default too, along with
    // zero and negative values. The 0.5 below rounds to the nearest millisecond: 2.5 seconds gives
    // 2500.
    if (!(s > 0)) s = kDefaultTimeoutSeconds;
    return long(s * 1000.0 + 0.5);
}

Async<WebResult> start(WebJob job, std::optional<Web::Owner> owner) {
    Async<WebResult> out;
    // Replaces the default limit of WebJob. Like done, it has to be set before submit(), which
    // takes the job away.
    job.timeoutMs = timeoutMs();
    // The callback keeps one copy of the Async and the caller gets the other. The owner is
    // captured as a weak_ptr, so a waiting request does not keep it alive.
    job.done = [out, owner = std::move(owner)](WebResult r) {
        if (owner)
            MainThread::postFor(*owner,
                                [out, r = std::move(r)]() mutable { out.resolve(std::move(r)); });
        else
            out.resolveFromWorker(std::move(r));
    };
    WebWorker::instance().submit(std::move(job));
    return out;
}

WebJob getJob(const std::string& url) {
    return WebJob{"GET", url, {}, {}};
}

WebJob formJob(const std::string& url, const Web::Fields& fields) {
    return WebJob{
        "POST", url, Web::formEncode(fields), {"Content-Type: application/x-www-form-urlencoded"}};
}

WebJob imageJob(const std::string& url) {
    return WebJob{"GET", url, {}, {"Accept: image/png, image/jpeg, image/*;q=0.8"}};
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts are needed because std::tolower is undefined for negative values, which a plain
    // char above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

}  // namespace

std::string WebResult::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return v;
    // An absent header therefore looks the same as one with an empty value.
    return {};
}

const char* webResultKindName(WebResult::Kind kind) {
    switch (kind) {
        case WebResult::Kind::Success:
            return "Success";
        case WebResult::Kind::ConnectionError:
            return "ConnectionError";
        case WebResult::Kind::ProtocolError:
            return "ProtocolError";
        case WebResult::Kind::DataProcessingError:
            return "DataProcessingError";
    }
    return "ConnectionError";
}

Async<WebResult> Web::get(const std::string& url) {
    return start(getJob(url), std::nullopt);
}
Async<WebResult> Web::get(const std::string& url, Owner owner) {
    return start(getJob(url), std::move(owner));
}

Async<WebResult> Web::probe(const std::string& url, Owner owner) {
    WebJob job = getJob(url);
    job.quiet = true;
    return start(std::move(job), std::move(owner));
}
Async<WebResult> Web::postForm(const std::string& url, const Fields& fields) {
    return start(formJob(url, fields), std::nullopt);
}
Async<WebResult> Web::postForm(const std::string& url, const Fields& fields, Owner owner) {
    return start(formJob(url, fields), std::move(owner));
}
Async<WebResult> Web::downloadImage(const std::string& url) {
    return start(imageJob(url), std::nullopt);
}
Async<WebResult> Web::downloadImage(const std::string& url, Owner owner) {
    return start(imageJob(url), std::move(owner));
}

// Example: {"name", "A b"}, {"x", "1&2"} gives "name=A+b&x=1%262".
std::string Web::formEncode(const Fields& fields) {
    static const char* hex = "0123456789ABCDEF";
    auto append = [](std::string& out, const std::string& s) {
        // Unsigned, so that c >> 4 stays within 0 to 15 as an index into hex for bytes above 127.
        for (unsigned char c : s) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '*' || c == '-' || c == '.' || c == '_') {
                out += char(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    std::string out;
    for (const auto& [k, v] : fields) {
        // Works as the "not the first pair" test even when keys and values are empty, since each
        // pair adds at least its '='.
        if (!out.empty()) out += '&';
        append(out, k);
        out += '=';
        append(out, v);
    }
    return out;
}

#ifdef __EMSCRIPTEN__
std::string Web::redactUrl(const std::string& url) {
    // scheme://[user@]host[:port][/path][?query][#fragment]; the browser's fetch parses the rest.
    auto sep = url.find("://");
    if (sep == std::string::npos || sep == 0) return "(invalid URL)";
    std::string scheme;
    for (char c : url.substr(0, sep)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return "(invalid URL)";
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    }
    size_t start = sep + 3, end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    // The last '@' is the one that counts, so user info that itself contains an '@' is removed
    // whole.
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (authority.empty() || authority.find_first_of(" \t\r\n") != std::string::npos)
        return "(invalid URL)";
    std::string path = "/";
    if (end != std::string::npos && url[end] == '/') {
        size_t stop = url.find_first_of("?#", end);
        path = url.substr(end, stop == std::string::npos ? stop : stop - end);
    }
    return scheme + "://" + authority + path;
}
#else
std::string Web::redactUrl(const std::string& url) {
    CURLU* h = curl_url();
    if (!h) return "(invalid URL)";
    std::string out = "(invalid URL)";
    // The flag lets the parser accept schemes libcurl does not support, so a request refused for
    // its scheme can still be named in the log.
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr;
        if (curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            out = std::string(scheme) + "://" + host;
            // Succeeds only when the address spells out a port; no default port is asked for.
            if (curl_url_get(h, CURLUPART_PORT, &port, 0) == CURLUE_OK)
                out += std::string(":") + port;
            if (curl_url_get(h, CURLUPART_PATH, &path, 0) == CURLUE_OK) out += path;
        }
        // The pointers start as null and curl_free accepts null, so a part that was absent needs
        // no special case.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
    }
    curl_url_cleanup(h);
    return out;
}
#endif

namespace {
[[maybe_unused]] const bool kKeys = Settings::declare({"WebTimeoutSeconds"});
}  // namespace

}  // namespace qe
