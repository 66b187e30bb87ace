#pragma once
// Floats as text in the "C" format, independent of the locale: the shortest text that reads
// back as the same float, and a strict reader. (The browser build's libc++ has no float
// to_chars/from_chars.)
#include <string>
#include <string_view>

namespace qe {

// 0.1f as "0.1", 2 as "2", 1.9f as "1.9".
std::string shortestText(float v);
// The whole of `text` as a float: digits with an optional '-', point and exponent; no spaces,
// no '+', no hexadecimal. False (and `out` untouched) otherwise.
bool parseFloat(std::string_view text, float& out);

}  // namespace qe
