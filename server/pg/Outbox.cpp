// Account mails.
#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
void createOutboxTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE outbox(
  id BIGSERIAL PRIMARY KEY, created_at BIGINT NOT NULL, kind TEXT NOT NULL,
  recipient TEXT NOT NULL, language TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL,
  sent_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX outbox_sent ON outbox(sent_at) WHERE sent_at > 0;
)sql");
}
}  // namespace pg

// The id and sentAt of m are not written: the sequence assigns the id, and sent_at takes its
// default of 0, which marks the mail as unsent.
int64_t PgStore::addMail(const Mail& m) {
    int64_t id = 0;
    db_.write([&](pg::Connection& c) {
        auto q =
            c.q("INSERT INTO outbox(created_at, kind, recipient, language, subject, body) "
                "VALUES(?,?,?,?,?,?) RETURNING id");
        q.bind(m.createdAt)
            .bind(m.kind)
            .bind(m.recipient)
            .bind(m.language)
            .bind(m.subject)
            .bind(m.body)
            .step();
        // RETURNING hands back the new id as the statement's only column. A retried transaction
        // overwrites it, so the caller gets the id of the attempt that committed.
        id = q.integer(0);
    });
    return id;
}

// Pass a when above 0, since 0 would leave the mail counted as unsent. An unknown id changes
// nothing and is not reported.
void PgStore::markMailSent(int64_t id, int64_t when) {
    db_.write([&](pg::Connection& c) {
        c.q("UPDATE outbox SET sent_at = ? WHERE id = ?").bind(when).bind(id).run();
    });
}

// Loads the whole outbox, sent and unsent, bodies included, in id order.
std::vector<Mail> PgStore::mails() {
    return db_.read([&](pg::Connection& c) {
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

// Unsent mails have sent_at 0, which is below a positive cutoff, so the first condition is what
// keeps them. With sentBefore 1000, a mail sent at 999 goes and one sent at 1000 stays. The
// subquery is there because PostgreSQL's DELETE takes no LIMIT.
int64_t PgStore::purgeOutbox(int64_t sentBefore, int limit) {
    int64_t removed = 0;
    db_.write([&](pg::Connection& c) {
        removed = c.q("DELETE FROM outbox WHERE id IN (SELECT id FROM outbox "
                      "WHERE sent_at > 0 AND sent_at < ? LIMIT ?)")
                      .bind(sentBefore)
                      .bind(int64_t(limit))
                      .changes();
    });
    return removed;
}

}  // namespace quillo::server
