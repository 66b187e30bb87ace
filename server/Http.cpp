/*
 * Reads what requests carry (JSON bodies, text members, bearer tokens, URL-encoded pairs) and
 * writes JSON replies. The JSON readers answer a bad request themselves through error(), which
 * goes through json(), and return nullopt, so a caller only has to stop. The other helpers just
 * return a value and leave the reply to the caller.
 */
#include "server/Http.h"

namespace quillo::server::http {

void json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // Strings that are not valid UTF-8 would make dump throw; the replace handler substitutes the
    // bad bytes instead, so a reply still goes out.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void error(httplib::Response& res, int status, const std::string& code,
           const std::string& message) {
    json(res, status, {{"error", {{"code", code}, {"message", message}}}});
}

std::optional<Json> objectBody(const httplib::Request& req, httplib::Response& res, int maxDepth) {
    // Depth is measured on the raw text, before the parser builds anything from it.
    if (jsonDepth(req.body, maxDepth) > maxDepth) {
        error(res, 400, "JSON_TOO_DEEP", "JSON nested deeper than " + std::to_string(maxDepth));
        return std::nullopt;
    }
    Json body = Json::parse(req.body, nullptr, false);
    // With exceptions off, a syntax error yields a discarded value, which is not an object either,
    // so this one test covers both cases.
    if (!body.is_object()) {
        error(res, 400, "INVALID_JSON", "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> textMember(const Json& body, const char* name, httplib::Response& res,
                                      bool required) {
    auto it = body.find(name);
    // An explicit null counts as missing. An optional member then comes back as an empty string,
    // so callers cannot tell absent from "".
    if (it == body.end() || it->is_null()) {
        if (required) {
            // The code carries the member's name in capitals: "token" gives MISSING_TOKEN.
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

// Empty when the header is absent, has another scheme or holds nothing after the prefix. The
// prefix is compared with case.
std::string bearer(const httplib::Request& req) {
    const std::string& h = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
    return h.substr(prefix.size());
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
std::string decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            // A plus sign means a space in form encoding; a literal plus arrives as %2B.
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. A percent sign without two hex digits
            // after it is kept as it stands.
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

// Splits first and decodes afterwards, so an encoded %26 or %3D inside a value does not act as a
// separator. "a=1&&b" gives (a, 1) and (b, empty); "a=b=c" splits at the first sign into a and
// "b=c".
std::vector<std::pair<std::string, std::string>> parseUrlEncoded(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string_view rest(body);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(decode(pair), "");
        else
            out.emplace_back(decode(pair.substr(0, eq)), decode(pair.substr(eq + 1)));
    }
    return out;
}

bool validEmail(const std::string& email) {
    if (email.size() < 3 || email.size() > 254) return false;
    size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    std::string domain = email.substr(at + 1);
    size_t dot = domain.rfind('.');
    if (domain.empty() || dot == std::string::npos || dot == 0 || dot + 1 == domain.size() ||
        domain.find("..") != std::string::npos)
        return false;
    for (unsigned char c : email)
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
            c == '\\' || c == '(' || c == ')' || c == '[' || c == ']')
            return false;
    return true;
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters stay intact.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace quillo::server::http
