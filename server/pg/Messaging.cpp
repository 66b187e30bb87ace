// Push messaging: devices, topic subscriptions and messages.
#include <nlohmann/json.hpp>

#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
// Delivers messages by position: ids grow, and each device row holds the id it has been served up
// to. A message is meant for one device when device_id is set, otherwise for the subscribers of
// its topic. addMessage stores the row and records its id in meta under push_last_id, from which
// new devices take their starting position. Readers ask for what follows an id, and setDelivered
// moves the device's position forward. Purging deletes old messages but leaves push_last_id and
// the positions alone.
void createMessagingTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE push_devices(
  id TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, created_at BIGINT NOT NULL,
  delivered_id BIGINT NOT NULL);
CREATE TABLE push_topics(
  device_id TEXT NOT NULL, topic TEXT NOT NULL, PRIMARY KEY(device_id, topic));
CREATE INDEX push_topics_topic ON push_topics(topic);
CREATE TABLE push_messages(
  id BIGSERIAL PRIMARY KEY, topic TEXT NOT NULL, device_id TEXT NOT NULL,
  title TEXT NOT NULL, body TEXT NOT NULL, link TEXT NOT NULL, channel TEXT NOT NULL,
  data TEXT NOT NULL, created_at BIGINT NOT NULL);
CREATE INDEX push_messages_created ON push_messages(created_at);
)sql");
}
}  // namespace pg

namespace {
using pg::Connection;
using pg::Query;

// Filled by position, so each SELECT that feeds it must list id, token_hash, created_at,
// delivered_id in this order.
MessagingDevice deviceRow(Query& q) {
    return {q.text(0), q.text(1), q.integer(2), q.integer(3)};
}

// Columns: id, topic, device_id, title, body, link, channel, data, created_at.
PushMessage messageRow(Query& q) {
    PushMessage m;
    m.id = q.integer(0);
    m.topic = q.text(1);
    m.deviceId = q.text(2);
    m.title = q.text(3);
    m.body = q.text(4);
    m.link = q.text(5);
    m.channel = q.text(6);
    // Text that doesn't parse leaves the message with empty data instead of failing the whole
    // read, and malformed pairs are skipped one by one.
    auto data = nlohmann::json::parse(q.text(7), nullptr, false);
    if (data.is_array())
        for (auto& pair : data)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                m.data.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    m.createdAt = q.integer(8);
    return m;
}

int64_t maxMessageId(Connection& c) {
    // The newest committed id, kept beside the rows: the sequence runs ahead of what is
    // committed, and the rows may have been purged.
    auto q = c.q("SELECT value FROM meta WHERE key = 'push_last_id'");
    // There is no such row until the first message is added; 0 then lies below every id the
    // sequence hands out.
    return q.step() ? q.integer(0) : 0;
}
}  // namespace

MessagingDevice PgStore::createDevice(std::string_view id, std::string_view tokenHash,
                                      int64_t now) {
    MessagingDevice d;
    db_.write([&](Connection& c) {
        // A new device starts at the newest message, so it has no backlog: if push_last_id is 41,
        // its first message is 42 or later. The whole struct is assigned again on a rerun, which
        // picks up a newer id.
        d = {std::string(id), std::string(tokenHash), now, maxMessageId(c)};
        c.q("INSERT INTO push_devices(id, token_hash, created_at, delivered_id) VALUES(?,?,?,?)")
            .bind(d.id)
            .bind(d.tokenHash)
            .bind(d.createdAt)
            .bind(d.deliveredId)
            .run();
    });
    return d;
}

std::optional<MessagingDevice> PgStore::deviceByTokenHash(std::string_view tokenHash) {
    return db_.read([&](Connection& c) -> std::optional<MessagingDevice> {
        auto q =
            c.q("SELECT id, token_hash, created_at, delivered_id FROM push_devices "
                "WHERE token_hash = ?");
        if (!q.bind(tokenHash).step()) return std::nullopt;
        return deviceRow(q);
    });
}

std::vector<MessagingDevice> PgStore::devices() {
    return db_.read([&](Connection& c) {
        std::vector<MessagingDevice> out;
        auto q =
            c.q("SELECT id, token_hash, created_at, delivered_id FROM push_devices "
                "ORDER BY created_at, id COLLATE \"C\"");
        while (q.step()) out.push_back(deviceRow(q));
        return out;
    });
}

void PgStore::subscribe(std::string_view deviceId, std::string_view topic) {
    db_.write([&](Connection& c) {
        // Subscribing twice is harmless: the primary key on device and topic makes the second
        // insert a no-op.
        c.q("INSERT INTO push_topics(device_id, topic) VALUES(?,?) ON CONFLICT DO NOTHING")
            .bind(deviceId)
            .bind(topic)
            .run();
    });
}

