#pragma once
// Where the game's data files live: the build's assets folder unless the setting AssetsDir
// points elsewhere (installed builds, tests with their own data).
#include <string>

namespace quillo::round {

std::string assetsDir();

}  // namespace quillo::round
