/*
 * Holds the devices that receive push messages, the topics they follow and the messages
 * themselves. A message with a device id is for that device; one with an empty device id is for
 * the devices subscribed to its topic, which is worked out when messages are read. Reading goes by
 * message id: messagesFor gives what lies after an id, and setDelivered records how far a device
 * has got. A new device starts at the newest id, so older messages already lie behind its mark.
 */
#pragma once
// Push messaging: devices, topic subscriptions and messages.
#include "server/store/sql/Pairs.h"
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace sql {
// Columns: id, token_hash, created_at, delivered_id, owner_uid.
inline const char* kDeviceCols = "id, token_hash, created_at, delivered_id, owner_uid";
// The braces fill MessagingDevice by position, so the query must select kDeviceCols as it stands.
template <class Q>
MessagingDevice deviceRow(Q& q) {
    return {q.text(0), q.text(1), q.integer(2), q.integer(3), q.text(4)};
}

// Columns: id, topic, device_id, title, body, link, channel, data, created_at.
template <class Q>
PushMessage messageRow(Q& q) {
    PushMessage m;
    // The reads go by column number, so messagesFor and recentMessages have to select these
    // columns in this very order.
    m.id = q.integer(0);
    m.topic = q.text(1);
    m.deviceId = q.text(2);
    m.title = q.text(3);
    m.body = q.text(4);
    m.link = q.text(5);
    m.channel = q.text(6);
    pairsFrom(q.text(7), m.data);
    m.createdAt = q.integer(8);
    return m;
}

template <class D>
int64_t maxMessageId(typename D::Connection& c) {
    auto q = c.q(D::kLastMessageIdSql);
    return q.step() ? q.integer(0) : 0;
}
}  // namespace sql

template <class D>
MessagingDevice SqlStore<D>::createDevice(std::string_view id, std::string_view tokenHash,
                                          int64_t now) {
    MessagingDevice d;
    db_.write([&](Connection& c) {
        // The delivery mark starts at the newest message id: if that is 42, asking for messages
        // after the mark begins above 42. The owner is left out of the row; setDeviceOwner sets
        // it.
        d = {std::string(id), std::string(tokenHash), now, sql::maxMessageId<D>(c)};
        c.q("INSERT INTO push_devices(id, token_hash, created_at, delivered_id) VALUES(?,?,?,?)")
            .bind(d.id)
            .bind(d.tokenHash)
            .bind(d.createdAt)
            .bind(d.deliveredId)
            .run();
    });
    return d;
}

template <class D>
std::optional<MessagingDevice> SqlStore<D>::deviceByTokenHash(std::string_view tokenHash) {
    return db_.read([&](Connection& c) -> std::optional<MessagingDevice> {
        static const std::string sql =
            std::string("SELECT ") + sql::kDeviceCols + " FROM push_devices WHERE token_hash = ?";
        auto q = c.q(sql.c_str());
        if (!q.bind(tokenHash).step()) return std::nullopt;
        return sql::deviceRow(q);
    });
}

template <class D>
std::vector<MessagingDevice> SqlStore<D>::devices() {
    static const std::string sql = std::string("SELECT ") + sql::kDeviceCols +
                                   " FROM push_devices ORDER BY created_at, id" + D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<MessagingDevice> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back(sql::deviceRow(q));
        return out;
    });
}

// A repeated subscription changes nothing and is not an error.
template <class D>
void SqlStore<D>::subscribe(std::string_view deviceId, std::string_view topic) {
    db_.write([&](Connection& c) {
        c.q("INSERT INTO push_topics(device_id, topic) VALUES(?,?) ON CONFLICT DO NOTHING")
            .bind(deviceId)
            .bind(topic)
            .run();
    });
}

template <class D>
void SqlStore<D>::unsubscribe(std::string_view deviceId, std::string_view topic) {
    db_.write([&](Connection& c) {
        c.q("DELETE FROM push_topics WHERE device_id = ? AND topic = ?")
            .bind(deviceId)
            .bind(topic)
            .run();
    });
}

template <class D>
std::vector<std::string> SqlStore<D>::topics(std::string_view deviceId) {
    static const std::string sql =
        std::string("SELECT topic FROM push_topics WHERE device_id = ? ORDER BY topic") +
        D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<std::string> out;
        auto q = c.q(sql.c_str());
        q.bind(deviceId);
        while (q.step()) out.push_back(q.text(0));
        return out;
    });
}

