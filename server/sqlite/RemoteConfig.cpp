// Remote-configuration values and their version.
#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
void createConfigTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql");
}
}  // namespace sqlite

namespace {
void bumpConfigVersion(sqlite::Connection& c) {
    c.q("INSERT INTO meta(key, value) VALUES('config_version', 1) "
        "ON CONFLICT(key) DO UPDATE SET value = value + 1")
        .run();
}
}  // namespace

void SqliteStore::setConfig(const ConfigEntry& e) {
    db_.write([&](sqlite::Connection& c) {
        c.q("INSERT INTO config(key, type, value) VALUES(?,?,?) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value")
            .bind(e.key)
            .bind(e.type)
            .bind(e.value)
            .run();
        bumpConfigVersion(c);
    });
}

bool SqliteStore::deleteConfig(std::string_view key) {
    bool removed = false;
    db_.write([&](sqlite::Connection& c) {
        c.q("DELETE FROM config WHERE key = ?").bind(key).run();
        removed = c.changes() > 0;
        if (removed) bumpConfigVersion(c);
    });
    return removed;
}

ConfigSnapshot SqliteStore::config() {
    return db_.read([&](sqlite::Connection& c) {
        // One read transaction so the version matches the values.
        return c.snapshot([&] {
            ConfigSnapshot s;
            {
                auto q = c.q("SELECT value FROM meta WHERE key = 'config_version'");
                if (q.step()) s.version = q.integer(0);
            }
            auto q = c.q("SELECT key, type, value FROM config ORDER BY key");
            while (q.step()) s.entries.push_back({q.text(0), q.text(1), q.text(2)});
            return s;
        });
    });
}

}  // namespace quillo::server
