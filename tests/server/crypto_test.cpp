/*
 * Checks a gate that admits a limited number of threads and queues the rest, through its busy and
 * waiting counts. The tests fill the gate, wait until a known number of threads is queued, and
 * only then release or resize it, so the outcome doesn't depend on scheduling. They cover arrival
 * order, the slot limit while it grows, and the share one lane may take.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/auth/Crypto.h"

namespace quillo::server::test {
namespace {

// Waits (bounded) until the gate holds n waiters; the threads' arrival order is then known.
bool waitForWaiters(const crypto::FairGate& gate, int n) {
    for (int i = 0; i < 2'000'000 && gate.waiting() < n; ++i) std::this_thread::yield();
    return gate.waiting() >= n;
}

TEST(FairGate, ServesWaitersInArrivalOrder) {
    crypto::FairGate gate(1);
    // The test holds the single slot itself, so all eight threads have to queue.
    gate.acquire();
    constexpr int kWaiters = 8;
    std::vector<int> served;
    std::mutex m;
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.emplace_back([&, i] {
            gate.acquire();
            {
                std::lock_guard lock(m);
                served.push_back(i);
            }
            gate.release();
        });
        // The next thread starts once this one is queued, which makes the loop index the arrival
        // order.
        ASSERT_TRUE(waitForWaiters(gate, i + 1));
    }
    gate.release();
    for (auto& t : threads) t.join();
    std::vector<int> expected(kWaiters);
    for (int i = 0; i < kWaiters; ++i) expected[i] = i;
    EXPECT_EQ(served, expected);
    EXPECT_EQ(gate.busy(), 0);
}

TEST(FairGate, NeverLetsMoreInThanItsSlotsAndGrowsAtOnce) {
    crypto::FairGate gate(2);
    std::atomic<int> inside{0}, peak{0};
    std::atomic<bool> hold{true};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            gate.acquire();
            int n = ++inside;
            // Raises peak to n unless it is already higher; a failed exchange reloads p, so the
            // loop compares again with the newer value.
            for (int p = peak; n > p && !peak.compare_exchange_weak(p, n);) {
            }
            while (hold) std::this_thread::yield();
            --inside;
            gate.release();
        });
    ASSERT_TRUE(waitForWaiters(gate, 4));
    EXPECT_EQ(gate.busy(), 2);
    gate.resize(4);  // two more come in without anyone leaving
    EXPECT_EQ(gate.busy(), 4);
    EXPECT_EQ(gate.waiting(), 2);
    // busy() counts the admitted threads at once, but they still have to wake up and raise inside.
    for (int i = 0; i < 2'000'000 && inside < 4; ++i) std::this_thread::yield();
    EXPECT_EQ(inside, 4);
    hold = false;
    for (auto& t : threads) t.join();
    EXPECT_EQ(peak, 4);
    EXPECT_EQ(gate.busy(), 0);
}

TEST(FairGate, NewHashesHoldAtMostHalfTheSlots) {
    using Lane = crypto::FairGate::Lane;
    crypto::FairGate gate(4);
    std::atomic<bool> hold{true};
    std::atomic<int> creating{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 6; ++i)
        flood.emplace_back([&] {
            gate.acquire(Lane::create);
            ++creating;
            while (hold) std::this_thread::yield();
            --creating;
            gate.release(Lane::create);
        });
    ASSERT_TRUE(waitForWaiters(gate, 4));
    EXPECT_EQ(creating, 2);
    // Checks find the other half free, at once.
    gate.acquire(Lane::check);
    gate.acquire(Lane::check);
    EXPECT_EQ(gate.busy(), 4);
    // Two slots are now free and four creators wait, yet busy() must fall to 2: half of four slots
    // is their limit.
    gate.release(Lane::check);
    gate.release(Lane::check);
    EXPECT_EQ(gate.busy(), 2) << "the waiting new hashes stay within their share";
    hold = false;
    for (auto& t : flood) t.join();
    EXPECT_EQ(gate.busy(), 0);
}

}  // namespace
}  // namespace quillo::server::test
