#pragma once
// Routines: C++20 coroutines stepped by the engine once per frame (step 5), owned by the
// component that started them.
//
//   Routine gameManager::loseTime() {
//       co_await Wait(1.0f);              // scaled game seconds
//       co_await NextFrame();
//       co_await internetcontrolDetect(); // runs another routine to its end
//       auto r = co_await request;        // an Async<T> (web request, backend call)
//   }
//
// A started routine runs at once up to its first wait.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "engine/core/Coroutine.h"

namespace qe {

using RoutineHandle = uint64_t;

class Routine {
  public:
    struct promise_type {
        std::function<bool()> ready;                // resume once this is true (polled)
        std::coroutine_handle<promise_type> child;  // a nested routine being awaited
        std::exception_ptr error;
        bool finished = false;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() {
            error = std::current_exception();
            finished = true;
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }
    bool valid() const { return bool(h_); }

    // Awaiting a routine from another runs it to its end first.
    bool await_ready() const noexcept { return !h_; }
    void await_suspend(Handle parent) { parent.promise().child = release(); }
    void await_resume() const noexcept {}

  private:
    Handle h_;
};

// Suspends the routine until `pred` holds; checked once per frame.
struct WaitUntil {
    std::function<bool()> pred;
    bool await_ready() const { return pred && pred(); }
    void await_suspend(Routine::Handle h) { h.promise().ready = pred; }
    void await_resume() const noexcept {}
};

// Scaled game seconds; time scale 0 holds it.
WaitUntil Wait(float seconds);
// Unscaled seconds; runs through a pause.
WaitUntil WaitRealtime(float seconds);
// Resumes in the next frame.
WaitUntil NextFrame();

// The routine scheduler; the engine owns one and steps it in frame step 5.
class Routines {
  public:
    static RoutineHandle start(std::weak_ptr<const void> owner, const void* ownerKey,
                               Routine routine);
    static void stop(RoutineHandle h);
    static void stopAll(const void* ownerKey);
    static bool running(RoutineHandle h);
    static size_t count();

  private:
    friend class Engine;
    // Frame step 5.
    static void step();
    static void clear();
};

}  // namespace qe