void PgStore::unsubscribe(std::string_view deviceId, std::string_view topic) {
    db_.write([&](Connection& c) {
        c.q("DELETE FROM push_topics WHERE device_id = ? AND topic = ?")
            .bind(deviceId)
            .bind(topic)
            .run();
    });
}

std::vector<std::string> PgStore::topics(std::string_view deviceId) {
    return db_.read([&](Connection& c) {
        std::vector<std::string> out;
        auto q =
            c.q("SELECT topic FROM push_topics WHERE device_id = ? ORDER BY topic COLLATE \"C\"");
        q.bind(deviceId);
        while (q.step()) out.push_back(q.text(0));
        return out;
    });
}

int64_t PgStore::addMessage(const PushMessage& m) {
    // Stored as an array of two-element arrays, the shape messageRow reads back; order and
    // repeated keys survive.
    nlohmann::json data = nlohmann::json::array();
    for (auto& [k, v] : m.data) data.push_back({k, v});
    std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    int64_t id = 0;
    // Messages are stored one after another across every instance, so their ids become
    // visible in order: a reader past id N never misses a smaller one committed later.
    db_.write(
        [&](Connection& c) {
            // Must come before the INSERT, which draws the id, and is held until the transaction
            // ends. Otherwise one writer could draw 7, another draw 8 and commit first, and a
            // reader that moved on to 8 would never see 7. READ COMMITTED suits this: each
            // statement sees what the previous lock holder committed, whereas a serializable
            // snapshot taken before the wait would conflict on the meta row.
            c.q("SELECT pg_advisory_xact_lock(7166, 2)").run();
            auto q =
                c.q("INSERT INTO push_messages(topic, device_id, title, body, link, channel, "
                    "data, created_at) VALUES(?,?,?,?,?,?,?,?) RETURNING id");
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
            // Under the lock ids arrive in rising order, so overwriting never moves the value
            // back. It commits together with the message, so no reader sees an id whose row isn't
            // there yet.
            c.q("INSERT INTO meta(key, value) VALUES('push_last_id', ?) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
                .bind(id)
                .run();
        },
        pg::Database::Isolation::readCommitted);
    return id;
}

std::vector<PushMessage> PgStore::messagesFor(std::string_view deviceId, int64_t afterId,
                                              int limit) {
    return db_.read([&](Connection& c) {
        std::vector<PushMessage> out;
        // Oldest first, so the limit cuts off the newest and the last id returned can serve as the
        // next afterId: with 42, 45 and 47 waiting, afterId 41 and limit 2 give 42 and 45, then 45
        // gives 47. Subscriptions are looked up at read time, so a new one also brings in earlier
        // messages of its topic above afterId.
        auto q = c.q(
            "SELECT id, topic, device_id, title, body, link, channel, data, created_at "
            "FROM push_messages WHERE id > ? AND (device_id = ? OR (device_id = '' AND topic IN "
            "(SELECT topic FROM push_topics WHERE device_id = ?))) ORDER BY id LIMIT ?");
        // The limit is widened because a plain int would be ambiguous between the int64_t and
        // double overloads of bind.
        q.bind(afterId).bind(deviceId).bind(deviceId).bind(int64_t(limit));
        while (q.step()) out.push_back(messageRow(q));
        return out;
    });
}

int64_t PgStore::lastMessageId() {
    return db_.read([&](Connection& c) { return maxMessageId(c); });
}

void PgStore::setDelivered(std::string_view deviceId, int64_t messageId) {
    db_.write([&](Connection& c) {
        // The position only moves forward: a late report of 40 for a device already at 45 changes
        // nothing, and neither does an unknown device.
        c.q("UPDATE push_devices SET delivered_id = ? WHERE id = ? AND delivered_id < ?")
            .bind(messageId)
            .bind(deviceId)
            .bind(messageId)
            .run();
    });
}

std::vector<PushMessage> PgStore::recentMessages(int limit) {
    return db_.read([&](Connection& c) {
        std::vector<PushMessage> out;
        // Newest first and for all devices and topics, unlike messagesFor.
        auto q =
            c.q("SELECT id, topic, device_id, title, body, link, channel, data, created_at "
                "FROM push_messages ORDER BY id DESC LIMIT ?");
        q.bind(int64_t(limit));
        while (q.step()) out.push_back(messageRow(q));
        return out;
    });
}

int64_t PgStore::purgeMessages(int64_t before, int limit) {
    int64_t removed = 0;
    db_.write([&](Connection& c) {
        // PostgreSQL's DELETE takes no LIMIT, so the subquery picks the batch. Messages created
        // exactly at before are kept. A result equal to limit means more may remain, so a full
        // purge takes repeated calls.
        removed = c.q("DELETE FROM push_messages WHERE id IN (SELECT id FROM push_messages "
                      "WHERE created_at < ? LIMIT ?)")
                      .bind(before)
                      .bind(int64_t(limit))
                      .changes();
    });
    return removed;
}

}  // namespace quillo::server
