#pragma once
// Push messaging: the rules of topics and messages, and the hub that delivers stored messages
// to the games' open streams. Messages are stored first (by a route or by the admin command in
// another process) and the hub finds them by polling the store's newest id, so every backend
// instance on one store delivers what any of them, or the operator, sent.
//
// A stream is one line of JSON per event: {"type":"message","id":N,…} or {"type":"ping"}. A
// game resumes after a reconnect by asking for the messages after the last id it saw.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/Admin.h"
#include "server/Config.h"
#include "server/HttpMessage.h"
#include "server/JsonTree.h"
#include "server/Store.h"

namespace quillo::server::messaging {

// 1 to 256 of A-Z a-z 0-9 - _ . ~ %.
bool validTopic(std::string_view topic);
// Texts are UTF-8; a message's texts and data together hold at most 4 KB.
constexpr size_t kMaxMessageBytes = 4096;
// An empty text when the message may be sent, otherwise why not.
std::string checkMessage(const PushMessage& m);
// What a game receives for a message.
Json eventJson(const PushMessage& m);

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
    size_t streams();

  private:
    struct Client;
    void loop();
    void serve(Client& c, int64_t now);

    Store& store_;
    const ServerConfig& config_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Client>> clients_;
    bool stopping_ = false;
    bool woken_ = false;
    std::thread thread_;
};

// The admin command's "messaging …" rows.
std::span<const AdminCommand> adminCommands();

}  // namespace quillo::server::messaging
