/*
 * Brings a SQLite file's schema up to date while the store is constructed. The base class opens
 * the database first, then one write hands the step table to migrate, which applies the steps
 * above the file's recorded version and adds a row for each. A file without recorded steps counts
 * as version 0 and runs them all.
 */
#include "server/sqlite/SqliteStore.h"

#include <ctime>
#include <stdexcept>

namespace quillo::server {

namespace sqlite {
void migrate(Connection& c, const Migration* steps, size_t count) {
    c.exec(
        "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER PRIMARY KEY, "
        "what TEXT NOT NULL, applied_at INTEGER NOT NULL)");
    int64_t current = 0;
    {
        auto q = c.q("SELECT COALESCE(MAX(version), 0) FROM schema_version");
        if (q.step()) current = q.integer(0);
    }
    int64_t known = count ? steps[count - 1].version : 0;
    // A file at version 4 with steps known up to 3 is refused here, before any step changes its
    // tables.
    if (current > known)
        throw std::runtime_error("store: the file's schema (version " + std::to_string(current) +
                                 ") is newer than this backend knows (" + std::to_string(known) +
                                 ")");
    for (size_t i = 0; i < count; ++i) {
        // current is read once and not raised in the loop: a file at 1 skips step 1, then runs 2
        // and 3. Versions must differ, as the primary key refuses a second row for the same one.
        if (steps[i].version <= current) continue;
        steps[i].apply(c);
        c.q("INSERT INTO schema_version(version, what, applied_at) VALUES(?,?,?)")
            .bind(int64_t(steps[i].version))
            .bind(steps[i].what)
            .bind(int64_t(std::time(nullptr)))
            .run();
    }
}

namespace {
const Migration kMigrations[] = {
    {1, "the tables of every concern",
     [](Connection& c) {
         // createKeyTables is left out of this list because step 3 runs it, also on new files;
         // calling it here too would make step 3 fail on an existing table.
         createAccountTables(c);
         createLimitTables(c);
         createTreeTables(c);
         createConfigTables(c);
         createGamesTables(c);
         createFormTables(c);
         createOutboxTables(c);
         createAdTables(c);
         createIdpTables(c);
         createMessagingTables(c);
         createPromoTables(c);
     }},
    {2, "the tree as a row per node", migrateTreeToRows},
    {3, "shared keys", createKeyTables},
};
}  // namespace
}  // namespace sqlite

SqliteStore::SqliteStore(const std::string& path, bool fullSync, int maxReaders)
    : SqlStore(path, fullSync, maxReaders) {
    db_.write([](sqlite::Connection& c) {
        sqlite::migrate(c, sqlite::kMigrations, std::size(sqlite::kMigrations));
    });
}

}  // namespace quillo::server
