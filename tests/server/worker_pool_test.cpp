// The handlers' pool: how many run at once, and what lets another one in.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/net/WorkerPool.h"

namespace quillo::server::test {
namespace {

using http::WorkerPool;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kNever = std::chrono::hours(1);

TEST(WorkerPool, RunsNoMoreThanItsLimitWhileTasksBlockUnmarked) {
    WorkerPool pool(8, 2, kNever);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> releasedFlag{false};
    std::promise<int> third;
    std::atomic<int> started{0};
    std::promise<void> bothStarted;
    for (int i = 0; i < 2; ++i)
        pool.post([&] {
            if (++started == 2) bothStarted.set_value();
            released.wait();
        });
    ASSERT_EQ(bothStarted.get_future().wait_for(seconds(10)), std::future_status::ready);
    pool.post([&] { third.set_value(releasedFlag ? 1 : 0); });
    releasedFlag = true;
    release.set_value();
    auto f = third.get_future();
    ASSERT_EQ(f.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(f.get(), 1) << "a third task ran while two held the only slots";
}

// Each case: a task that waits until a later task has run, in a pool with one slot.
TEST(WorkerPool, AWaitingTaskLetsTheNextOneRun) {
    struct Case {
        const char* name;
        int marks;  // MarkedWait scopes around the wait, nested
        milliseconds stallAfter;
    } cases[] = {
        {"marked wait, no stall watch", 1, kNever},
        {"marked waits nested", 2, kNever},
        {"unmarked wait, found by the stall watch", 0, milliseconds(10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerPool pool(4, 1, c.stallAfter);
        std::promise<void> later;
        auto ran = later.get_future().share();
        std::promise<bool> first;
        pool.post([&] {
            std::optional<MarkedWait> outer, inner;
            if (c.marks > 0) outer.emplace();
            if (c.marks > 1) inner.emplace();
            first.set_value(ran.wait_for(seconds(10)) == std::future_status::ready);
        });
        pool.post([&] { later.set_value(); });
        auto f = first.get_future();
        ASSERT_EQ(f.wait_for(seconds(20)), std::future_status::ready);
        EXPECT_TRUE(f.get());
    }
}

TEST(WorkerPool, AWaitOutsideThePoolChangesNothing) {
    MarkedWait w;  // not a pool thread
    WorkerPool pool(2, 1, kNever);
    std::promise<void> done;
    pool.post([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(seconds(10)), std::future_status::ready);
}

// While the one slot is taken, tasks queue; once it is free a caller whose work has cost much
// (here: charged by another thread while its tasks wait, as the store's writer does) goes after
// the others, and each caller's own tasks keep their order.
TEST(WorkerPool, CallersWhoseWorkCostMoreWaitTheirTurn) {
    WorkerPool pool(4, 1, kNever);
    std::promise<void> release, busy;
    pool.post([&] {
        busy.set_value();
        release.get_future().wait();
    });
    busy.get_future().wait();
    std::mutex m;
    std::vector<std::string> order;
    std::promise<void> done;
    auto task = [&](std::string name, bool last = false) {
        return [&, name, last] {
            std::lock_guard lock(m);
            order.push_back(name);
            if (last) done.set_value();
        };
    };
    pool.post(7, task("dear 1"));
    pool.post(7, task("dear 2", true));
    pool.post(8, task("cheap a"));
    pool.post(9, task("cheap b"));
    pool.post(8, task("cheap c"));
    pool.charge(7, std::chrono::seconds(1));
    release.set_value();
    ASSERT_EQ(done.get_future().wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(order,
              (std::vector<std::string>{"cheap a", "cheap b", "cheap c", "dear 1", "dear 2"}));
}

}  // namespace
}  // namespace quillo::server::test