// Returns the id the database gave the message; an id already in m is not used.
template <class D>
int64_t SqlStore<D>::addMessage(const PushMessage& m) {
    std::string text = sql::pairsText(m.data);
    int64_t id = 0;
    db_.write(
        [&](Connection& c) {
            // The hooks of D stand around the insert in a fixed order: beginMessage before the row
            // gets its id, messageAdded once the id is known and still inside the write.
            D::beginMessage(c);
            auto q =
                c.q("INSERT INTO push_messages(topic, device_id, title, body, link, channel, data, "
                    "created_at) VALUES(?,?,?,?,?,?,?,?) RETURNING id");
            q.bind(m.topic)
                .bind(m.deviceId)
                .bind(m.title)
                .bind(m.body)
                .bind(m.link)
                .bind(m.channel)
                .bind(text)
                .bind(m.createdAt)
                .step();
            id = q.integer(0);
            D::messageAdded(c, id);
        },
        Database::Isolation::readCommitted);
    return id;
}

// Gives the oldest first, so a caller can page on by passing the last id it got: with 11, 14 and
// 15 waiting after 10 and a limit of 2, the first call gives 11 and 14, and a call with 14 gives
// 15. Subscriptions count as they are at the time of the call, so unsubscribing also hides earlier
// topic messages.
template <class D>
std::vector<PushMessage> SqlStore<D>::messagesFor(std::string_view deviceId, int64_t afterId,
                                                  int limit) {
    return db_.read([&](Connection& c) {
        std::vector<PushMessage> out;
        auto q = c.q(
            "SELECT id, topic, device_id, title, body, link, channel, data, created_at "
            "FROM push_messages WHERE id > ? AND (device_id = ? OR (device_id = '' AND topic IN "
            "(SELECT topic FROM push_topics WHERE device_id = ?))) ORDER BY id LIMIT ?");
        q.bind(afterId).bind(deviceId).bind(deviceId).bind(int64_t(limit));
        while (q.step()) out.push_back(sql::messageRow(q));
        return out;
    });
}

template <class D>
int64_t SqlStore<D>::lastMessageId() {
    return db_.read([&](Connection& c) { return sql::maxMessageId<D>(c); });
}

// The mark only moves forward: with 20 stored, a late report of 15 matches no row, while 25
// replaces it. An unknown device is ignored without an error.
template <class D>
void SqlStore<D>::setDelivered(std::string_view deviceId, int64_t messageId) {
    db_.write([&](Connection& c) {
        c.q("UPDATE push_devices SET delivered_id = ? WHERE id = ? AND delivered_id < ?")
            .bind(messageId)
            .bind(deviceId)
            .bind(messageId)
            .run();
    });
}

// Returns false when no device row was updated, as with an unknown id.
template <class D>
bool SqlStore<D>::setDeviceOwner(std::string_view deviceId, std::string_view ownerUid) {
    bool found = false;
    db_.write([&](Connection& c) {
        found = c.q("UPDATE push_devices SET owner_uid = ? WHERE id = ?")
                    .bind(ownerUid)
                    .bind(deviceId)
                    .changes() > 0;
    });
    return found;
}

template <class D>
std::vector<MessagingDevice> SqlStore<D>::devicesOf(std::string_view ownerUid) {
    static const std::string sql =
        std::string("SELECT ") + sql::kDeviceCols +
        " FROM push_devices WHERE owner_uid = ? ORDER BY created_at, id" + D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<MessagingDevice> out;
        // An empty uid would otherwise match the devices whose stored owner is the empty string.
        if (ownerUid.empty()) return out;
        auto q = c.q(sql.c_str());
        q.bind(ownerUid);
        while (q.step()) out.push_back(sql::deviceRow(q));
        return out;
    });
}

// Newest first, unlike messagesFor, and across all devices and topics.
template <class D>
std::vector<PushMessage> SqlStore<D>::recentMessages(int limit) {
    return db_.read([&](Connection& c) {
        std::vector<PushMessage> out;
        auto q =
            c.q("SELECT id, topic, device_id, title, body, link, channel, data, created_at "
                "FROM push_messages ORDER BY id DESC LIMIT ?");
        q.bind(int64_t(limit));
        while (q.step()) out.push_back(sql::messageRow(q));
        return out;
    });
}

// Removes messages created strictly before the given time, at most limit per call and in no set
// order among them. A result equal to the limit means more may remain, so a caller can repeat
// until it falls short.
template <class D>
int64_t SqlStore<D>::purgeMessages(int64_t before, int limit) {
    int64_t removed = 0;
    db_.write([&](Connection& c) {
        removed = c.q("DELETE FROM push_messages WHERE id IN (SELECT id FROM "
                      "push_messages WHERE created_at < ? LIMIT ?)")
                      .bind(before)
                      .bind(int64_t(limit))
                      .changes();
    });
    return removed;
}

}  // namespace quillo::server
