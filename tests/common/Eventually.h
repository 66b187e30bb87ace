#pragma once
// Waits for something another thread or process does (a reply, a file, a log line), with a
// deadline: a stall fails the test with a message instead of hanging until ctest's timeout.
// Game time is never waited for here; it advances in headless frames.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace quillo_test {

struct EventuallyOptions {
    std::chrono::milliseconds deadline{20000};
    std::chrono::milliseconds poll{1};
};

// Calls `step` (pumping a queue, running a frame; may be empty) and then `done` until `done`
// holds or the deadline passes. Returns whether it held; on a timeout adds a failure naming
// `what`.
template <class Done, class Step>
bool eventually(const std::string& what, Done done, Step step, EventuallyOptions o = {}) {
    auto until = std::chrono::steady_clock::now() + o.deadline;
    for (;;) {
        step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(o.poll);
    }
    ADD_FAILURE() << "timed out after " << o.deadline.count() << " ms waiting for " << what;
    return false;
}

template <class Done>
bool eventually(const std::string& what, Done done, EventuallyOptions o = {}) {
    return eventually(
        what, done, [] {}, o);
}

}  // namespace quillo_test
