/*
 * Hands work from other threads to whichever thread calls drain, which runs it in the order
 * posted.
 */
#include "platform/engine/MainThread.h"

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
        if (!owner.expired()) fn();
    });
}

void MainThread::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex());
        // Only the swap holds the lock, so a function may post again without deadlock; that work
        // waits for the next drain.
        batch.swap(queue());
    }
    for (auto& fn : batch) fn();
}

size_t MainThread::pending() {
    std::lock_guard lock(mutex());
    return queue().size();
}

}  // namespace qe
