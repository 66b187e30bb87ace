#pragma once
// Remote configuration: what a value may be, setting one (the admin command and a new store's
// seed file go through the same rule), and how often a game may fetch them.
#include <cstdint>
#include <ostream>
#include <string>

#include "server/core/Config.h"
#include "server/store/Store.h"

namespace quillo::server::remoteconfig {

// A text value may have variants by language, each its own entry "KEY@LANG" (LANG two or three
// lower-case letters, "HomeNews@tr"); the game reads the one of its language, else KEY. True
// when `key` names such a variant.
bool validLanguageVariant(const std::string& key);
// True when value reads as a value of that type ("number", "text" or "boolean"); why says what
// is wrong.
bool validValue(const std::string& type, const std::string& value, std::string& why);
// Sets the value, raising the configuration's version. Empty when set, else why not (nothing
// changed).
std::string set(ConfigStore& store, const std::string& key, const std::string& type,
                const std::string& value, int64_t now);
// A store that has never had a value starts with the operator's seed file
// ({"key": {"type": "boolean", "value": "true"}, …}), so a fresh install shows what the operator
// meant it to; later starts leave the values alone. What it skips is said on `log`.
void seed(ConfigStore& store, const std::string& file, int64_t now, std::ostream& log);
// Sets the seed file's values that the store does not hold (the operator's own stay); returns
// how many it set, or -1 when the file is not a seed file. Each value set or skipped is said on
// `log`.
int seedMissing(ConfigStore& store, const std::string& file, int64_t now, std::ostream& log);
// The game's own values, which a new service starts with unless Backend.ConfigSeed says else.
inline const char* kGameSeedFile = QUILLO_REMOTE_CONFIG_SEED;
// Counts a fetch under the caller's address (per minute) and installation id (per window), in
// the store so every instance on it counts together. 0 when admitted, else when the caller may
// fetch again.
int64_t admitFetch(LimitStore& store, const ServerConfig& config, const std::string& address,
                   const std::string& deviceId, int64_t now);

}  // namespace quillo::server::remoteconfig
