#pragma once
// Small scene components that stand in for screens of later work: each keeps the game playable
// and drivable end to end until the real one replaces it.
#include "platform/engine/Component.h"

namespace quillo::scenes {

// Start-up's part of the games service: activated and signed in once per process.
class GamesStartup : public qe::ComponentT<GamesStartup> {
  public:
    static constexpr const char* kTypeName = "GamesStartup";
    void start() override;
};

}  // namespace quillo::scenes
