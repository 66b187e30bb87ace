#pragma once
// UTF-8 steps for text editing: whole characters (code points), never parts of one.
#include <cstddef>
#include <string>
#include <string_view>

namespace qe::utf8 {

// Start of the character after the one at byte `i` (s.size() at the end).
size_t next(std::string_view s, size_t i);
// Start of the character before byte `i` (0 at the start).
size_t prev(std::string_view s, size_t i);
// `i` moved back to the start of the character it falls in.
size_t floorBoundary(std::string_view s, size_t i);
size_t count(std::string_view s);
// The longest prefix of whole characters that fits in `maxBytes`.
size_t fit(std::string_view s, size_t maxBytes);
// Well-formed characters of s, without control characters (tabs become spaces).
std::string clean(std::string_view s);
// Decodes the character at byte i into `cp`; returns its length (1 for a broken byte, cp=0xFFFD).
size_t decode(std::string_view s, size_t i, char32_t& cp);
void append(std::string& out, char32_t cp);

}  // namespace qe::utf8
