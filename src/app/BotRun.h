#pragma once
// `quillomar --bot N`: the round bot playing N rounds headless, one JSON line per round.
#include <cstdint>

namespace quillo::app {

// Plays `rounds` rounds and prints one JSON line per round to stdout; returns the exit code.
int runBot(int rounds, uint64_t seed);

}  // namespace quillo::app
