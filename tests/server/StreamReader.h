#pragma once
// A push-messaging stream of a device, read on a thread of its own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/store/JsonTree.h"

namespace quillo::server::test {

// A device's open stream: the lines it received, read on a thread of its own.
class StreamReader {
  public:
    StreamReader(int port, const std::string& token, const std::string& query = {})
        : client_("127.0.0.1", port) {
        client_.set_read_timeout(30, 0);
        thread_ = std::thread([this, token, query] {
            httplib::Headers h{{"Authorization", "Bearer " + token}};
            auto r = client_.Get(
                ("/v1/messaging/stream" + query).c_str(), h, [this](const char* data, size_t n) {
                    std::lock_guard lock(m_);
                    buffer_.append(data, n);
                    for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
                        lines_.push_back(Json::parse(buffer_.substr(0, nl)));
                        buffer_.erase(0, nl + 1);
                    }
                    cv_.notify_all();
                    return !stop_;
                });
            std::lock_guard lock(m_);
            status_ = r ? r->status : 0;
            ended_ = true;
            cv_.notify_all();
        });
    }
    ~StreamReader() { stop(); }
    void stop() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        client_.stop();
        if (thread_.joinable()) thread_.join();
    }
    // The messages' ids once `count` have arrived (or what came within the wait).
    std::vector<int64_t> messages(size_t count,
                                  std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, wait, [&] { return ended_ || messageCount() >= count; });
        std::vector<int64_t> ids;
        for (auto& l : lines_)
            if (l.value("type", "") == "message") ids.push_back(l.value("id", int64_t(0)));
        return ids;
    }
    Json message(size_t i) {
        std::lock_guard lock(m_);
        size_t k = 0;
        for (auto& l : lines_)
            if (l.value("type", "") == "message" && k++ == i) return l;
        return nullptr;
    }
    // Whether the stream has said anything yet (its first line comes once it is served).
    bool open(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, wait, [&] { return !lines_.empty(); });
    }
    bool ended(std::chrono::milliseconds wait) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, wait, [&] { return ended_; });
    }

  private:
    size_t messageCount() const {
        size_t n = 0;
        for (auto& l : lines_) n += l.value("type", "") == "message";
        return n;
    }
    httplib::Client client_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::string buffer_;
    std::vector<Json> lines_;
    bool stop_ = false, ended_ = false;
    int status_ = 0;
};

}  // namespace quillo::server::test
