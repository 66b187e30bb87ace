/*
 * Sets up the PostgreSQL store's schema while the store is constructed. The base class builds db_
 * first, then a single write runs migrate over the step table. migrate reads the highest recorded
 * version, applies the later steps and records each one, all on the connection that holds the
 * advisory lock.
 */
#include "server/pg/PgStore.h"

#include <ctime>
#include <stdexcept>

namespace quillo::server {

namespace pg {
void migrate(Connection& c, const Migration* steps, size_t count) {
    // Instances starting at once take turns; each schema of a database has its own turn.
    c.q("SELECT pg_advisory_xact_lock(7166, hashtext(current_schema()))").run();
    // Created here and not in a step, because the version is read from it before any step runs.
    c.exec(
        "CREATE TABLE IF NOT EXISTS schema_version(version BIGINT PRIMARY KEY, "
        "what TEXT NOT NULL, applied_at BIGINT NOT NULL)");
    int64_t current = 0;
    {
        auto q = c.q("SELECT COALESCE(MAX(version), 0) FROM schema_version");
        if (q.step()) current = q.integer(0);
    }
    // The last entry counts as the newest, so the steps must stand in ascending order of version.
    int64_t known = count ? steps[count - 1].version : 0;
    if (current > known)
        throw std::runtime_error("store: the database's schema (version " +
                                 std::to_string(current) + ") is newer than this backend knows (" +
                                 std::to_string(known) + ")");
    for (size_t i = 0; i < count; ++i) {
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
// The SQLite store's steps 1 to 3 in one: PostgreSQL stores began with the tree's rows.
const Migration kMigrations[] = {
    {1, "the tables of every concern",
     [](Connection& c) {
         createAccountTables(c);
         createLimitTables(c);
         createTreeTables(c);
         createConfigTables(c);
         createGamesTables(c);
         createFormTables(c);
         createOutboxTables(c);
         createAdTables(c);
         createKeyTables(c);
         createIdpTables(c);
         createMessagingTables(c);
         createPromoTables(c);
     }},
};
}  // namespace
}  // namespace pg

PgStore::PgStore(const std::string& url, int poolSize) : SqlStore(url, poolSize) {
    // Read committed gives each statement a fresh snapshot, so an instance that waited for the
    // advisory lock sees the version rows committed meanwhile. A single snapshot taken before the
    // wait would still show the old version, and the steps would run a second time.
    db_.write(
        [](pg::Connection& c) { pg::migrate(c, pg::kMigrations, std::size(pg::kMigrations)); },
        pg::Database::Isolation::readCommitted);
}

}  // namespace quillo::server
