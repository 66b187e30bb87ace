#pragma once
// The backend clients' HTTP calls. Transfers run on the game's one web worker (WebWorker, curl
// multi); HttpClient adds lanes of worker threads on which a client chains its calls (refresh
// the token, then send) with a blocking perform(). Callbacks run on a lane; callers post to
// the main thread themselves. Calls in flight count in qe::Network.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

class HttpClient {
  public:
    static HttpClient& shared();
    // One lane: requests run in the order they were sent (database operations).
    static HttpClient& ordered();
    explicit HttpClient(int lanes = 4);
    ~HttpClient();  // cancels what is still running

    void send(HttpRequest req, std::function<void(HttpResponse)> onWorker);
    // Blocking; only on a lane of this client (inside a callback or job).
    HttpResponse perform(const HttpRequest& req);
    // Runs fn on a lane.
    void post(std::function<void()> fn);
    // Drops the jobs of every client not yet started and cancels their transfers; a job already
    // running sees every response of its own as cancelled, also for calls it makes later.
    static void cancelAll();

  private:
    void workerLoop();
    void dropQueued();

    std::mutex mutex_;
    std::condition_variable cv_;
    struct Job {
        std::function<void()> run;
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
