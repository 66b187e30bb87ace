// Keys shared by the instances on the store.
#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
void createKeyTables(Connection& c) {
    // Has no IF NOT EXISTS: running it twice on one store throws.
    c.exec("CREATE TABLE shared_keys(name TEXT PRIMARY KEY, value BLOB NOT NULL)");
}
}  // namespace sqlite

// The first candidate stored under a name wins, and later callers get that one back instead of
// their own. Even the lookup runs on the writer, so two callers can't both find the name missing.
std::string SqliteStore::sharedKey(std::string_view name, std::string_view candidate) {
    std::string key;
    db_.write([&](sqlite::Connection& c) {
        {
            auto q = c.q("SELECT value FROM shared_keys WHERE name = ?");
            if (q.bind(name).step()) {
                key = q.blob(0);
                return;
            }
        }
        c.q("INSERT INTO shared_keys(name, value) VALUES(?, ?)")
            .bind(name)
            .bindBlob(candidate)
            .run();
        key = std::string(candidate);
    });
    return key;
}

}  // namespace quillo::server
