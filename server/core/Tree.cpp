#include "server/core/Tree.h"

#include "server/store/JsonTree.h"

namespace quillo::server::tree {

bool allowed(const std::vector<std::string>& path, const std::string& uid) {
    if (path.size() < 2) return false;
    if (path[0] == "OyunVerileri") return path[1] == uid;
    if (path[0] == "CurrentSuppley") return path[1] == "Record";
    return false;
}

bool readableByAnyone(const std::vector<std::string>& path) {
    return path.size() >= 2 && path[0] == "CurrentSuppley" && path[1] == "Record";
}

std::optional<std::vector<std::string>> parsePath(const ServerConfig& config, std::string_view path,
                                                  std::string& why) {
    return splitPath(path, config.maxSegmentBytes, config.maxPathSegments, why);
}

std::optional<Json> parseValue(const ServerConfig& config, const std::string& body,
                               std::string& code, std::string& why) {
    if (jsonDepth(body, config.maxJsonDepth) > config.maxJsonDepth) {
        code = "JSON_TOO_DEEP";
        why = "JSON nested deeper than " + std::to_string(config.maxJsonDepth);
        return std::nullopt;
    }
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        code = "INVALID_JSON";
        why = "the body is not valid JSON";
        return std::nullopt;
    }
    if (!validKeys(value, config.maxSegmentBytes, why)) {
        code = "INVALID_KEY";
        return std::nullopt;
    }
    return value;
}

}  // namespace quillo::server::tree
