#include "server/store/sqlite/SqliteStore.h"

namespace quillo::server {

SqliteStore::SqliteStore(const std::string& path, bool fullSync, int maxReaders)
    : SqlStore(path, fullSync, maxReaders) {
    db_.write([](sqlite::Connection& c) { sqlite::migrateSchema(c); });
}

}  // namespace quillo::server
