/*
 * Finds how deeply a JSON text nests by scanning its bytes once, skipping brackets inside strings.
 * It does not check that brackets match.
 */
#include "server/util/Json.h"

namespace quillo::server {

int jsonDepth(std::string_view text, int limit) {
    int depth = 0, maxDepth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) maxDepth = depth;
            // Stops at the first level past the limit: "[[[[" with limit 2 returns 3.
            if (maxDepth > limit) return maxDepth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return maxDepth;
}

}  // namespace quillo::server
