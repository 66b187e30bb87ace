/*
 * Keeps outgoing messages as rows whose columns tell their state: a row can be claimed while
 * sent_at and failed_at are both 0 and next_attempt_at has come. addMail puts a row in, and
 * claimMails hands out due rows while moving next_attempt_at ahead as a lease. The caller then
 * reports with markMailSent, retryMail or markMailFailed; a claim nobody reports on comes due
 * again when its lease ends. purgeOutbox deletes finished rows and fails those whose text has
 * outlived text_until.
 */
#pragma once
// Account mails and SMS: queued, claimed for delivery, delivered or given up.
#include <algorithm>

#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace outbox {
// The order here is a contract with mailOf, which reads by position: a column added in the middle
// shifts every later index there.
constexpr const char* kColumns =
    "id, created_at, kind, recipient, language, subject, body, sent_at, attempts, "
    "next_attempt_at, failed_at, secret, text_until";

template <class Q>
Mail mailOf(Q& q) {
    Mail m;
    m.id = q.integer(0);
    m.createdAt = q.integer(1);
    m.kind = q.text(2);
    m.recipient = q.text(3);
    m.language = q.text(4);
    m.subject = q.text(5);
    m.body = q.text(6);
    m.sentAt = q.integer(7);
    m.attempts = int(q.integer(8));
    m.nextAttemptAt = q.integer(9);
    m.failedAt = q.integer(10);
    m.secret = q.text(11);
    m.textUntil = q.integer(12);
    return m;
}
}  // namespace outbox

// RETURNING yields the new id from the insert itself. The delivery columns are not bound, so they
// start at the table's defaults whatever m holds in those fields.
template <class D>
int64_t SqlStore<D>::addMail(const Mail& m) {
    int64_t id = 0;
    db_.write([&](Connection& c) {
        auto q =
            c.q("INSERT INTO outbox(created_at, kind, recipient, language, subject, body, secret, "
                "text_until) VALUES(?,?,?,?,?,?,?,?) RETURNING id");
        q.bind(m.createdAt)
            .bind(m.kind)
            .bind(m.recipient)
            .bind(m.language)
            .bind(m.subject)
            .bind(m.body)
            .bind(m.secret)
            .bind(m.textUntil)
            .step();
        id = q.integer(0);
    });
    return id;
}

// Blanks the text and the secret but keeps the row until purgeOutbox. `when` must be above 0, as a
// sent_at of 0 reads as unsent.
template <class D>
void SqlStore<D>::markMailSent(int64_t id, int64_t when) {
    db_.write([&](Connection& c) {
        c.q("UPDATE outbox SET sent_at = ?, body = '', secret = '' WHERE id = ?")
            .bind(when)
            .bind(id)
            .run();
    });
}

template <class D>
std::vector<Mail> SqlStore<D>::mails() {
    return db_.read([&](Connection& c) {
        std::vector<Mail> out;
        static const std::string sql =
            std::string("SELECT ") + outbox::kColumns + " FROM outbox ORDER BY id";
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back(outbox::mailOf(q));
        return out;
    });
}

// With now = 1000 and a lease of 60, a claimed row gets next_attempt_at 1060: a claim at 1030
// passes it over, one at 1060 takes it again. Attempts are counted here, so a delivery that dies
// unreported still counts.
template <class D>
std::vector<Mail> SqlStore<D>::claimMails(int64_t now, int64_t leaseSeconds, bool mail, bool sms,
                                          int limit) {
    std::vector<Mail> out;
    db_.write([&](Connection& c) {
        // Keeps rows of an earlier run out of the result, should this block run again.
        out.clear();
        static const std::string sql =
            std::string(
                "UPDATE outbox SET attempts = attempts + 1, next_attempt_at = ? WHERE id IN "
                "(SELECT id FROM outbox WHERE sent_at = 0 AND failed_at = 0 AND "
                "next_attempt_at <= ? AND ((kind = 'sms' AND ? = 1) OR (kind <> 'sms' AND ? = 1)) "
                "ORDER BY id LIMIT ?) RETURNING ") +
            outbox::kColumns;
        auto q = c.q(sql.c_str());
        q.bind(now + leaseSeconds)
            .bind(now)
            .bind(int64_t(sms))
            .bind(int64_t(mail))
            .bind(int64_t(limit));
        while (q.step()) out.push_back(outbox::mailOf(q));
    });
    // The subquery's ORDER BY only chooses which rows are claimed; RETURNING promises no order.
    std::sort(out.begin(), out.end(), [](const Mail& a, const Mail& b) { return a.id < b.id; });
    return out;
}

template <class D>
void SqlStore<D>::retryMail(int64_t id, int64_t at) {
    db_.write([&](Connection& c) {
        c.q("UPDATE outbox SET next_attempt_at = ? WHERE id = ? AND sent_at = 0")
            .bind(at)
            .bind(id)
            .run();
    });
}

template <class D>
void SqlStore<D>::markMailFailed(int64_t id, int64_t when) {
    db_.write([&](Connection& c) {
        c.q("UPDATE outbox SET failed_at = ?, body = '', secret = '' WHERE id = ? AND sent_at = 0")
            .bind(when)
            .bind(id)
            .run();
    });
}

// The limit holds for each of the two statements, so a limit of 100 can return up to 200.
template <class D>
int64_t SqlStore<D>::purgeOutbox(int64_t before, int64_t now, int limit) {
    int64_t removed = 0;
    db_.write([&](Connection& c) {
        // The tests for above 0 spare waiting rows, whose 0 would otherwise count as older than
        // `before`.
        removed = c.q("DELETE FROM outbox WHERE id IN (SELECT id FROM outbox "
                      "WHERE (sent_at > 0 AND sent_at < ?) OR (failed_at > 0 AND failed_at < ?) "
                      "LIMIT ?)")
                      .bind(before)
                      .bind(before)
                      .bind(int64_t(limit))
                      .changes();
        // A message nothing delivered: its text goes when its time is up, and so does any later
        // attempt to deliver it.
        removed += c.q("UPDATE outbox SET body = '', secret = '', text_until = 0, failed_at = ? "
                       "WHERE id IN (SELECT id FROM outbox WHERE text_until > 0 AND "
                       "text_until <= ? AND sent_at = 0 LIMIT ?)")
                       .bind(now)
                       .bind(now)
                       .bind(int64_t(limit))
                       .changes();
    });
    return removed;
}

}  // namespace quillo::server
