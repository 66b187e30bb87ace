#pragma once
// Percent-encoding of URLs, query strings and form bodies.
#include <string>
#include <string_view>

namespace quillo::server {

// Percent-decoding; with plusIsSpace, '+' is a space (query strings and form bodies).
std::string decodeUrl(std::string_view s, bool plusIsSpace);
// Percent-encodes all but the unreserved characters (letters, digits, - _ . ~): safe as a query
// value or a form value.
std::string encodeUrl(std::string_view s);

}  // namespace quillo::server
