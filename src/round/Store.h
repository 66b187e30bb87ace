#pragma once
// The device preferences the round reads and writes (integers by key).
#include <string>

namespace quillo::round {

int prefInt(const std::string& key, int fallback = 0);
void setPrefInt(const std::string& key, int value);
void deletePref(const std::string& key);

}  // namespace quillo::round
