#pragma once
// The game's network activity in one place. Every web request and backend call counts as in
// flight from the moment it is handed to a background thread until its completion has been
// posted to the main thread. Settling between frames makes each completion land in the very
// next frame, whatever the machine's speed: driven runs and the bot stay reproducible.
#include <chrono>
#include <cstddef>

namespace qe {

class Network {
  public:
    static size_t inFlight();
    // Blocks until nothing is in flight, at most `limit`; false when it gave up.
    static bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Called by the web worker and the backend clients around each piece of work.
    static void begin();
    static void end();
};

}  // namespace qe
