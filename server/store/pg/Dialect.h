#pragma once
// What the statements written once for both databases (server/store/sql/) need to know of
// PostgreSQL: its plumbing, the few pieces of SQL it spells its own way, and the locks that let
// many instances write at once.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "server/store/TreeRows.h"
#include "server/store/pg/Database.h"

namespace quillo::server::pg {

struct Dialect {
    using Database = pg::Database;
    using Connection = pg::Connection;
    using Query = pg::Query;

    // Byte by byte, as SQLite compares, whatever the database's locale.
    static constexpr const char* kByteOrder = " COLLATE \"C\"";
    static constexpr const char* kGreatest = "GREATEST";
    // The order achievements were added in.
    static constexpr const char* kAchievementOrder = "a.seq";
    // Instances write beside each other: a write that counts locks its rows.
    static constexpr bool kRowLocks = true;
    static constexpr const char* kForUpdate = " FOR UPDATE";
    static constexpr const char* kForUpdateSkipLocked = " FOR UPDATE SKIP LOCKED";
    // The newest committed id, kept beside the rows: the sequence runs ahead of what is
    // committed, and the rows may have been purged.
    static constexpr const char* kLastMessageIdSql =
        "SELECT value FROM meta WHERE key = 'push_last_id'";

    // The schema's steps (server/store/sql/Migrate.h).
    static constexpr const char* kStoreKind = "database";
    static constexpr const char* kSchemaVersionTable =
        "CREATE TABLE IF NOT EXISTS schema_version(version BIGINT PRIMARY KEY, "
        "what TEXT NOT NULL, applied_at BIGINT NOT NULL)";
    // Instances starting at once take turns; each schema of a database has its own turn.
    static void lockSchema(Connection& c) {
        c.q("SELECT pg_advisory_xact_lock(7166, hashtext(current_schema()))").run();
    }

    // The bytes of a text column.
    static std::string octets(const char* column) {
        return std::string("octet_length(") + column + ")";
    }
    // Messages are stored one after another across every instance, so their ids become
    // visible in order: a reader past id N never misses a smaller one committed later.
    static void beginMessage(Connection& c) { c.q("SELECT pg_advisory_xact_lock(7166, 2)").run(); }
    static void messageAdded(Connection& c, int64_t id) {
        c.q("INSERT INTO meta(key, value) VALUES('push_last_id', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
            .bind(id)
            .run();
    }

    // Statements read one after another on one connection, each on its own: a
    // transaction around them would cost two more round trips to the server.
    template <class F>
    static auto readTogether(Connection&, F&& fn) {
        return fn();
    }

    // The tree's document row, locked first, so writes to one document take turns while
    // writes to others go on beside them.
    static tree::TreeTx::Doc lockTreeDoc(Connection& c, const std::string& doc) {
        for (int pass = 0; pass < 2; ++pass) {
            auto q = c.q("SELECT bytes, next_ord, nodes FROM tree_docs WHERE doc = ? FOR UPDATE");
            // A document holds at least its own row's byte; 0 is a placeholder to lock.
            if (q.bind(doc).step())
                return {q.integer(0) > 0, q.integer(0), q.integer(1), q.integer(2), std::nullopt};
            if (pass == 0)
                c.q("INSERT INTO tree_docs(doc, bytes, next_ord, nodes) VALUES(?, 0, 0, 0) "
                    "ON CONFLICT(doc) DO NOTHING")
                    .bind(doc)
                    .run();
        }
        throw std::runtime_error("store: the tree document could not be locked");
    }
    // A node's row and those below it, its own first.
    static constexpr const char* kTreeRowsSql =
        "SELECT path, ord, leaf, bytes FROM tree_nodes WHERE doc = ? AND "
        "(path = ? OR (path >= ? AND path < ?)) ORDER BY path";
    static void deleteTreeRows(Connection& c, const std::string& doc, const std::string& path) {
        c.q("DELETE FROM tree_nodes WHERE doc = ? AND (path = ? OR (path >= ? AND path < ?))")
            .bind(doc)
            .bind(path)
            .bind(tree::belowLo(path))
            .bind(tree::belowHi(path))
            .run();
    }
};

}  // namespace quillo::server::pg
