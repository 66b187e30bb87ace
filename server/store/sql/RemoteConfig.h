/*
 * Stores configuration entries beside one counter in meta that moves whenever they change. Setting
 * or deleting an entry raises the counter in the same write, and config reads counter and entries
 * together, so a reader can tell by the number whether its copy is current.
 */
#pragma once
// Remote-configuration values and their version.
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace sql {
// Creates the counter at 1 or adds 1, then reads it back. Call it inside the write that changes
// the entries, so both land together.
template <class C>
int64_t bumpConfigVersion(C& c) {
    c.q("INSERT INTO meta(key, value) VALUES('config_version', 1) "
        "ON CONFLICT(key) DO UPDATE SET value = meta.value + 1")
        .run();
    auto q = c.q("SELECT value FROM meta WHERE key = 'config_version'");
    return q.step() ? q.integer(0) : 1;
}
}  // namespace sql

namespace sql {
// Stamps the entry with the version it just took; the version in e is ignored.
template <class C>
void setConfigIn(C& c, const ConfigEntry& e) {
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
}
}  // namespace sql

template <class D>
void SqlStore<D>::setConfig(const ConfigEntry& e) {
    db_.write([&](Connection& c) { sql::setConfigIn(c, e); });
}

// Each entry takes its own version: three entries set at version 7 get 8, 9 and 10. For a repeated
// key the last one wins.
template <class D>
void SqlStore<D>::setConfigs(const std::vector<ConfigEntry>& entries) {
    if (entries.empty()) return;
    db_.write([&](Connection& c) {
        for (auto& e : entries) sql::setConfigIn(c, e);
    });
}

template <class D>
bool SqlStore<D>::deleteConfig(std::string_view key) {
    bool removed = false;
    db_.write([&](Connection& c) {
        removed = c.q("DELETE FROM config WHERE key = ?").bind(key).changes() > 0;
        // Deleting an unknown key changes nothing, so the version stays.
        if (removed) sql::bumpConfigVersion(c);
    });
    return removed;
}

template <class D>
ConfigSnapshot SqlStore<D>::config() {
    static const std::string sql =
        std::string("SELECT key, type, value, version, updated_at FROM config ORDER BY key") +
        D::kByteOrder;
    return db_.read([&](Connection& c) {
        // One read transaction so the version matches the values.
        return c.snapshot([&] {
            ConfigSnapshot s;
            {
                auto q = c.q("SELECT value FROM meta WHERE key = 'config_version'");
                if (q.step()) s.version = q.integer(0);
            }
            auto q = c.q(sql.c_str());
            // The braces fill ConfigEntry by position, so the SELECT's column order must match its
            // fields.
            while (q.step())
                s.entries.push_back({q.text(0), q.text(1), q.text(2), q.integer(3), q.integer(4)});
            return s;
        });
    });
}

}  // namespace quillo::server
