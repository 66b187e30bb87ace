/*
 * Migrates the schema on construction; afterwards probes the database and counts its connections.
 */
#include "server/store/pg/PgStore.h"

namespace quillo::server {

PgStore::PgStore(const std::string& url, int poolSize) : SqlStore(url, poolSize) {
    // Read committed, so an instance that waited its turn sees the steps another just committed.
    db_.write([](pg::Connection& c) { pg::migrateSchema(c); },
              pg::Database::Isolation::readCommitted);
}

void PgStore::ping() {
    db_.read([](pg::Connection& c) { c.q("SELECT 1").step(); });
}

StorePool PgStore::pool() {
    return {db_.openConnections(), db_.busyConnections(), db_.poolSize()};
}

}  // namespace quillo::server
