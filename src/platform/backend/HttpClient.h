#pragma once
// The backend clients' HTTP calls. Transfers run on the game's one web worker (WebWorker);
// HttpClient adds lanes on which a client chains its calls (refresh the token, then send). A
// lane's job is a coroutine that awaits each call:
//
//   http.post([=]() -> LaneTask<> {
//       HttpResponse r = co_await http.request(req);
//       ...
//   });
//
// On the desktop a lane is a thread and a call blocks it; in the browser, where nothing may
// block, the job is suspended until the fetch answers and the lanes take turns on the main
// thread. Callbacks run on a lane; callers post to the main thread themselves. Calls in
// flight count in qe::Network.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/Json.h"
#include "platform/backend/BackendResult.h"

namespace quillo::backend {

using qe::Json;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::string> headers;  // "Name: value"
};

struct HttpResponse {
    int status = 0;  // 0 when the service was not reached
    std::string body;
    std::string transportError;
    bool canceled = false;
    long retryAfter = -1;
};

// A job of a lane, or a part of one awaited by it (co_await helper(...)). It starts when it is
// awaited or run by the lane, and hands its result to what awaits it. No coroutine resumes
// another from inside itself: a part that ends after its caller was suspended leaves the
// caller in laneNext(), which whoever resumed the part resumes next (runLane()).
std::coroutine_handle<>& laneNext();
// Resumes `h`, then whatever its end handed on, until the chain waits or has ended.
void runLane(std::coroutine_handle<> h);

struct LanePromiseBase {
    std::coroutine_handle<> continuation;  // what awaits this part; none for a whole job
    bool callerWaits = false;              // the caller is suspended until this part ends
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
        bool await_ready() noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            auto& p = h.promise();
            if (p.callerWaits) laneNext() = p.continuation;
        }
        void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
};

template <class T = void>
class [[nodiscard]] LaneTask;

template <class T, class Self>
struct LanePromise : LanePromiseBase {
    std::optional<T> value;
    Self get_return_object() {
        return Self(std::coroutine_handle<LanePromise>::from_promise(*this));
    }
    void return_value(T v) { value = std::move(v); }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <class Self>
struct LanePromiseVoid : LanePromiseBase {
    Self get_return_object() {
        return Self(std::coroutine_handle<LanePromiseVoid>::from_promise(*this));
    }
    void return_void() {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

template <class T>
class [[nodiscard]] LaneTask {
  public:
    using promise_type =
        std::conditional_t<std::is_void_v<T>, LanePromiseVoid<LaneTask>, LanePromise<T, LaneTask>>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit LaneTask(Handle h) : h_(h) {}
    LaneTask(LaneTask&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    LaneTask& operator=(LaneTask&&) = delete;
    ~LaneTask() {
        if (h_) h_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    // Runs the part; the caller goes on at once if it has ended already.
    bool await_suspend(std::coroutine_handle<> parent) {
        h_.promise().continuation = parent;
        runLane(h_);
        if (h_.done()) return false;
        h_.promise().callerWaits = true;
        return true;
    }
    T await_resume() { return h_.promise().take(); }

    // Runs a whole job up to its first call that waits (to its end where calls block).
    void start() { runLane(h_); }
    bool finished() const { return h_.done(); }
    // An exception the job let out, thrown again.
    void rethrow() {
        if (h_.promise().error) std::rethrow_exception(h_.promise().error);
    }

  private:
    Handle h_;
};

class HttpClient {
  public:
    static HttpClient& shared();
    // One lane: requests run in the order they were sent (database operations).
    static HttpClient& ordered();
    explicit HttpClient(int lanes = 4);
    ~HttpClient();  // cancels what is still running

    void send(HttpRequest req, std::function<void(HttpResponse)> onWorker);
    // One call, awaited inside a job of this client's lanes.
    struct Call {
        HttpClient& client;
        HttpRequest req;
        HttpResponse response;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> job);
        HttpResponse await_resume() { return std::move(response); }
    };
    Call request(HttpRequest req) { return Call{*this, std::move(req), {}}; }
    // Runs the job on a lane. The function is kept until the job has ended: a lambda
    // coroutine's captures live in it.
    void post(std::function<LaneTask<>()> job);
    // Drops the jobs of every client not yet started and cancels their transfers; a job already
    // running sees every response of its own as cancelled, also for calls it makes later.
    static void cancelAll();

  private:
    void workerLoop();
    void dropQueued();
    HttpResponse perform(const HttpRequest& req);
    // Whether a call of the job running now is to be answered as cancelled.
    bool callCancelled();

    std::mutex mutex_;
    std::condition_variable cv_;
    struct Job {
        std::function<LaneTask<>()> run;
        uint64_t epoch;  // cancelAll() calls before it was posted
    };
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// A reply's failure as a result: the service's JSON error, an HTTP status, or no connection.
template <class T>
BackendResult<T> failureOf(const HttpResponse& r) {
    if (r.canceled) return BackendResult<T>::canceled();
    if (r.status == 0)
        return BackendResult<T>::failed("NETWORK_ERROR",
                                        "Could not reach the backend: " + r.transportError);
    std::string code = "HTTP_" + std::to_string(r.status);
    std::string message = "The backend answered " + std::to_string(r.status);
    Json j = Json::parse(r.body, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_object()) {
        auto& e = j["error"];
        if (e.contains("code") && e["code"].is_string()) code = e["code"].get<std::string>();
        if (e.contains("message") && e["message"].is_string())
            message = e["message"].get<std::string>();
    }
    return BackendResult<T>::failed(code, message + " (" + code + ")", r.status);
}

// Percent-encodes one path segment.
std::string encodeSegment(const std::string& s);

}  // namespace quillo::backend
