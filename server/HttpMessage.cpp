/*
 * Implements the lookups and edits on requests and responses, plus the URL coding they share.
 * Header names are matched without regard to case by a linear scan, and query parameters are split
 * and decoded again on each call, with nothing cached. Lookups that return a reference fall back
 * to one shared empty string, so a missing header or capture needs no null check. A deferred reply
 * passes through later, which takes its completion function from the transport's finisher.
 */
#include "server/HttpMessage.h"

#include <cctype>
#include <stdexcept>

namespace quillo::server::http {

namespace {
// Has static lifetime, so references and views handed out for absent values do not dangle.
const std::string kEmpty;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pointer leads into the vector, so it is valid only until the headers change.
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
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string decodeUrl(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (plusIsSpace && s[i] == '+') {
            // Handled apart from the escapes, so "%2B" still decodes to a real plus sign.
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string encodeUrl(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so the shift below gives an index from 0 to 15 even for bytes above 0x7f; byte
    // 0xC3 becomes "%C3".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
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
    // Header order is kept, so a value from a later line stands further right, which clientAddress
    // relies on when it walks from the right.
    for (auto& [k, v] : headers)
        if (equalNoCase(k, name)) {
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
        size_t eq = pair.find('=');
        std::string_view k = pair.substr(0, eq);
        std::string_view v =
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        // The name is decoded for the comparison but the value is passed raw, so param decodes
        // just the one it returns.
        if (f(decodeUrl(k, true), v)) return true;
    }
    return false;
}
}  // namespace

// Tells a parameter present without a value from an absent one; param gives "" for both.
bool Request::hasParam(std::string_view name) const {
    return eachParam(query, [&](const std::string& k, std::string_view) { return k == name; });
}

std::string Request::param(std::string_view name) const {
    std::string out;
    eachParam(query, [&](const std::string& k, std::string_view v) {
        // The first match ends the scan, so a repeated parameter yields its first value.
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
            // Replaces the value in place; the header keeps its position and the spelling of its
            // first name.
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
    // Throws on a second call, or when no transport has set finisher.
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
