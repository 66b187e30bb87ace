/*
 * Delivers stored messages to open streams from a single background thread. open() adds a client
 * and wakes the thread; loop() copies the client list under the mutex, then reads the store and
 * calls serve() without it. A client's cursor moves on as its messages are written, while the
 * store keeps the mark for later reconnects.
 */
#include "server/api/PushHub.h"

#include <chrono>

#include "server/core/Messaging.h"

namespace quillo::server::messaging {

struct PushHub::Client {
    std::shared_ptr<http::Stream> stream;
    std::string deviceId;
    int64_t cursor = 0;
    int64_t lastWrite = 0;
    bool fresh = true;  // its backlog is still to be sent
};

PushHub::PushHub(Store& store, const ServerConfig& config) : store_(store), config_(config) {
    // Started in the body, when the members that loop() uses are ready.
    thread_ = std::thread([this] { loop(); });
}

PushHub::~PushHub() {
    {
        std::lock_guard lock(m_);
        // Set under the lock so the thread cannot miss it between its check and its sleep. The
        // list is touched without the lock only after the join.
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    for (auto& c : clients_) c->stream->close();
}

void PushHub::open(std::shared_ptr<http::Stream> stream, const MessagingDevice& device,
                   int64_t afterId) {
    auto c = std::make_shared<Client>();
    c->stream = std::move(stream);
    c->deviceId = device.id;
    c->cursor = afterId;
    c->lastWrite = config_.now();
    {
        std::lock_guard lock(m_);
        for (auto& other : clients_)
            if (other->deviceId == device.id) other->stream->close();
        // The replaced stream stays in the list until the loop's next turn, so streams() can
        // briefly count both.
        clients_.push_back(c);
        woken_ = true;
    }
    cv_.notify_all();
}

void PushHub::wake() {
    {
        std::lock_guard lock(m_);
        woken_ = true;
    }
    cv_.notify_all();
}

size_t PushHub::streams() const {
    std::lock_guard lock(m_);
    return clients_.size();
}

void PushHub::serve(Client& c, int64_t now) {
    for (;;) {
        // A backlog of 250 goes out as 100, 100 and 50; the short batch ends the loop without
        // another query.
        auto batch = store_.messagesFor(c.deviceId, c.cursor, 100);
        if (batch.empty()) break;
        // Checked before the mark is stored, so messages for a stream already closed stay
        // undelivered.
        if (c.stream->closed()) return;
        // Marked delivered before the game can read them: a reconnect without a cursor that
        // follows at once must not get them again.
        store_.setDelivered(c.deviceId, batch.back().id);
        for (auto& m : batch)
            c.stream->write(eventJson(m).dump(-1, ' ', false, Json::error_handler_t::replace) +
                            "\n");
        streamed_ += batch.size();
        c.cursor = batch.back().id;
        c.lastWrite = now;
        if (batch.size() < 100) break;
    }
    // Messages also reset lastWrite, so only a quiet stream gets pings.
    if (now - c.lastWrite >= config_.messagingHeartbeatSeconds) {
        c.stream->write("{\"type\":\"ping\"}\n");
        c.lastWrite = now;
    }
}

void PushHub::loop() {
    int64_t seen = -1;
    std::unique_lock lock(m_);
    while (!stopping_) {
        // The flag preserves a wake-up that comes while the thread is busy serving.
        cv_.wait_for(lock, std::chrono::milliseconds(config_.messagingPollMillis),
                     [&] { return stopping_ || woken_; });
        if (stopping_) break;
        woken_ = false;
        // Closed streams go; the store is read without the lock so open() never waits on it.
        std::erase_if(clients_, [](auto& c) { return c->stream->closed(); });
        // The copied pointers keep each client alive while the lock is released.
        auto clients = clients_;
        lock.unlock();
        try {
            int64_t newest = store_.lastMessageId();
            bool news = newest != seen;
            seen = newest;
            int64_t now = config_.now();
            // A stream opened when no new message has come would otherwise wait for its backlog,
            // hence fresh.
            for (auto& c : clients)
                if (news || std::exchange(c->fresh, false) ||
                    now - c->lastWrite >= config_.messagingHeartbeatSeconds)
                    serve(*c, now);
        } catch (const std::exception&) {
            // The store is briefly unavailable: the next poll tries again.
        }
        lock.lock();
    }
}

}  // namespace quillo::server::messaging
