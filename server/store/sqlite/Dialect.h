#pragma once
// What the statements written once for both databases (server/store/sql/) need to know of SQLite:
// its plumbing, the few pieces of SQL it spells its own way, and what its one writer makes
// unnecessary.
#include <cstdint>
#include <string>
#include <utility>

#include "server/store/TreeRows.h"
#include "server/store/sqlite/Database.h"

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

    // The schema's steps (server/store/sql/Migrate.h) run on the one writer, one store at a time.
    static constexpr const char* kStoreKind = "file";
    static constexpr const char* kSchemaVersionTable =
        "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER PRIMARY KEY, "
        "what TEXT NOT NULL, applied_at INTEGER NOT NULL)";
    static void lockSchema(Connection&) {}

    // The bytes of a text column.
    static std::string octets(const char* column) {
        return std::string("length(CAST(") + column + " AS BLOB))";
    }
    // Messages are added one at a time already, and the sequence keeps the newest id.
    static void beginMessage(Connection&) {}
    static void messageAdded(Connection&, int64_t) {}

    // Statements read one after another on one connection: in one transaction they take the
    // file's locks once instead of once each.
    template <class F>
    static auto readTogether(Connection& c, F&& fn) {
        return c.snapshot(std::forward<F>(fn));
    }

    // The tree's document row, as it is: the one writer needs no lock.
    static tree::TreeTx::Doc lockTreeDoc(Connection& c, const std::string& doc) {
        auto q = c.q("SELECT bytes, next_ord, nodes FROM tree_docs WHERE doc = ?");
        if (!q.bind(doc).step()) return {};
        return {true, q.integer(0), q.integer(1), q.integer(2), std::nullopt};
    }
    // A node's row and those below it, its own first. Two ranges of the key, so that each is
    // searched by the index (SQLite's planner would scan the document for the OR of them).
    static constexpr const char* kTreeRowsSql =
        "SELECT path, ord, leaf, bytes FROM tree_nodes WHERE doc = ?1 AND path = ?2 "
        "UNION ALL SELECT path, ord, leaf, bytes FROM tree_nodes "
        "WHERE doc = ?1 AND path >= ?3 AND path < ?4 ORDER BY 1";
    static void deleteTreeRows(Connection& c, const std::string& doc, const std::string& path) {
        c.q("DELETE FROM tree_nodes WHERE doc = ? AND path >= ? AND path < ?")
            .bind(doc)
            .bind(tree::belowLo(path))
            .bind(tree::belowHi(path))
            .run();
        c.q("DELETE FROM tree_nodes WHERE doc = ? AND path = ?").bind(doc).bind(path).run();
    }
};

}  // namespace quillo::server::sqlite
