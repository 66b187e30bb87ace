#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

SqliteStore::SqliteStore(const std::string& path, bool fullSync, int maxReaders)
    : db_(path, fullSync, maxReaders) {
    db_.write([](sqlite::Connection& c) {
        sqlite::createAccountTables(c);
        sqlite::createLimitTables(c);
        sqlite::createTreeTables(c);
        sqlite::createConfigTables(c);
        sqlite::createGamesTables(c);
        sqlite::createFormTables(c);
        sqlite::createOutboxTables(c);
        sqlite::createAdTables(c);
        sqlite::createIdpTables(c);
        sqlite::createMessagingTables(c);
        sqlite::createPromoTables(c);
    });
}

}  // namespace quillo::server
