// Attempt counters.
#include <algorithm>

#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
void createLimitTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS attempts(
  key TEXT PRIMARY KEY, count INTEGER NOT NULL, last_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS attempts_expiry ON attempts(expires_at);
)sql");
}
}  // namespace sqlite

namespace {
struct Counter {
    int64_t count = 0, lastAt = 0, expiresAt = 0;
};

// The time before which the next attempt under this limit is refused (0: none).
int64_t refusedUntil(const AttemptLimit& l, const Counter& c) {
    int64_t until = 0;
    if (l.maxAttempts > 0 && c.count >= l.maxAttempts) until = c.expiresAt;
    if (l.firstDelaySeconds > 0 && c.count >= l.freeAttempts) {
        // The delay doubles with each attempt past the free ones: with freeAttempts 3, a first
        // delay of 2 and a maximum of 60, count 3 gives 2, count 5 gives 8 and count 8 gives 60
        // instead of 64. The cap of 40 keeps a large count from shifting past the 64 bits.
        int64_t steps = std::min<int64_t>(c.count - l.freeAttempts, 40);
        int64_t delay = std::min(l.firstDelaySeconds << steps,
                                 l.maxDelaySeconds > 0 ? l.maxDelaySeconds : l.windowSeconds);
        until = std::max(until, c.lastAt + delay);
    }
    return until;
}
}  // namespace

Admission SqliteStore::admitAttempt(const std::vector<AttemptLimit>& limits, int64_t now) {
    Admission a;
    db_.write([&](sqlite::Connection& c) {
        a = {};
        std::vector<Counter> counters(limits.size());
        for (size_t i = 0; i < limits.size(); ++i) {
            auto q = c.q("SELECT count, last_at, expires_at FROM attempts WHERE key = ?");
            Counter& k = counters[i];
            if (q.bind(limits[i].key).step()) k = {q.integer(0), q.integer(1), q.integer(2)};
            // A missing row has expiresAt 0 and so, like an expired one, starts a new window. The
            // window's end is then fixed: with now 1000 and 600 seconds it is 1600, and later
            // attempts don't move it.
            if (k.expiresAt <= now) k = {0, 0, now + limits[i].windowSeconds};
            int64_t until = refusedUntil(limits[i], k);
            if (until > now) {
                a.admitted = false;
                a.retryAt = std::max(a.retryAt, until);
            }
        }
        // All limits are checked before a counter is written, so an attempt refused by one of them
        // is counted by none. retryAt is the latest of their times.
        if (!a.admitted) return;
        for (size_t i = 0; i < limits.size(); ++i)
            c.q("INSERT INTO attempts(key, count, last_at, expires_at) VALUES(?,?,?,?) "
                "ON CONFLICT(key) DO UPDATE SET count = excluded.count, "
                "last_at = excluded.last_at, expires_at = excluded.expires_at")
                .bind(limits[i].key)
                .bind(counters[i].count + 1)
                .bind(now)
                .bind(counters[i].expiresAt)
                .run();
    });
    return a;
}

void SqliteStore::settleAttempt(const std::vector<std::string>& refund,
                                const std::vector<std::string>& forget) {
    db_.write([&](sqlite::Connection& c) {
        // Keeps last_at and the window, and stops at 0; an unknown key changes nothing.
        for (auto& key : refund)
            c.q("UPDATE attempts SET count = MAX(count - 1, 0) WHERE key = ?").bind(key).run();
        for (auto& key : forget) c.q("DELETE FROM attempts WHERE key = ?").bind(key).run();
    });
}

int64_t SqliteStore::purgeAttempts(int64_t now, int limit) {
    int64_t removed = 0;
    db_.write([&](sqlite::Connection& c) {
        // The subquery is there because DELETE takes a LIMIT only in special builds of SQLite.
        // Expiry at now counts, as in admitAttempt, so the rows removed are those it would start
        // over anyway.
        c.q("DELETE FROM attempts WHERE rowid IN (SELECT rowid FROM attempts "
            "WHERE expires_at <= ? LIMIT ?)")
            .bind(now)
            .bind(int64_t(limit))
            .run();
        removed = c.changes();
    });
    return removed;
}

}  // namespace quillo::server
