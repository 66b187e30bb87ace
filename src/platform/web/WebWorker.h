#pragma once
// The thread that runs every HTTP transfer of the game through one curl multi handle: the web
// requests of Web and, through HttpClient, the backend clients' calls. Internal to the platform.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/Web.h"

namespace qe {

struct WebJob {
    std::string method;  // "GET", "POST", "PUT", …; a body is sent for every method but GET
    std::string url;
    std::string body;
    std::vector<std::string> headers;
    long timeoutMs = 15000;     // the whole transfer
    long connectTimeoutMs = 0;  // 0: the same as timeoutMs
    bool quiet = false;         // a failure is an expected answer or logged by the caller
    bool followRedirects = true;
    bool freshConnection = false;  // no connection kept for later (the embedded backend's stop)
    const void* tag = nullptr;     // cancel(tag) drops the jobs carrying it
    // Called on the worker thread with the outcome; it posts to the main thread. A cancelled
    // job never calls it: it is destroyed instead.
    std::function<void(WebResult)> done;
};

class WebWorker {
  public:
    // Started on first use, stopped and joined at process exit.
    static WebWorker& instance();
    ~WebWorker();
    WebWorker(const WebWorker&) = delete;
    WebWorker& operator=(const WebWorker&) = delete;

    void submit(WebJob job);
    // Drops every job (nullptr) or those with that tag, queued or running, without delivering
    // them; returns once the worker has let go of them.
    void cancel(const void* tag = nullptr);
    // Whether the worker was ever started (nothing to cancel otherwise).
    static bool started();

  private:
    WebWorker();
#ifndef __EMSCRIPTEN__  // the browser's fetch needs none of this (WebWorkerInBrowser.cpp)
    void run();

    void* multi_ = nullptr;  // CURLM*, kept out of this header
    std::mutex m_;
    std::condition_variable cancelled_;
    std::deque<WebJob> incoming_;
    std::vector<const void*> cancelTags_;  // asked for, not yet done
    uint64_t cancelAsked_ = 0, cancelDone_ = 0;
    bool stopping_ = false;
    std::thread thread_;
#endif
};

}  // namespace qe
