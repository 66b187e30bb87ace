#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

SqliteStore::SqliteStore(const std::string& path, bool fullSync, int maxReaders)
    : db_(path, fullSync, maxReaders) {
    db_.write([](sqlite::Connection& c) {
        for (const char* tables :
             {sqlite::kAccountTables, sqlite::kTreeTables, sqlite::kConfigTables,
              sqlite::kGamesTables, sqlite::kFormTables, sqlite::kOutboxTables})
            c.exec(tables);
    });
}

}  // namespace quillo::server
