#pragma once
// The database tree's rules: path segments, member names, and edits of a stored
// document at a path below it. Members keep their order (ordered_json).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/util/Json.h"

namespace quillo::server {

// Splits "a/b/c" into segments; an empty text gives no segments. Refuses (nullopt, with why)
// empty, "." and "..", control characters, text that is not UTF-8 and over-long segments.
std::optional<std::vector<std::string>> splitPath(std::string_view path, size_t maxSegmentBytes,
                                                  size_t maxSegments, std::string& why);
bool validSegment(std::string_view s, size_t maxBytes);

// Member names in the value must be valid segments (they are paths once stored).
bool validKeys(const Json& value, size_t maxSegmentBytes, std::string& why);

// The node at `path` inside doc, or nullptr.
const Json* nodeAt(const Json& doc, const std::vector<std::string>& path, size_t from);
// Drops null members and empty objects, as an absent node and an empty one are the same; an
// object left empty becomes null.
void prune(Json& v);
// Replaces the node at `path` inside doc with value, creating objects on the way. A null value
// removes the node; objects left empty vanish, so doc may become null.
void replaceAt(Json& doc, const std::vector<std::string>& path, size_t from, Json value);

}  // namespace quillo::server
