#pragma once
// Device preferences as the round reads them. Uses the engine's preference store when the build
// has one; otherwise keeps the values in memory for the process.
#include <string>

namespace quillo::round {

int prefInt(const std::string& key, int fallback = 0);
void setPrefInt(const std::string& key, int value);
void deletePref(const std::string& key);

}  // namespace quillo::round
