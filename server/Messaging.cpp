/*
 * Checks push messages, delivers them to open streams and provides the operator's messaging
 * commands. A hub thread waits for a poll interval or a wake-up, compares the store's newest
 * message id with the last one seen, and serves clients that may have something due. The client
 * list and the two flags are shared under one mutex, which the thread releases while it reads the
 * store and writes to streams. The command that sends a message just stores it; the hub picks it
 * up by polling.
 */
#include "server/Messaging.h"

#include <cctype>
#include <chrono>
#include <ctime>

#include "server/Crypto.h"
#include "server/Text.h"

namespace quillo::server::messaging {

// The characters are tested byte by byte, so any non-ASCII letter is refused in the usual "C"
// locale. The cast keeps isalnum() defined for negative char values.
bool validTopic(std::string_view t) {
    if (t.empty() || t.size() > 256) return false;
    for (char c : t)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
              c == '~' || c == '%'))
            return false;
    return true;
}

// Used before a message is stored. Checks run in order and the first failure is the one reported.
std::string checkMessage(const PushMessage& m) {
    // The two sides are equal when both targets are set or both are missing; exactly one has to be
    // present.
    if (m.topic.empty() == m.deviceId.empty()) return "a message goes to one topic or one device";
    if (!m.topic.empty() && !validTopic(m.topic)) return "the topic is not valid";
    // Sizes are in bytes, not characters, and data keys count as well as values: a 10 byte title,
    // a 20 byte body and one pair "k"="abc" make 34. Exactly 4096 is still accepted.
    size_t bytes = m.title.size() + m.body.size() + m.link.size() + m.channel.size();
    for (auto* t : {&m.title, &m.body, &m.link, &m.channel})
        if (!validUtf8(*t)) return "texts must be UTF-8";
    for (auto& [k, v] : m.data) {
        if (k.empty() || !validUtf8(k) || !validUtf8(v)) return "data keys and values are UTF-8";
        bytes += k.size() + v.size();
    }
    // A link or a channel alone does not make a message; a title, a body or at least one data pair
    // is needed.
    if (m.title.empty() && m.body.empty() && m.data.empty()) return "the message is empty";
    if (bytes > kMaxMessageBytes) return "the message is larger than 4 KB";
    return {};
}

// Data pairs become an object, so a repeated key keeps its last value. A message to a single
// device has no topic and carries a fixed sender name instead.
Json eventJson(const PushMessage& m) {
    Json data = Json::object();
    for (auto& [k, v] : m.data) data[k] = v;
    return {{"type", "message"},
            {"id", m.id},
            {"from", m.topic.empty() ? std::string("quillomar-backend") : "/topics/" + m.topic},
            {"title", m.title},
            {"body", m.body},
            {"link", m.link},
            {"channel", m.channel},
            {"data", data},
            {"sentAt", m.createdAt}};
}

// One open stream and how far it has got. The hub's list and a running pass share ownership, so a
// client taken off the list stays valid until that pass is done.
struct PushHub::Client {
    std::shared_ptr<http::Stream> stream;
    std::string deviceId;
    // Id of the last message written to this stream, or the starting point given to open().
    // serve() fetches from here on.
    int64_t cursor = 0;
    // Time of the last message or ping, in the clock of config_.now(); the heartbeat is measured
    // from it.
    int64_t lastWrite = 0;
    bool fresh = true;  // its backlog is still to be sent
};

PushHub::PushHub(Store& store, const ServerConfig& config) : store_(store), config_(config) {
    thread_ = std::thread([this] { loop(); });
}

// The thread is joined before the streams are closed, so serve() cannot be writing to them at that
// moment.
PushHub::~PushHub() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    for (auto& c : clients_) c->stream->close();
}

// Setting woken_ makes the hub send the backlog right away instead of after the poll interval.
void PushHub::open(std::shared_ptr<http::Stream> stream, const MessagingDevice& device,
                   int64_t afterId) {
    auto c = std::make_shared<Client>();
    c->stream = std::move(stream);
    c->deviceId = device.id;
    c->cursor = afterId;
    c->lastWrite = config_.now();
    {
        std::lock_guard lock(m_);
        // The older stream is just closed here; loop() removes its entry on its next pass, so
        // streams() may count both for a moment.
        for (auto& other : clients_)
            if (other->deviceId == device.id) other->stream->close();
        clients_.push_back(c);
        woken_ = true;
    }
    cv_.notify_all();
}

// The flag makes a wake-up stick: if the hub is busy serving, its next wait returns at once.
void PushHub::wake() {
    {
        std::lock_guard lock(m_);
        woken_ = true;
    }
    cv_.notify_all();
}

size_t PushHub::streams() {
    std::lock_guard lock(m_);
    return clients_.size();
}

// Sends what lies after the client's cursor, then a ping if the stream has been quiet too long.
// Runs on the hub thread without the lock.
void PushHub::serve(Client& c, int64_t now) {
    for (;;) {
        // Reads in batches of 100, so a long backlog is not held in memory at once: 250 messages
        // arrive as 100, 100 and 50, and the short batch ends the loop. The last entry's id
        // becomes the new cursor, so batches must be in ascending id order.
        auto batch = store_.messagesFor(c.deviceId, c.cursor, 100);
        if (batch.empty()) break;
        if (c.stream->closed()) return;
        // Marked delivered before the game can read them: a reconnect without a cursor that
        // follows at once must not get them again.
        store_.setDelivered(c.deviceId, batch.back().id);
        // The replace handler swaps invalid UTF-8 for a substitute character, where dump() would
        // otherwise throw. Each event ends in a newline because the stream is read line by line.
        for (auto& m : batch)
            c.stream->write(eventJson(m).dump(-1, ' ', false, Json::error_handler_t::replace) +
                            "\n");
        c.cursor = batch.back().id;
        c.lastWrite = now;
        if (batch.size() < 100) break;
    }
    // Messages sent above have just set lastWrite to now, so a busy stream gets no extra ping.
    if (now - c.lastWrite >= config_.messagingHeartbeatSeconds) {
        c.stream->write("{\"type\":\"ping\"}\n");
        c.lastWrite = now;
    }
}

