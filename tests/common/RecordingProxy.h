#pragma once
// A loopback proxy in front of a backend that keeps every request it saw. A test may step in
// before a request is forwarded: answer it itself (a failure), or hold it back for a while (a
// slow network) and then let it through.
#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ListenThread.h"

namespace quillo_test {

class RecordingProxy {
  public:
    struct Seen {
        std::string method, path, body, contentType;
    };
    // Runs on the proxy's thread before forwarding; true when it has answered in `res` itself.
    using Intercept = std::function<bool(const Seen&, httplib::Response& res)>;

    explicit RecordingProxy(int backendPort) : backendPort_(backendPort) {
        auto forward = [this](const httplib::Request& req, httplib::Response& res) {
            Seen seen{req.method, req.path, req.body, req.get_header_value("Content-Type")};
            Intercept hook;
            {
                std::lock_guard lock(m_);
                seen_.push_back(seen);
                hook = intercept_;
            }
            if (hook && hook(seen, res)) return;
            httplib::Client c("127.0.0.1", backendPort_);
            httplib::Headers h;
            for (const char* k : {"Authorization", "Accept-Language"})
                if (req.has_header(k)) h.emplace(k, req.get_header_value(k));
            std::string type = req.get_header_value("Content-Type");
            httplib::Result r = req.method == "GET" ? c.Get(req.target.c_str(), h)
                                : req.method == "PUT"
                                    ? c.Put(req.target.c_str(), h, req.body, type.c_str())
                                    : c.Post(req.target.c_str(), h, req.body, type.c_str());
            if (!r) {
                res.status = 502;
                return;
            }
            res.status = r->status;
            res.body = r->body;
            if (r->has_header("Content-Type"))
                res.set_header("Content-Type", r->get_header_value("Content-Type"));
        };
        server_.Get(".*", forward);
        server_.Post(".*", forward);
        server_.Put(".*", forward);
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = listenInBackground(server_);
    }
    ~RecordingProxy() {
        server_.stop();
        thread_.join();
    }
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Seen> seen(const std::string& pathPrefix = {}) {
        std::lock_guard lock(m_);
        std::vector<Seen> out;
        for (auto& s : seen_)
            if (s.path.rfind(pathPrefix, 0) == 0) out.push_back(s);
        return out;
    }
    void clear() {
        std::lock_guard lock(m_);
        seen_.clear();
    }
    // Empty lets every request through again.
    void intercept(Intercept hook) {
        std::lock_guard lock(m_);
        intercept_ = std::move(hook);
    }

  private:
    int backendPort_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::vector<Seen> seen_;
    Intercept intercept_;
};

}  // namespace quillo_test
