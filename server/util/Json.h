#pragma once
// The JSON value every layer passes around (members keep their order), and a guard against
// deeply nested input before it is parsed.
#include <nlohmann/json.hpp>
#include <string_view>

namespace quillo::server {

using Json = nlohmann::ordered_json;

// Nesting depth of a JSON text, scanned without parsing; stops counting past `limit`.
int jsonDepth(std::string_view text, int limit);

}  // namespace quillo::server
