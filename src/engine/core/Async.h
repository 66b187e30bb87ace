#pragma once
// Async<T>: the result of background work (web request, backend call). It is completed on the
// main thread, can be awaited in a routine, and runs `then` callbacks on completion.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/core/MainThread.h"
#include "engine/core/Routine.h"

namespace qe {

template <class T>
class Async {
  public:
    Async() : s_(std::make_shared<State>()) {}
    static Async resolved(T v) {
        Async a;
        a.resolve(std::move(v));
        return a;
    }

    bool ready() const { return s_->value.has_value(); }
    const T& get() const {
        if (!s_->value) throw std::logic_error("async result read before completion");
        return *s_->value;
    }
    // Runs fn on completion (at once if already complete). Main thread only.
    void then(std::function<void(const T&)> fn) const {
        if (s_->value)
            fn(*s_->value);
        else
            s_->callbacks.push_back(std::move(fn));
    }
    // Completes the result. Main thread only; a second completion is ignored.
    void resolve(T v) const {
        if (s_->value) return;
        s_->value = std::move(v);
        auto callbacks = std::move(s_->callbacks);
        s_->callbacks.clear();
        for (auto& fn : callbacks) fn(*s_->value);
    }
    // Completes the result from any thread: the completion runs in the next frame's step 3.
    void resolveFromWorker(T v) const {
        MainThread::post(
            [self = *this, v = std::move(v)]() mutable { self.resolve(std::move(v)); });
    }

    bool await_ready() const { return ready(); }
    void await_suspend(Routine::Handle h) const {
        auto s = s_;
        h.promise().ready = [s] { return s->value.has_value(); };
    }
    T await_resume() const { return *s_->value; }

  private:
    struct State {
        std::optional<T> value;
        std::vector<std::function<void(const T&)>> callbacks;
    };
    std::shared_ptr<State> s_;
};

}  // namespace qe
