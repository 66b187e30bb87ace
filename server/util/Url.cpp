/*
 * Decodes and encodes percent escapes byte by byte, and accepts or refuses web addresses by their
 * scheme and first characters. It does not parse the whole address.
 */
#include "server/util/Url.h"

#include <cctype>

#include "server/util/Text.h"

namespace quillo::server {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string decodeUrl(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (plusIsSpace && s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            // A '%' without two hex digits after it stays as it is, so "100%" decodes to itself.
            out += s[i];
        }
    }
    return out;
}

std::string encodeUrl(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // High four bits first: 0x2f becomes "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool webAddress(std::string_view url, size_t maxBytes) {
    if (url.size() > maxBytes || !validUtf8(url)) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    std::string head = lower(std::string(url.substr(0, 8)));
    for (std::string_view scheme : {"https://", "http://"})
        if (head.compare(0, scheme.size(), scheme) == 0)
            return url.size() > scheme.size() && url[scheme.size()] != '/';
    return false;
}

}  // namespace quillo::server
