#pragma once
// `quillomar --bot N`: the round bot playing N rounds headless, one JSON line per round.
#include <cstdint>
#include <string>

namespace quillo::app {

// Plays `rounds` rounds with the named policy ("simple" or "skilled") and prints one JSON line
// per round to stdout; returns the exit code.
int runBot(int rounds, uint64_t seed, const std::string& policy = "simple");

}  // namespace quillo::app
