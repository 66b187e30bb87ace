/*
 * Checks and counts UTF-8 by its byte patterns and lowers ASCII letters without the locale.
 * validUtf8 advances by the lengths utf8Length returns.
 */
#include "server/util/Text.h"

namespace quillo::server {

size_t utf8Length(std::string_view s) {
    if (s.empty()) return 0;
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    size_t len;
    unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
    // 0xc0 and 0xc1 could only begin overlong forms of ASCII, so two-byte characters start at
    // 0xc2.
    if (c >= 0xc2 && c <= 0xdf)
        len = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        if (c == 0xe0) lo = 0xa0;  // overlong
        if (c == 0xed) hi = 0x9f;  // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0) lo = 0x90;  // overlong
        if (c == 0xf4) hi = 0x8f;  // past U+10FFFF
    } else
        return 0;
    if (s.size() < len || b(1) < lo || b(1) > hi) return 0;
    for (size_t i = 2; i < len; ++i)
        if ((b(i) & 0xc0) != 0x80) return 0;
    return len;
}

bool validUtf8(std::string_view s) {
    while (!s.empty()) {
        size_t n = utf8Length(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

size_t codePoints(std::string_view s) {
    size_t n = 0;
    // Continuation bytes look like 10xxxxxx, so counting the others counts characters: c3 a9 gives
    // 1.
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace quillo::server
