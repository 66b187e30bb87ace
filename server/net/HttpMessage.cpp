/*
 * Looks up and sets headers, query parameters and captures on the plain request and response
 * types. Header names go through equalNoCase(), and query lookups walk the raw query again on each
 * call, decoding as they go. A missing header or capture reads as an empty string, so presence
 * needs its own question.
 */
#include "server/net/HttpMessage.h"

#include <cctype>
#include <stdexcept>

namespace quillo::server::http {

namespace {
// Lookups return references; this gives them something that outlives the call when nothing is
// found.
const std::string kEmpty;

// The first match wins. Null means absent, which hasHeader() needs to tell apart from a header
// with an empty value.
const std::string* findHeader(const Headers& headers, std::string_view name) {
    for (auto& [k, v] : headers)
        if (equalNoCase(k, name)) return &v;
    return nullptr;
}
}  // namespace

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folds ASCII letters only, whatever the locale.
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

const std::string& Request::header(std::string_view name) const {
    const std::string* v = findHeader(headers, name);
    return v ? *v : kEmpty;
}

bool Request::hasHeader(std::string_view name) const {
    return findHeader(headers, name) != nullptr;
}

std::string Request::headerList(std::string_view name) const {
    std::string out;
    for (auto& [k, v] : headers)
        if (equalNoCase(k, name)) {
            // Tests the text so far, so an empty first value leaves no leading comma.
            if (!out.empty()) out += ", ";
            out += v;
        }
    return out;
}

namespace {
// Calls f(name, value) for each query pair until it returns true.
template <class F>
bool eachParam(std::string_view query, F f) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // "a=1&b" gives ("a", "1") and ("b", ""). Only the name is decoded here; the value is
        // passed raw, so param() decodes just the one it wants.
        size_t eq = pair.find('=');
        std::string_view k = pair.substr(0, eq);
        std::string_view v =
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        if (f(decodeUrl(k, true), v)) return true;
    }
    return false;
}
}  // namespace

bool Request::hasParam(std::string_view name) const {
    return eachParam(query, [&](const std::string& k, std::string_view) { return k == name; });
}

std::string Request::param(std::string_view name) const {
    std::string out;
    eachParam(query, [&](const std::string& k, std::string_view v) {
        // Returning true ends the walk, so the first of repeated parameters counts.
        if (k != name) return false;
        out = decodeUrl(v, true);
        return true;
    });
    return out;
}

const std::string& Request::capture(size_t i) const {
    return i < captures.size() ? captures[i] : kEmpty;
}

void Response::setHeader(std::string name, std::string value) {
    for (auto& [k, v] : headers)
        if (equalNoCase(k, name)) {
            // Keeps the header's place and the spelling of its name; only the value changes.
            v = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

void Response::setContent(std::string content, std::string type) {
    body = std::move(content);
    setHeader("Content-Type", std::move(type));
}

std::function<void()> Response::later() {
    // finisher is empty unless a transport set it, and calling an empty function would throw a
    // less telling error.
    if (deferred_ || !finisher)
        throw std::logic_error("a reply is deferred once, by its transport");
    deferred_ = true;
    return finisher();
}

const std::string& Response::header(std::string_view name) const {
    const std::string* v = findHeader(headers, name);
    return v ? *v : kEmpty;
}

}  // namespace quillo::server::http
