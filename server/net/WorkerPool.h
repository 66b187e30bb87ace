#pragma once
// The threads that route handlers run on. Only a few handlers run at once (no more than there
// are CPUs): under load a worker goes from one task to the next without sleeping, and handing a
// request over rarely has to wake a thread. The other threads stand by for handlers that wait (a
// disk sync, another service): a wait marked with MarkedWait lets one of them run at once,
// and when queued work has not moved for a few milliseconds (a wait nobody marked) one more is let
// in all the same. Queued tasks belong to flows (a caller), which take turns by what their tasks
// cost (FairQueue.h): a task's time on its thread outside marked waits, and what is charged to
// its flow besides.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/net/FairQueue.h"
#include "server/util/MarkedWait.h"

namespace quillo::server::http {

class WorkerPool final : private MarkedWait::Pool {
  public:
    // `threads` threads, of which at most `running` run tasks at once outside marked waits;
    // one more is let in when queued work has not moved for `stallAfter`.
    WorkerPool(int threads, int running,
               std::chrono::milliseconds stallAfter = std::chrono::milliseconds(10));
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues f (move-only is fine) in the turn of `flow` (0: the pool's own flow). Safe from
    // any thread.
    template <class F>
    void post(uint64_t flow, F f) {
        push(flow, std::make_unique<TaskOf<F>>(std::move(f)));
    }
    template <class F>
    void post(F f) {
        post(0, std::move(f));
    }
    // Adds to what the flow's work has cost: time another thread spent on it (a store's writer).
    // Safe from any thread.
    void charge(uint64_t flow, std::chrono::nanoseconds cost);
    // Work of the flow that goes on after its task returned (a reply the store's writer
    // finishes): the flow competes for turns until release(). Safe from any thread.
    void hold(uint64_t flow);
    void release(uint64_t flow);
    // On a pool thread, adds to the cost of the task it runs (elsewhere it does nothing).
    static void chargeCurrent(std::chrono::nanoseconds cost);
    // Ends the threads once the tasks in progress return; tasks still queued are dropped.
    void stop();
    // Tasks waiting for a thread, and threads running one (marked waits not counted).
    size_t queued();
    size_t running();

  private:
    struct Task {
        virtual ~Task() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct TaskOf final : Task {
        explicit TaskOf(F fn) : f(std::move(fn)) {}
        void run() override { f(); }
        F f;
    };
    struct Idle {
        std::condition_variable cv;
        bool go = false;
    };
    // A marked wait: while it lasts the thread does not count as running.
    void waitBegins() override;
    void waitEnds() override;
    void push(uint64_t flow, std::unique_ptr<Task> task);
    void work();
    void watch();
    bool wakeLocked();

    std::mutex m_;
    FairQueue<std::unique_ptr<Task>> queue_;
    std::vector<Idle*> idle_;  // the last to go idle is woken first: its cache is warm
    size_t running_ = 0;       // threads holding a run slot, marked waits not counted
    size_t limit_;
    size_t extra_ = 0;  // slots the watcher lent to get stalled work going
    std::chrono::milliseconds stallAfter_;
    uint64_t taken_ = 0, posted_ = 0;
    bool stopping_ = false;
    bool watcherAsleep_ = false;
    std::condition_variable watcherCv_;
    std::vector<std::thread> threads_;
    std::thread watcher_;
};

}  // namespace quillo::server::http
