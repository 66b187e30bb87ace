#pragma once
// Where the game's data files live: the build's assets folder unless the setting AssetsDir
// points elsewhere (installed builds, tests with their own data).
#include <filesystem>
#include <string>
#include <vector>

namespace quillo::round {

std::string assetsDir();
// The folder's *.json files in name order (the load order of templates and skins); an unreadable
// folder is logged as `what` and gives what could be listed.
std::vector<std::filesystem::path> jsonFilesIn(const std::string& dir, const std::string& what);

}  // namespace quillo::round
