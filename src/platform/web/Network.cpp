#include "platform/web/Network.h"

#include <condition_variable>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"

namespace qe {
namespace {

struct Counter {
    std::mutex m;
    std::condition_variable idle;
    size_t n = 0;
};

Counter& counter() {
    // Never destroyed: workers may still finish while statics are torn down at exit.
    static Counter* c = new Counter;
    return *c;
}

}  // namespace

void Network::begin() {
    std::lock_guard lock(counter().m);
    ++counter().n;
}

void Network::end() {
    auto& c = counter();
    std::lock_guard lock(c.m);
    if (c.n > 0 && --c.n == 0) c.idle.notify_all();
}

size_t Network::inFlight() {
    std::lock_guard lock(counter().m);
    return counter().n;
}

bool Network::settle(std::chrono::milliseconds limit) {
    auto& c = counter();
    std::unique_lock lock(c.m);
    return c.idle.wait_for(lock, limit, [&] { return c.n == 0; });
}

namespace {
// After the cancels: work a thread is in the middle of finishes before the scene goes.
[[maybe_unused]] const bool kReset = ProcessState::onReset(ResetStage::AwaitWork, "network", [] {
    if (!Network::settle()) Log::error("reset: background work did not finish in time");
});
}  // namespace

}  // namespace qe
