// Keys shared by the instances on the store.
#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
// Keeps one value per name, so instances that offer different candidates all end up with the one
// stored first.
void createKeyTables(Connection& c) {
    c.exec("CREATE TABLE shared_keys(name TEXT PRIMARY KEY, value BYTEA NOT NULL)");
}
}  // namespace pg

std::string PgStore::sharedKey(std::string_view name, std::string_view candidate) {
    std::string key;
    db_.write([&](pg::Connection& c) {
        key.clear();
        {
            auto q = c.q("SELECT value FROM shared_keys WHERE name = ?");
            if (q.bind(name).step()) {
                key = q.blob(0);
                return;
            }
        }
        // When two instances insert the same name at once, the loser's transaction is run again
        // and its SELECT finds the winner's key.
        c.q("INSERT INTO shared_keys(name, value) VALUES(?, ?)")
            .bind(name)
            .bindBlob(candidate)
            .run();
        key = std::string(candidate);
    });
    return key;
}

}  // namespace quillo::server
