#include "engine/core/FloatText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qe {

std::string shortestText(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // The fewest significant digits that read back as the same float (nine always do), then
    // the shorter of the fixed and the exponent form with them; the fixed one on a tie.
    char sci[48], fixed[64];
    int digits = 1;
    for (; digits < 9; ++digits) {
        std::snprintf(sci, sizeof sci, "%.*e", digits - 1, double(v));
        if (std::strtof(sci, nullptr) == v) break;
    }
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, double(v));
    int exponent = std::atoi(std::strchr(sci, 'e') + 1);
    std::snprintf(fixed, sizeof fixed, "%.*f", std::max(0, digits - 1 - exponent), double(v));
    return std::strlen(fixed) <= std::strlen(sci) ? fixed : sci;
}

bool parseFloat(std::string_view text, float& out) {
    if (text.empty() || text.size() > 64) return false;
    auto digitOrPoint = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    size_t first = text[0] == '-' ? 1 : 0;
    if (first >= text.size() || !digitOrPoint(text[first])) return false;
    if (text.size() > first + 1 && text[first] == '0' &&
        (text[first + 1] == 'x' || text[first + 1] == 'X'))
        return false;
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    // Too large, or too small to be told from 0; the subnormal floats are fine.
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return false;
    out = v;
    return true;
}

}  // namespace qe
