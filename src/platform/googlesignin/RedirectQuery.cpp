/*
 * Turns a redirect's query string into a map of decoded names and values, splitting first and
 * decoding each part afterwards so that an encoded '&' or '=' stays inside its value.
 */
#include <string>
#include <string_view>

#include "platform/googlesignin/LoopbackListener.h"

namespace quillo::googlesignin {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            // Two hex digits make one byte: %2F gives 2 * 16 + 15 = 47, '/'. A '%' without two hex
            // digits after it is kept as it stands.
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

LoopbackListener::Query parseQuery(const std::string& query) {
    LoopbackListener::Query out;
    std::string_view rest(query);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        size_t eq = pair.find('=');
        std::string k = decode(pair.substr(0, eq));
        std::string v = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
        // A name without '=' gets an empty value, and emplace leaves an earlier value in place:
        // "a=1&b&a=2" gives a = "1", b = "".
        if (!k.empty()) out.emplace(std::move(k), std::move(v));
    }
    return out;
}

}  // namespace quillo::googlesignin
