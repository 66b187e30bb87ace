#include "round/Assets.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"

namespace quillo::round {

std::string assetsDir() {
    return qe::Settings::text("AssetsDir", QUILLO_ASSETS_DIR);
}

std::vector<std::filesystem::path> jsonFilesIn(const std::string& dir, const std::string& what) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    if (ec) qe::Log::error(what + " folder unreadable: " + dir);
    // Directory iteration has no guaranteed order, so sort to keep loading repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace quillo::round
