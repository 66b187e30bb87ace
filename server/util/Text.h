#pragma once
// Text checks shared by the routes, the tree's rules and the admin command.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillo::server {

// Bytes of the well-formed UTF-8 character at the start of s (no overlongs, surrogates or code
// points past U+10FFFF); 0 when s is empty or does not start with one.
size_t utf8Length(std::string_view s);
bool validUtf8(std::string_view s);
// Characters of a valid UTF-8 text.
size_t codePoints(std::string_view s);
// ASCII letters in lower case (e-mail addresses, media types).
std::string lower(std::string s);

}  // namespace quillo::server
