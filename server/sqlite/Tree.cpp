// The JSON tree: one text per document key.
#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
void createTreeTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS nodes(key TEXT PRIMARY KEY, json TEXT NOT NULL);
)sql");
}
}  // namespace sqlite

std::optional<std::string> SqliteStore::readNode(std::string_view key) {
    return db_.read([&](sqlite::Connection& c) -> std::optional<std::string> {
        auto q = c.q("SELECT json FROM nodes WHERE key = ?");
        if (!q.bind(key).step()) return std::nullopt;
        return q.text(0);
    });
}

std::string SqliteStore::updateNode(
    std::string_view key, const std::function<NodeUpdate(const std::optional<std::string>&)>& fn) {
    std::string error;
    db_.write([&](sqlite::Connection& c) {
        std::optional<std::string> current;
        {
            auto q = c.q("SELECT json FROM nodes WHERE key = ?");
            if (q.bind(key).step()) current = q.text(0);
        }
        NodeUpdate u = fn(current);
        error = u.error;
        if (!error.empty()) return;
        if (u.value)
            c.q("INSERT INTO nodes(key, json) VALUES(?, ?) "
                "ON CONFLICT(key) DO UPDATE SET json = excluded.json")
                .bind(key)
                .bind(*u.value)
                .run();
        else if (current)
            c.q("DELETE FROM nodes WHERE key = ?").bind(key).run();
    });
    return error;
}

}  // namespace quillo::server
