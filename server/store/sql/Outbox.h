#pragma once
// Account mails.
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

template <class D>
int64_t SqlStore<D>::addMail(const Mail& m) {
    int64_t id = 0;
    db_.write([&](Connection& c) {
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
        id = q.integer(0);
    });
    return id;
}

template <class D>
void SqlStore<D>::markMailSent(int64_t id, int64_t when) {
    db_.write([&](Connection& c) {
        c.q("UPDATE outbox SET sent_at = ? WHERE id = ?").bind(when).bind(id).run();
    });
}

template <class D>
std::vector<Mail> SqlStore<D>::mails() {
    return db_.read([&](Connection& c) {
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

template <class D>
int64_t SqlStore<D>::purgeOutbox(int64_t sentBefore, int limit) {
    int64_t removed = 0;
    db_.write([&](Connection& c) {
        removed = c.q("DELETE FROM outbox WHERE id IN (SELECT id FROM outbox "
                      "WHERE sent_at > 0 AND sent_at < ? LIMIT ?)")
                      .bind(sentBefore)
                      .bind(int64_t(limit))
                      .changes();
    });
    return removed;
}

}  // namespace quillo::server
