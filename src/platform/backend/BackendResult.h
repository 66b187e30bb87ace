#pragma once
// The outcome of a backend call: completed with a value, canceled, or failed with a text. Calls
// return a Task, completed on the main thread (frame step 3) and awaitable in a routine:
//
//   auto r = co_await Auth::defaultInstance().signInWithEmailAndPasswordAsync(email, pw);
//   if (r.isFaulted()) Log::error("sign-in failed: " + r.error);
#include <string>
#include <utility>

#include "engine/core/Async.h"

namespace quillo::backend {

enum class TaskStatus { Completed, Canceled, Faulted };

struct Unit {};

template <class T>
struct BackendResult {
    TaskStatus status = TaskStatus::Completed;
    T value{};
    std::string error;  // the failure's full text (the service's message and code)
    std::string code;   // the service's error code, e.g. "EMAIL_EXISTS"; "NETWORK_ERROR"
    int httpStatus = 0;

    bool isCompleted() const { return status == TaskStatus::Completed; }
    bool isCanceled() const { return status == TaskStatus::Canceled; }
    bool isFaulted() const { return status == TaskStatus::Faulted; }

    static BackendResult ok(T v) {
        BackendResult r;
        r.value = std::move(v);
        return r;
    }
    static BackendResult failed(std::string code, std::string text, int httpStatus = 0) {
        BackendResult r;
        r.status = TaskStatus::Faulted;
        r.code = std::move(code);
        r.error = std::move(text);
        r.httpStatus = httpStatus;
        return r;
    }
    static BackendResult canceled() {
        BackendResult r;
        r.status = TaskStatus::Canceled;
        r.error = "The operation was canceled.";
        return r;
    }
    // Same failure, other value type.
    template <class U>
    static BackendResult from(const BackendResult<U>& other) {
        BackendResult r;
        r.status = other.status;
        r.error = other.error;
        r.code = other.code;
        r.httpStatus = other.httpStatus;
        return r;
    }
};

template <class T>
using Task = qe::Async<BackendResult<T>>;

}  // namespace quillo::backend
