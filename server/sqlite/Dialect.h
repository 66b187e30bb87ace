#pragma once
// What the statements written once for both databases (server/sql/) need to know of SQLite:
// its plumbing, the few pieces of SQL it spells its own way, and what its one writer makes
// unnecessary.
#include <cstdint>
#include <string>
#include <utility>

#include "server/sqlite/Database.h"

namespace quillo::server::sqlite {

struct Dialect {
    using Database = sqlite::Database;
    using Connection = sqlite::Connection;
    using Query = sqlite::Query;

    // Text compares byte by byte already (BINARY).
    static constexpr const char* kByteOrder = "";
    static constexpr const char* kGreatest = "MAX";
    // The order achievements were added in.
    static constexpr const char* kAchievementOrder = "a.rowid";
    // Writes take turns on the one writer connection: rows need no locks of their own.
    static constexpr bool kRowLocks = false;
    static constexpr const char* kForUpdate = "";
    static constexpr const char* kForUpdateSkipLocked = "";
    // The sequence, not the rows: ids are never reused, also after a purge.
    static constexpr const char* kLastMessageIdSql =
        "SELECT seq FROM sqlite_sequence WHERE name = 'push_messages'";

    // The bytes of a text column.
    static std::string octets(const char* column) {
        return std::string("length(CAST(") + column + " AS BLOB))";
    }
    // Runs q and returns the rows it wrote.
    static int64_t changes(Connection& c, Query&& q) { return changes(c, q); }
    static int64_t changes(Connection& c, Query& q) {
        q.run();
        return c.changes();
    }
    // A write that locks the rows it changes: here like every other.
    template <class F>
    static void writeLocking(Database& db, F&& fn) {
        db.write(std::forward<F>(fn));
    }
    // Messages are added one at a time already, and the sequence keeps the newest id.
    static void beginMessage(Connection&) {}
    static void messageAdded(Connection&, int64_t) {}
};

}  // namespace quillo::server::sqlite
