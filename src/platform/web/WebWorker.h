#pragma once
// The thread that runs every web transfer through one curl multi handle. Internal to web/.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/Web.h"

namespace qe {

struct WebJob {
    std::string method;  // "GET" or "POST"
    std::string url;
    std::string body;
    std::vector<std::string> headers;
    long timeoutMs = 15000;
    bool quiet = false;  // a failure is an expected answer (connectivity probes): no log line
    // Called on the worker thread with the outcome; it posts to the main thread.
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

  private:
    WebWorker();
    void run();

    void* multi_ = nullptr;  // CURLM*, kept out of this header
    std::mutex m_;
    std::deque<WebJob> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qe
