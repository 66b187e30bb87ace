#pragma once
// `quillomar --bot N`: the round bot playing N rounds headless, one JSON line per round.
#include <cstdint>
#include <functional>
#include <string>

namespace qe {
class Engine;
}

namespace quillo::app {

// Plays `rounds` rounds on `engine` (scenes registered) with the named policy ("simple",
// "casual" or "skilled") and prints one JSON line per round to stdout; returns the exit code.
// `afterFrame` runs after each frame the bot plays (a window pumps its events and keeps real time
// there; false stops the run).
int runBot(qe::Engine& engine, int rounds, uint64_t seed, const std::string& policy = "simple",
           const std::function<bool()>& afterFrame = {});

}  // namespace quillo::app
