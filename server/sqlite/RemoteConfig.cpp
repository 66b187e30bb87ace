// Remote-configuration values and their version.
#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
// The CREATE statement lacks version and updated_at, so a new file also passes through the ALTER
// statements. Values that were there before get version 0, below the first counted version, 1.
void createConfigTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql");
    // Files from before each value kept the version that set it.
    if (!c.hasColumn("config", "version"))
        c.exec(
            "ALTER TABLE config ADD COLUMN version INTEGER NOT NULL DEFAULT 0;"
            "ALTER TABLE config ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;");
}
}  // namespace sqlite

namespace {
// The first call inserts 1; later calls hit the conflict and add one, giving 2, 3 and so on. Call
// it inside the write that changes config, so both land together.
int64_t bumpConfigVersion(sqlite::Connection& c) {
    c.q("INSERT INTO meta(key, value) VALUES('config_version', 1) "
        "ON CONFLICT(key) DO UPDATE SET value = value + 1")
        .run();
    auto q = c.q("SELECT value FROM meta WHERE key = 'config_version'");
    return q.step() ? q.integer(0) : 1;
}
}  // namespace

// Each call takes a new version, even when the value stays the same, and stamps it on the entry.
void SqliteStore::setConfig(const ConfigEntry& e) {
    db_.write([&](sqlite::Connection& c) {
        int64_t version = bumpConfigVersion(c);
        c.q("INSERT INTO config(key, type, value, version, updated_at) VALUES(?,?,?,?,?) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value, "
            "version = excluded.version, updated_at = excluded.updated_at")
            .bind(e.key)
            .bind(e.type)
            .bind(e.value)
            .bind(version)
            .bind(e.updatedAt)
            .run();
    });
}

bool SqliteStore::deleteConfig(std::string_view key) {
    bool removed = false;
    db_.write([&](sqlite::Connection& c) {
        c.q("DELETE FROM config WHERE key = ?").bind(key).run();
        // Read before the bump, whose own statement would change the count. An absent key leaves
        // the version alone.
        removed = c.changes() > 0;
        if (removed) bumpConfigVersion(c);
    });
    return removed;
}

// Without the shared snapshot, a write between the two queries could pair version 4 with the
// values of version 5.
ConfigSnapshot SqliteStore::config() {
    return db_.read([&](sqlite::Connection& c) {
        // One read transaction so the version matches the values.
        return c.snapshot([&] {
            ConfigSnapshot s;
            {
                auto q = c.q("SELECT value FROM meta WHERE key = 'config_version'");
                if (q.step()) s.version = q.integer(0);
            }
            auto q = c.q("SELECT key, type, value, version, updated_at FROM config ORDER BY key");
            while (q.step())
                s.entries.push_back({q.text(0), q.text(1), q.text(2), q.integer(3), q.integer(4)});
            return s;
        });
    });
}

}  // namespace quillo::server
