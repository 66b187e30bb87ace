#include "server/net/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace quillo::server::http {

namespace {
// The watcher sleeps for good after this many quiet checks, and a post wakes it again.
constexpr int kQuietChecks = 100;
thread_local WorkerPool* currentPool = nullptr;
// What the task running on this thread has cost besides its time outside marked waits, the time
// it spent in them, and when the one going on began.
thread_local std::chrono::nanoseconds extraCost{0};
thread_local std::chrono::nanoseconds waited{0};
thread_local std::chrono::steady_clock::time_point waitStart;
}  // namespace

WorkerPool::WorkerPool(int threads, int running, std::chrono::milliseconds stallAfter)
    : limit_(size_t(std::clamp(running, 1, std::max(1, threads)))), stallAfter_(stallAfter) {
    threads_.reserve(size_t(std::max(1, threads)));
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { work(); });
    watcher_ = std::thread([this] { watch(); });
}

WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(m_);
        if (stopping_) return;
        stopping_ = true;
        for (Idle* w : idle_) w->cv.notify_one();
        watcherCv_.notify_one();
    }
    for (auto& t : threads_) t.join();
    watcher_.join();
    FairQueue<std::unique_ptr<Task>> dropped;
    {
        std::lock_guard lock(m_);
        std::swap(dropped, queue_);
    }
}

size_t WorkerPool::queued() {
    std::lock_guard lock(m_);
    return queue_.size();
}

size_t WorkerPool::running() {
    std::lock_guard lock(m_);
    return running_;
}

bool WorkerPool::wakeLocked() {
    if (idle_.empty()) return false;
    Idle* w = idle_.back();
    idle_.pop_back();
    w->go = true;
    ++running_;  // the slot is the woken thread's from here on
    w->cv.notify_one();
    return true;
}

void WorkerPool::push(uint64_t flow, std::unique_ptr<Task> task) {
    std::lock_guard lock(m_);
    if (stopping_) return;
    queue_.push(flow, std::move(task));
    ++posted_;
    if (running_ < limit_ + extra_) wakeLocked();
    if (watcherAsleep_) {
        watcherAsleep_ = false;
        watcherCv_.notify_one();
    }
}

void WorkerPool::work() {
    MarkedWait::claimThread(this);
    currentPool = this;
    Idle self;
    std::unique_lock lock(m_);
    bool slot = false;
    for (;;) {
        if (!slot && !queue_.empty() && running_ < limit_ + extra_) {
            ++running_;  // work that came before this thread was ready
            slot = true;
        }
        if (!slot) {
            idle_.push_back(&self);
            self.cv.wait(lock, [&] { return self.go || stopping_; });
            if (!self.go) {
                std::erase(idle_, &self);
                return;
            }
            self.go = false;
            slot = true;
        }
        if (stopping_) {
            --running_;
            return;
        }
        // Nothing queued: the slots the watcher lent are not needed any more.
        if (queue_.empty()) extra_ = 0;
        // Over the limit (marked waits have ended meanwhile): give the slot back.
        if (queue_.empty() || running_ > limit_ + extra_) {
            --running_;
            slot = false;
            continue;
        }
        auto [flow, task] = queue_.pop();
        ++taken_;
        lock.unlock();
        extraCost = waited = {};
        auto start = std::chrono::steady_clock::now();
        task->run();
        task.reset();
        auto cost = std::chrono::steady_clock::now() - start - waited + extraCost;
        lock.lock();
        queue_.charge(flow, cost.count());
        queue_.done(flow);
    }
}

void WorkerPool::watch() {
    std::unique_lock lock(m_);
    int quiet = 0;
    while (!stopping_) {
        uint64_t taken = taken_, posted = posted_;
        // Queued work that nobody takes meanwhile: every running task waits on something.
        watcherCv_.wait_for(lock, stallAfter_, [&] { return stopping_; });
        if (stopping_) break;
        if (!queue_.empty() && taken_ == taken && wakeLocked()) ++extra_;
        quiet = posted_ == posted ? quiet + 1 : 0;
        if (quiet >= kQuietChecks) {
            watcherAsleep_ = true;
            watcherCv_.wait(lock, [&] { return stopping_ || !watcherAsleep_; });
            quiet = 0;
        }
    }
}

void WorkerPool::charge(uint64_t flow, std::chrono::nanoseconds cost) {
    std::lock_guard lock(m_);
    queue_.charge(flow, cost.count());
}

void WorkerPool::hold(uint64_t flow) {
    std::lock_guard lock(m_);
    queue_.hold(flow);
}

void WorkerPool::release(uint64_t flow) {
    std::lock_guard lock(m_);
    queue_.done(flow);
}

void WorkerPool::chargeCurrent(std::chrono::nanoseconds cost) {
    if (currentPool) extraCost += cost;
}

void WorkerPool::waitBegins() {
    waitStart = std::chrono::steady_clock::now();
    std::lock_guard lock(m_);
    --running_;
    if (!queue_.empty() && running_ < limit_ + extra_) wakeLocked();
}

void WorkerPool::waitEnds() {
    waited += std::chrono::steady_clock::now() - waitStart;
    std::lock_guard lock(m_);
    ++running_;
}

}  // namespace quillo::server::http
