// Push messaging: devices, topic subscriptions and messages.
#include <nlohmann/json.hpp>

#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
// AUTOINCREMENT makes SQLite record the highest id given out in sqlite_sequence, which
// maxMessageId reads. Nothing ties push_topics to push_devices by a foreign key, so a subscription
// can be stored for an unknown device.
void createMessagingTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS push_devices(
  id TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL,
  delivered_id INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS push_topics(
  device_id TEXT NOT NULL, topic TEXT NOT NULL, PRIMARY KEY(device_id, topic));
CREATE INDEX IF NOT EXISTS push_topics_topic ON push_topics(topic);
CREATE TABLE IF NOT EXISTS push_messages(
  id INTEGER PRIMARY KEY AUTOINCREMENT, topic TEXT NOT NULL, device_id TEXT NOT NULL,
  title TEXT NOT NULL, body TEXT NOT NULL, link TEXT NOT NULL, channel TEXT NOT NULL,
  data TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS push_messages_created ON push_messages(created_at);
)sql");
}
}  // namespace sqlite

namespace {
using sqlite::Connection;
using sqlite::Query;

// Columns: id, token_hash, created_at, delivered_id, in the order of the fields of
// MessagingDevice.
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
    // Broken JSON doesn't throw here but gives a value that is no array, and the message keeps an
    // empty data list. Entries that are not pairs of two strings are left out.
    auto data = nlohmann::json::parse(q.text(7), nullptr, false);
    if (data.is_array())
        for (auto& pair : data)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                m.data.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    m.createdAt = q.integer(8);
    return m;
}

int64_t maxMessageId(Connection& c) {
    // The sequence, not the rows: ids are never reused, also after a purge.
    auto q = c.q("SELECT seq FROM sqlite_sequence WHERE name = 'push_messages'");
    // The sequence has no row before the first message.
    return q.step() ? q.integer(0) : 0;
}
}  // namespace

