#include "engine/core/Routine.h"

#include <algorithm>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace qe {

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

WaitUntil Wait(float seconds) {
    // A tiny tolerance keeps a 1 s wait at exactly 60 headless frames despite rounding.
    double until = Time::timeExact() + double(seconds) - 1e-7;
    return {[until] { return Time::timeExact() >= until; }};
}

WaitUntil WaitRealtime(float seconds) {
    double until = Time::unscaledTimeExact() + double(seconds) - 1e-7;
    return {[until] { return Time::unscaledTimeExact() >= until; }};
}

WaitUntil NextFrame() {
    uint64_t frame = Time::frameCount();
    return {[frame] { return Time::frameCount() > frame; }};
}

namespace {

struct Task {
    RoutineHandle id;
    std::weak_ptr<const void> owner;
    const void* ownerKey;
    Routine::Handle root;
    bool stopped = false;
    bool running = false;
};

struct SchedulerState {
    std::vector<std::unique_ptr<Task>> tasks;
    RoutineHandle nextId = 1;
};

SchedulerState& sched() {
    static SchedulerState s;
    return s;
}

void destroyChain(Routine::Handle h) {
    while (h) {
        Routine::Handle child = h.promise().child;
        h.destroy();
        h = child;
    }
}

// Resumes the innermost routine of the task while it can make progress. Returns true when the
// whole task has finished.
bool advance(Task& t) {
    for (;;) {
        if (t.stopped) return true;
        // Find the innermost routine.
        Routine::Handle parent{};
        Routine::Handle leaf = t.root;
        while (leaf.promise().child) {
            parent = leaf;
            leaf = leaf.promise().child;
        }
        auto& p = leaf.promise();
        if (p.finished) {
            if (p.error) {
                try {
                    std::rethrow_exception(p.error);
                } catch (const std::exception& e) {
                    Log::error(std::string("routine failed: ") + e.what());
                } catch (...) {
                    Log::error("routine failed");
                }
                return true;  // an error ends the whole routine chain
            }
            if (!parent) return true;
            parent.promise().child = {};
            leaf.destroy();
            continue;  // the awaiting routine goes on in the same frame
        }
        if (p.ready && !p.ready()) return false;
        p.ready = nullptr;
        t.running = true;
        leaf.resume();
        t.running = false;
        // A new child runs at once; a finished routine hands back to its parent at once.
        if (leaf.promise().child || leaf.promise().finished) continue;
        return false;  // waiting on something
    }
}

}  // namespace

RoutineHandle Routines::start(std::weak_ptr<const void> owner, const void* ownerKey,
                              Routine routine) {
    if (!routine.valid()) return 0;
    auto& s = sched();
    auto task = std::make_unique<Task>();
    task->id = s.nextId++;
    task->owner = std::move(owner);
    task->ownerKey = ownerKey;
    task->root = routine.release();
    Task* raw = task.get();
    s.tasks.push_back(std::move(task));
    RoutineHandle id = raw->id;
    if (advance(*raw)) {
        // Finished (or stopped) during its first run: drop it now unless it is mid-resume.
        auto it = std::find_if(s.tasks.begin(), s.tasks.end(),
                               [&](const auto& t) { return t->id == id; });
        if (it != s.tasks.end() && !(*it)->running) {
            destroyChain((*it)->root);
            s.tasks.erase(it);
        }
    }
    return id;
}

void Routines::stop(RoutineHandle h) {
    for (auto& t : sched().tasks)
        if (t->id == h) t->stopped = true;
}

void Routines::stopAll(const void* ownerKey) {
    for (auto& t : sched().tasks)
        if (t->ownerKey == ownerKey) t->stopped = true;
}

bool Routines::running(RoutineHandle h) {
    for (auto& t : sched().tasks)
        if (t->id == h) return !t->stopped;
    return false;
}

size_t Routines::count() {
    size_t n = 0;
    for (auto& t : sched().tasks) n += t->stopped ? 0 : 1;
    return n;
}

void Routines::step() {
    auto& s = sched();
    // Tasks started during this step run their first part at once and wait for the next frame.
    size_t n = s.tasks.size();
    std::vector<RoutineHandle> ids;
    ids.reserve(n);
    for (size_t i = 0; i < n; ++i) ids.push_back(s.tasks[i]->id);
    for (RoutineHandle id : ids) {
        auto it = std::find_if(s.tasks.begin(), s.tasks.end(),
                               [&](const auto& t) { return t->id == id; });
        if (it == s.tasks.end()) continue;
        Task& t = **it;
        if (t.stopped || t.owner.expired()) {
            t.stopped = true;
            continue;
        }
        if (advance(t)) t.stopped = true;
    }
    // Reap finished and stopped tasks.
    std::vector<std::unique_ptr<Task>> dead;
    auto mid = std::stable_partition(s.tasks.begin(), s.tasks.end(),
                                     [](const auto& t) { return !t->stopped || t->running; });
    for (auto it = mid; it != s.tasks.end(); ++it) dead.push_back(std::move(*it));
    s.tasks.erase(mid, s.tasks.end());
    for (auto& t : dead) destroyChain(t->root);
}

void Routines::clear() {
    auto& s = sched();
    auto tasks = std::move(s.tasks);
    s.tasks.clear();
    for (auto& t : tasks) destroyChain(t->root);
}

}  // namespace qe
