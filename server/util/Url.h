#pragma once
// Percent-encoding of URLs, query strings and form bodies; what a web address may be.
#include <string>
#include <string_view>

namespace quillo::server {

// Percent-decoding; with plusIsSpace, '+' is a space (query strings and form bodies).
std::string decodeUrl(std::string_view s, bool plusIsSpace);
// Percent-encodes all but the unreserved characters (letters, digits, - _ . ~): safe as a query
// value or a form value.
std::string encodeUrl(std::string_view s);
// An absolute http or https address with a host, of at most maxBytes of UTF-8 without blanks or
// control characters: nothing a page or a client would run (javascript:, data:…) or read as two.
bool webAddress(std::string_view url, size_t maxBytes);

}  // namespace quillo::server
