/*
 * Steps through UTF-8 bytes so that caret moves, cuts and deletions land on character starts. The
 * stepping functions look only at whether a byte is a continuation byte, while decode checks the
 * whole sequence and clean relies on it to filter text. Nothing here keeps state, and positions
 * are byte offsets, not character numbers.
 */
#include "engine/ui/Utf8.h"

namespace qe::utf8 {
namespace {
bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
}  // namespace

// Needs i < s.size(), since the lead byte is read unchecked. Broken input returns 1, so a loop
// adding the result still moves on.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    cp = 0xFFFD;
    if (len == 0 || i + len > s.size()) return 1;
    for (size_t k = 1; k < len; ++k)
        if (!continuation(b(i + k))) return 1;
    // The lead byte gives its low bits and each continuation byte adds six: C3 A9 starts as 3,
    // then 3 << 6 | 0x29 = 0xE9 (é).
    char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) v = (v << 6) | (b(i + k) & 0x3F);
    // Overlong forms, surrogates and values past the Unicode range are broken input.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 1;
    cp = v;
    return len;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

size_t next(std::string_view s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && continuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

size_t prev(std::string_view s, size_t i) {
    if (i > s.size()) i = s.size();
    if (i == 0) return 0;
    --i;
    while (i > 0 && continuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

size_t floorBoundary(std::string_view s, size_t i) {
    if (i >= s.size()) return s.size();
    while (i > 0 && continuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

size_t count(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if (!continuation(c)) ++n;
    return n;
}

// Cutting inside a character drops all of it: "é" takes two bytes, so with maxBytes 1 the result
// is 0.
size_t fit(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s.size();
    return floorBoundary(s, maxBytes);
}

std::string clean(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        size_t len = decode(s, i, cp);
        // The length tells the two cases apart: a genuine U+FFFD in the text decodes with length 3
        // and is kept.
        if (cp == 0xFFFD && len == 1) {
            i += 1;  // a broken byte
            continue;
        }
        if (cp == '\t')
            out += ' ';
        else if (!(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)))
            out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace qe::utf8
