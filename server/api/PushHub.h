#pragma once
// The hub that delivers stored push messages to the games' open streams. Messages are stored
// first (by a route or by the admin command in another process) and the hub finds them by
// polling the store's newest id, so every backend instance on one store delivers what any of
// them, or the operator, sent.
//
// A stream is one line of JSON per event: {"type":"message","id":N,…} or {"type":"ping"}. A
// game resumes after a reconnect by asking for the messages after the last id it saw.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/core/Config.h"
#include "server/net/HttpMessage.h"
#include "server/store/Store.h"

namespace quillo::server::messaging {

class PushHub {
  public:
    PushHub(Store& store, const ServerConfig& config);
    ~PushHub();  // ends every stream
    PushHub(const PushHub&) = delete;
    PushHub& operator=(const PushHub&) = delete;

    // Serves a device's stream from the message after `afterId` on; a device has one stream,
    // so an older one of the same device ends.
    void open(std::shared_ptr<http::Stream> stream, const MessagingDevice& device, int64_t afterId);
    // Looks for new messages now instead of at the next poll.
    void wake();
    size_t streams() const;
    // Messages written to streams since start.
    uint64_t streamed() const { return streamed_.load(); }

  private:
    struct Client;
    void loop();
    void serve(Client& c, int64_t now);

    Store& store_;
    const ServerConfig& config_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Client>> clients_;
    bool stopping_ = false;
    bool woken_ = false;
    std::atomic<uint64_t> streamed_{0};
    std::thread thread_;
};

}  // namespace quillo::server::messaging
