#include "server/store/sqlite/SqliteStore.h"

namespace quillo::server {

SqliteStore::SqliteStore(const std::string& path, bool fullSync, int maxReaders)
    : SqlStore(path, fullSync, maxReaders), path_(path) {
    db_.write([](sqlite::Connection& c) { sqlite::migrateSchema(c); });
}

void SqliteStore::ping() {
    db_.read([](sqlite::Connection& c) { c.q("SELECT 1").step(); });
}

StorePool SqliteStore::pool() {
    // The writer's connection is always open beside the readers.
    return {db_.openReaders() + 1, db_.busyReaders(), db_.maxReaders() + 1};
}

}  // namespace quillo::server
