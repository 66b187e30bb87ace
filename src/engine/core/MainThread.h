#pragma once
// The main-thread queue: background work (web requests, backend calls) posts its completions
// here; the engine runs them in step 3 of every frame, so game code never needs a lock.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qe {

class MainThread {
  public:
    // Safe from any thread.
    static void post(std::function<void()> fn);
    // Runs fn on the main thread only if owner is still alive by then.
    static void postFor(std::weak_ptr<const void> owner, std::function<void()> fn);
    // Runs everything posted so far; called by the engine on the main thread.
    static void drain();
    // Drops everything posted so far without running it (the scenes it was for are gone).
    static void discard();
    static size_t pending();

  private:
    static std::mutex& mutex();
    static std::vector<std::function<void()>>& queue();
};

}  // namespace qe
