#pragma once
// Who may reach which part of the JSON tree, and what a stored value may be. The stored unit is
// the document two segments deep ("OyunVerileri/<uid>"); deeper segments address inside it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/Config.h"
#include "server/util/Json.h"

namespace quillo::server::tree {

// A player's own record, and the shared record-holder entry; nothing else.
bool allowed(const std::vector<std::string>& path, const std::string& uid);
// The record-holder entry: the results show it to players who have not signed in too.
bool readableByAnyone(const std::vector<std::string>& path);
// A document every signed-in player may write (the record holder's entry): its last writer is
// kept, so the entry can forget a holder whose account is deleted.
inline bool shared(const std::vector<std::string>& path) {
    return path[0] != "OyunVerileri";
}
// The document a path lies in.
inline std::string documentOf(const std::vector<std::string>& path) {
    return path[0] + "/" + path[1];
}
// The path's segments, or nullopt with why.
std::optional<std::vector<std::string>> parsePath(const ServerConfig& config, std::string_view path,
                                                  std::string& why);
// Why a value may not stand at this path, empty when it may: the shared record-holder entry,
// which every player reads, holds only its own members, each small and plain.
std::string sharedEntryProblem(const std::vector<std::string>& path, const Json& value);
// The value a body holds, or nullopt with the error's code and why.
std::optional<Json> parseValue(const ServerConfig& config, const std::string& body,
                               std::string& code, std::string& why);

}  // namespace quillo::server::tree
