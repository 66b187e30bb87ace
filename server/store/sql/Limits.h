/*
 * Decides whether an attempt may go ahead under several limits at once, and counts it if so. Each
 * key has a counter row with a count, the time of the last attempt and the end of its window.
 * admitAttempt counts under no limit when one of them refuses; settleAttempt can later take counts
 * back or clear them, and purgeAttempts removes rows whose window is over. A window is fixed by
 * the first attempt counted in it, and later attempts do not extend it.
 */
#pragma once
// Attempt counters.
#include <algorithm>

#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace sql {
struct Counter {
    int64_t count = 0, lastAt = 0, expiresAt = 0;
};

// The time before which the next attempt under this limit is refused (0: none).
inline int64_t refusedUntil(const AttemptLimit& l, const Counter& c) {
    int64_t until = 0;
    if (l.maxAttempts > 0 && c.count >= l.maxAttempts) until = c.expiresAt;
    if (l.firstDelaySeconds > 0 && c.count >= l.freeAttempts) {
        // The delay doubles with each attempt past the free ones. With freeAttempts 3, a first
        // delay of 2 and a maximum of 60, a count of 3 waits 2 seconds, 5 waits 8, and 8 waits 60
        // instead of 64. Without a maximum, the window length is the cap.
        int64_t steps = std::min<int64_t>(c.count - l.freeAttempts, 40);
        int64_t delay = std::min(l.firstDelaySeconds << steps,
                                 l.maxDelaySeconds > 0 ? l.maxDelaySeconds : l.windowSeconds);
        until = std::max(until, c.lastAt + delay);
    }
    return until;
}
}  // namespace sql

template <class D>
Admission SqlStore<D>::admitAttempt(const std::vector<AttemptLimit>& limits, int64_t now) {
    static const std::string select =
        std::string("SELECT count, last_at, expires_at FROM attempts WHERE key = ?") +
        D::kForUpdate;
    Admission a;
    // The keys in one order, so two attempts under the same keys never wait on each other.
    std::vector<size_t> order(limits.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return limits[x].key < limits[y].key; });
    db_.write(
        [&](Connection& c) {
            a = {};
            std::vector<sql::Counter> counters(limits.size());
            for (size_t i : order) {
                // Where writers run beside each other, each counter row is locked for the rest of
                // the transaction: attempts on every instance count one after another.
                if constexpr (D::kRowLocks)
                    c.q("INSERT INTO attempts(key, count, last_at, expires_at) VALUES(?, 0, 0, 0) "
                        "ON CONFLICT(key) DO NOTHING")
                        .bind(limits[i].key)
                        .run();
                auto q = c.q(select.c_str());
                sql::Counter& k = counters[i];
                if (q.bind(limits[i].key).step()) k = {q.integer(0), q.integer(1), q.integer(2)};
                // A new key, or one whose window is over, starts from zero with a window beginning
                // now.
                if (k.expiresAt <= now) k = {0, 0, now + limits[i].windowSeconds};
                int64_t until = sql::refusedUntil(limits[i], k);
                if (until > now) {
                    a.admitted = false;
                    // The latest time wins, since the attempt must pass every limit.
                    a.retryAt = std::max(a.retryAt, until);
                }
            }
            // Refused: nothing is counted (a new key's locked row stays at 0, as if absent).
            if (!a.admitted) return;
            // With maxAttempts 5, counts 0 to 4 are admitted and stored as 1 to 5, and the sixth
            // attempt is refused until the window ends.
            for (size_t i = 0; i < limits.size(); ++i)
                c.q("INSERT INTO attempts(key, count, last_at, expires_at) VALUES(?,?,?,?) "
                    "ON CONFLICT(key) DO UPDATE SET count = excluded.count, "
                    "last_at = excluded.last_at, expires_at = excluded.expires_at")
                    .bind(limits[i].key)
                    .bind(counters[i].count + 1)
                    .bind(now)
                    .bind(counters[i].expiresAt)
                    .run();
        },
        Database::Isolation::readCommitted);
    return a;
}

template <class D>
void SqlStore<D>::settleAttempt(const std::vector<std::string>& refund,
                                const std::vector<std::string>& forget) {
    static const std::string refundOne =
        std::string("UPDATE attempts SET count = ") + D::kGreatest + "(count - 1, 0) WHERE key = ?";
    db_.write(
        [&](Connection& c) {
            // A refund leaves the time of the last attempt as it is. A key in both lists ends up
            // deleted, since forgetting comes second.
            for (auto& key : refund) c.q(refundOne.c_str()).bind(key).run();
            for (auto& key : forget) c.q("DELETE FROM attempts WHERE key = ?").bind(key).run();
        },
        Database::Isolation::readCommitted);
}

template <class D>
int64_t SqlStore<D>::purgeAttempts(int64_t now, int limit) {
    // Uses the same expiry test as admitAttempt, which would start these counters afresh anyway.
    // Locked rows are skipped, so a result below the limit does not prove that none are left.
    static const std::string purge =
        std::string(
            "DELETE FROM attempts WHERE key IN (SELECT key FROM attempts "
            "WHERE expires_at <= ? LIMIT ?") +
        D::kForUpdateSkipLocked + ")";
    int64_t removed = 0;
    db_.write(
        [&](Connection& c) {
            removed = c.q(purge.c_str()).bind(now).bind(int64_t(limit)).changes();
        },
        Database::Isolation::readCommitted);
    return removed;
}

}  // namespace quillo::server
