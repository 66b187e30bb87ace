#include "round/Assets.h"

#include "platform/engine/Settings.h"

namespace quillo::round {

std::string assetsDir() {
    return qe::Settings::text("AssetsDir", QUILLO_ASSETS_DIR);
}

}  // namespace quillo::round
