/*
 * Keeps one mutex-guarded list of callbacks that other threads append to and drain empties. Both
 * drain and discard swap the list out under the lock and release it before a callback runs or is
 * destroyed.
 */
#include "engine/core/MainThread.h"

#include <stdexcept>
#include <string>

#include "engine/core/Log.h"

namespace qe {

std::mutex& MainThread::mutex() {
    static std::mutex m;
    return m;
}

std::vector<std::function<void()>>& MainThread::queue() {
    static std::vector<std::function<void()>> q;
    return q;
}

void MainThread::post(std::function<void()> fn) {
    std::lock_guard lock(mutex());
    queue().push_back(std::move(fn));
}

void MainThread::postFor(std::weak_ptr<const void> owner, std::function<void()> fn) {
    post([owner = std::move(owner), fn = std::move(fn)] {
        // Checked when the callback runs, not when it is posted, so an owner that dies in between
        // turns it into a no-op.
        if (!owner.expired()) fn();
    });
}

void MainThread::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex());
        // Running callbacks under this lock would deadlock on the first one that posts; a callback
        // posted during the batch waits for the next drain.
        batch.swap(queue());
    }
    // A failing completion is logged like a failing hook; the others in the batch still run.
    for (auto& fn : batch) {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::error(std::string("completion failed: ") + e.what());
        } catch (...) {
            Log::error("completion failed");
        }
    }
}

void MainThread::discard() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex());
        batch.swap(queue());
    }
}

size_t MainThread::pending() {
    std::lock_guard lock(mutex());
    return queue().size();
}

}  // namespace qe