void PushHub::loop() {
    // Starts below any real id, so the first pass treats the store as having news.
    int64_t seen = -1;
    std::unique_lock lock(m_);
    while (!stopping_) {
        cv_.wait_for(lock, std::chrono::milliseconds(config_.messagingPollMillis),
                     [&] { return stopping_ || woken_; });
        if (stopping_) break;
        // Cleared before the store is read: a wake() during the pass sets it again and triggers
        // another pass, so it is not lost.
        woken_ = false;
        // Closed streams go; the store is read without the lock so open() never waits on it.
        std::erase_if(clients_, [](auto& c) { return c->stream->closed(); });
        // Copies the shared pointers, so open() can change the list while this pass works on its
        // own copy.
        auto clients = clients_;
        lock.unlock();
        try {
            int64_t newest = store_.lastMessageId();
            bool news = newest != seen;
            seen = newest;
            int64_t now = config_.now();
            // Clients are served when the newest id has changed, when they have just connected, or
            // when a ping is due. A quiet pass therefore costs one id lookup and no query per
            // client.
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

namespace {

using Args = std::vector<std::string>;

std::string when(int64_t t) {
    return admin::isoTime(t);
}

// Returns 0 on success, 1 for an unknown token and 2 for wrong arguments. The first four arguments
// are read without a size check, so at least four must be passed in.
int messagingSend(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    PushMessage m;
    if (a[0] == "topic") {
        m.topic = a[1];
    } else if (a[0] == "token") {
        // The store is searched by the token's hash, as tokens are not kept in plain form.
        auto device = store.deviceByTokenHash(crypto::sha256Hex(a[1]));
        if (!device) {
            err << "no device has that token\n";
            return 1;
        }
        m.deviceId = device->id;
    } else {
        err << "send to 'topic NAME' or 'token TOKEN'\n";
        return 2;
    }
    m.title = a[2];
    m.body = a[3];
    for (size_t i = 4; i < a.size(); ++i) {
        // Splits at the first '=', so "q=a=b" gives key "q" and value "a=b", while "=x" and "x"
        // are refused. "link" and "channel" fill the message's own fields and cannot be used as
        // data keys.
        auto eq = a[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            err << "extra parts are KEY=VALUE: " << admin::printable(a[i]) << "\n";
            return 2;
        }
        std::string key = a[i].substr(0, eq), value = a[i].substr(eq + 1);
        if (key == "link")
            m.link = value;
        else if (key == "channel")
            m.channel = value;
        else
            m.data.emplace_back(key, value);
    }
    m.createdAt = int64_t(std::time(nullptr));
    if (std::string why = checkMessage(m); !why.empty()) {
        err << why << "\n";
        return 2;
    }
    int64_t id = store.addMessage(m);
    out << "sent message " << id << " to "
        << (m.topic.empty() ? "device " + m.deviceId : "topic " + m.topic) << "\n";
    return 0;
}

int messagingDevices(Store& store, const Args&, std::ostream& out, std::ostream&) {
    for (auto& d : store.devices()) {
        out << d.id << "\t" << when(d.createdAt) << "\tdelivered " << d.deliveredId << "\t";
        auto topics = store.topics(d.id);
        for (size_t i = 0; i < topics.size(); ++i) out << (i ? "," : "") << topics[i];
        out << "\n";
    }
    return 0;
}

// Prints one message per line with tab-separated fields; stored texts go through
// admin::printable() first.
int messagingList(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    long limit = 20;
    if (!a.empty()) {
        try {
            size_t used = 0;
            limit = std::stol(a[0], &used);
            // stol() accepts "12abc" and stops at the letter, so the consumed length is compared
            // as well. This throw and those of stol() for text or overflow end in the same error
            // message.
            if (used != a[0].size() || limit < 1) throw std::invalid_argument("count");
        } catch (const std::exception&) {
            err << "the count is a whole number above 0\n";
            return 2;
        }
    }
    // Capped while still a long, so a huge count cannot overflow the conversion to int: 50000
    // becomes 10000.
    for (auto& m : store.recentMessages(int(std::min(limit, 10000L)))) {
        out << m.id << "\t" << when(m.createdAt) << "\t"
            << (m.topic.empty() ? "device " + m.deviceId : "topic " + m.topic) << "\t"
            << admin::printable(m.title) << "\t" << admin::printable(m.body);
        if (!m.link.empty()) out << "\tlink=" << admin::printable(m.link);
        for (auto& [k, v] : m.data)
            out << "\t" << admin::printable(k) << "=" << admin::printable(v);
        out << "\n";
    }
    return 0;
}

const AdminCommand kCommands[] = {
    {"messaging send", "topic NAME|token TOKEN TITLE BODY [link=URL] [channel=ID] [KEY=VALUE…]",
     "sends a push message to a topic's devices or to one device", 4, 64, messagingSend},
    {"messaging list", "[COUNT]", "the newest messages (20 by default)", 0, 1, messagingList},
    {"messaging devices", "", "every device with its topics (never its token)", 0, 0,
     messagingDevices},
};

}  // namespace

// The span refers to a static array, so it stays valid for the life of the program.
std::span<const AdminCommand> adminCommands() {
    return kCommands;
}

}  // namespace quillo::server::messaging
