// Account mails.
#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
// The partial index holds only mails already sent, the ones purgeOutbox searches for. A mail still
// waiting keeps the default sent_at of 0 and stays out of it.
void createOutboxTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY AUTOINCREMENT, created_at INTEGER NOT NULL, kind TEXT NOT NULL,
  recipient TEXT NOT NULL, language TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL,
  sent_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS outbox_sent ON outbox(sent_at) WHERE sent_at > 0;
)sql");
}
}  // namespace sqlite

// Leaves sentAt unstored, so a new mail begins unsent whatever m holds there.
int64_t SqliteStore::addMail(const Mail& m) {
    int64_t id = 0;
    db_.write([&](sqlite::Connection& c) {
        c.q("INSERT INTO outbox(created_at, kind, recipient, language, subject, body) "
            "VALUES(?,?,?,?,?,?)")
            .bind(m.createdAt)
            .bind(m.kind)
            .bind(m.recipient)
            .bind(m.language)
            .bind(m.subject)
            .bind(m.body)
            .run();
        // Read inside the same write, before another insert on this connection can replace it.
        id = c.lastInsertId();
    });
    return id;
}

// An id with no row changes nothing. purgeOutbox counts a mail as sent only when its time is above
// 0.
void SqliteStore::markMailSent(int64_t id, int64_t when) {
    db_.write([&](sqlite::Connection& c) {
        c.q("UPDATE outbox SET sent_at = ? WHERE id = ?").bind(when).bind(id).run();
    });
}

std::vector<Mail> SqliteStore::mails() {
    return db_.read([&](sqlite::Connection& c) {
        std::vector<Mail> out;
        auto q =
            c.q("SELECT id, created_at, kind, recipient, language, subject, body, sent_at FROM "
                "outbox ORDER BY id");
        while (q.step()) {
            Mail m;
            m.id = q.integer(0);
            m.createdAt = q.integer(1);
            m.kind = q.text(2);
            m.recipient = q.text(3);
            m.language = q.text(4);
            m.subject = q.text(5);
            m.body = q.text(6);
            m.sentAt = q.integer(7);
            out.push_back(std::move(m));
        }
        return out;
    });
}

// Deletes at most limit rows per call, so a large backlog is cleared by repeated calls. With mails
// sent at 100, 200 and 300, one unsent, sentBefore 250 and limit 1, two calls return 1 each and
// the third returns 0.
int64_t SqliteStore::purgeOutbox(int64_t sentBefore, int limit) {
    int64_t removed = 0;
    db_.write([&](sqlite::Connection& c) {
        c.q("DELETE FROM outbox WHERE rowid IN (SELECT rowid FROM outbox "
            "WHERE sent_at > 0 AND sent_at < ? LIMIT ?)")
            .bind(sentBefore)
            .bind(int64_t(limit))
            .run();
        removed = c.changes();
    });
    return removed;
}

}  // namespace quillo::server