MessagingDevice SqliteStore::createDevice(std::string_view id, std::string_view tokenHash,
                                          int64_t now) {
    MessagingDevice d;
    db_.write([&](Connection& c) {
        // A new device starts at the newest id, so older messages count as delivered to it: with
        // 41 as the last id, 42 is the first that doesn't. The id is read inside the write, so no
        // message can be added between this and the insert.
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

std::optional<MessagingDevice> SqliteStore::deviceByTokenHash(std::string_view tokenHash) {
    return db_.read([&](Connection& c) -> std::optional<MessagingDevice> {
        auto q =
            c.q("SELECT id, token_hash, created_at, delivered_id FROM push_devices "
                "WHERE token_hash = ?");
        if (!q.bind(tokenHash).step()) return std::nullopt;
        return deviceRow(q);
    });
}

std::vector<MessagingDevice> SqliteStore::devices() {
    return db_.read([&](Connection& c) {
        std::vector<MessagingDevice> out;
        auto q =
            c.q("SELECT id, token_hash, created_at, delivered_id FROM push_devices "
                "ORDER BY created_at, id");
        while (q.step()) out.push_back(deviceRow(q));
        return out;
    });
}

void SqliteStore::subscribe(std::string_view deviceId, std::string_view topic) {
    db_.write([&](Connection& c) {
        // The primary key covers both columns, so subscribing again hits an existing row and is
        // ignored instead of failing.
        c.q("INSERT OR IGNORE INTO push_topics(device_id, topic) VALUES(?,?)")
            .bind(deviceId)
            .bind(topic)
            .run();
    });
}

void SqliteStore::unsubscribe(std::string_view deviceId, std::string_view topic) {
    db_.write([&](Connection& c) {
        c.q("DELETE FROM push_topics WHERE device_id = ? AND topic = ?")
            .bind(deviceId)
            .bind(topic)
            .run();
    });
}

std::vector<std::string> SqliteStore::topics(std::string_view deviceId) {
    return db_.read([&](Connection& c) {
        std::vector<std::string> out;
        auto q = c.q("SELECT topic FROM push_topics WHERE device_id = ? ORDER BY topic");
        q.bind(deviceId);
        while (q.step()) out.push_back(q.text(0));
        return out;
    });
}

int64_t SqliteStore::addMessage(const PushMessage& m) {
    // An array of pairs keeps order and repeated keys, and is [] when there is no data; messageRow
    // reads this form back.
    nlohmann::json data = nlohmann::json::array();
    for (auto& [k, v] : m.data) data.push_back({k, v});
    std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    int64_t id = 0;
    db_.write([&](Connection& c) {
        c.q("INSERT INTO push_messages(topic, device_id, title, body, link, channel, data, "
            "created_at) VALUES(?,?,?,?,?,?,?,?)")
            .bind(m.topic)
            .bind(m.deviceId)
            .bind(m.title)
            .bind(m.body)
            .bind(m.link)
            .bind(m.channel)
            .bind(text)
            .bind(m.createdAt)
            .run();
        // Taken inside the write, because the next write of the group may insert on the same
        // connection and change it. m.id is not used.
        id = c.lastInsertId();
    });
    return id;
}

std::vector<PushMessage> SqliteStore::messagesFor(std::string_view deviceId, int64_t afterId,
                                                  int limit) {
    return db_.read([&](Connection& c) {
        std::vector<PushMessage> out;
        // A message reaches a device by its id, or by topic when the message's device_id is empty.
        // Subscriptions are looked up at reading time, so a new one also brings older messages of
        // the topic with ids above afterId. Oldest first lets a caller page: with ids 5, 8 and 9,
        // afterId 5 and limit 1 give 8, and afterId 8 then gives 9.
        auto q = c.q(
            "SELECT id, topic, device_id, title, body, link, channel, data, created_at "
            "FROM push_messages WHERE id > ? AND (device_id = ? OR (device_id = '' AND topic IN "
            "(SELECT topic FROM push_topics WHERE device_id = ?))) ORDER BY id LIMIT ?");
        q.bind(afterId).bind(deviceId).bind(deviceId).bind(int64_t(limit));
        while (q.step()) out.push_back(messageRow(q));
        return out;
    });
}

int64_t SqliteStore::lastMessageId() {
    return db_.read([&](Connection& c) { return maxMessageId(c); });
}

void SqliteStore::setDelivered(std::string_view deviceId, int64_t messageId) {
    db_.write([&](Connection& c) {
        // The mark only moves forward: with 12 stored, a late report of 9 matches no row. An
        // unknown device changes nothing either.
        c.q("UPDATE push_devices SET delivered_id = ? WHERE id = ? AND delivered_id < ?")
            .bind(messageId)
            .bind(deviceId)
            .bind(messageId)
            .run();
    });
}

std::vector<PushMessage> SqliteStore::recentMessages(int limit) {
    return db_.read([&](Connection& c) {
        std::vector<PushMessage> out;
        // Newest first, unlike messagesFor, and whoever the message is for. The columns must stay
        // in the order messageRow reads.
        auto q =
            c.q("SELECT id, topic, device_id, title, body, link, channel, data, created_at "
                "FROM push_messages ORDER BY id DESC LIMIT ?");
        q.bind(int64_t(limit));
        while (q.step()) out.push_back(messageRow(q));
        return out;
    });
}

int64_t SqliteStore::purgeMessages(int64_t before, int limit) {
    int64_t removed = 0;
    db_.write([&](Connection& c) {
        // limit bounds the rows one transaction removes, so a caller with many has to repeat. A
        // message created exactly at before stays. Ids of removed messages are not given out
        // again, so stored delivered_id marks keep their meaning.
        c.q("DELETE FROM push_messages WHERE rowid IN (SELECT rowid FROM push_messages "
            "WHERE created_at < ? LIMIT ?)")
            .bind(before)
            .bind(int64_t(limit))
            .run();
        removed = c.changes();
    });
    return removed;
}

}  // namespace quillo::server
