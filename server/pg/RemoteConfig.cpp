// Remote-configuration values and their version.
#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
void createConfigTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE config(
  key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL, version BIGINT NOT NULL DEFAULT 0,
  updated_at BIGINT NOT NULL DEFAULT 0);
CREATE TABLE meta(key TEXT PRIMARY KEY, value BIGINT NOT NULL);
)sql");
}
}  // namespace pg

namespace {
// Runs on the caller's connection, so the new number commits or rolls back together with the
// change it counts. The first call inserts 1, and later ones add 1 to the stored value: 1, 2, 3.
int64_t bumpConfigVersion(pg::Connection& c) {
    c.q("INSERT INTO meta(key, value) VALUES('config_version', 1) "
        "ON CONFLICT(key) DO UPDATE SET value = meta.value + 1")
        .run();
    auto q = c.q("SELECT value FROM meta WHERE key = 'config_version'");
    return q.step() ? q.integer(0) : 1;
}
}  // namespace

// The version in e is ignored: the entry is stamped with the freshly bumped number. Storing an
// unchanged value still raises the version.
void PgStore::setConfig(const ConfigEntry& e) {
    db_.write([&](pg::Connection& c) {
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

bool PgStore::deleteConfig(std::string_view key) {
    bool removed = false;
    db_.write([&](pg::Connection& c) {
        removed = c.q("DELETE FROM config WHERE key = ?").bind(key).changes() > 0;
        // Deleting a key that is not there leaves the version alone, so readers see no change
        // where there was none.
        if (removed) bumpConfigVersion(c);
    });
    return removed;
}

ConfigSnapshot PgStore::config() {
    return db_.read([&](pg::Connection& c) {
        // One read transaction so the version matches the values.
        return c.snapshot([&] {
            ConfigSnapshot s;
            {
                // Before the first change there is no such row, and the snapshot keeps its default
                // version.
                auto q = c.q("SELECT value FROM meta WHERE key = 'config_version'");
                if (q.step()) s.version = q.integer(0);
            }
            // The "C" collation sorts keys by their bytes, so the order does not depend on the
            // database's locale.
            auto q =
                c.q("SELECT key, type, value, version, updated_at FROM config ORDER BY key COLLATE "
                    "\"C\"");
            while (q.step())
                s.entries.push_back({q.text(0), q.text(1), q.text(2), q.integer(3), q.integer(4)});
            return s;
        });
    });
}

}  // namespace quillo::server
