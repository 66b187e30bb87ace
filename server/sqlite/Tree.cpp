// The JSON tree: a row per node (server/TreeRows.h).
#include "server/TreeRows.h"
#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
// The layout with one JSON text per key. migrateTreeToRows reads this table and then drops it, so
// this has to run first.
void createTreeTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS nodes(key TEXT PRIMARY KEY, json TEXT NOT NULL);
)sql");
}

// Works once per database: its CREATE statements have no IF NOT EXISTS and nodes is gone
// afterwards, so a second run fails.
void migrateTreeToRows(Connection& c) {
    c.exec(R"sql(
CREATE TABLE tree_docs(doc TEXT PRIMARY KEY, bytes INTEGER NOT NULL, next_ord INTEGER NOT NULL)
  WITHOUT ROWID;
CREATE TABLE tree_nodes(
  doc TEXT NOT NULL, path TEXT NOT NULL, ord INTEGER NOT NULL, leaf TEXT, bytes INTEGER NOT NULL,
  PRIMARY KEY(doc, path)) WITHOUT ROWID;
)sql");
    // Documents of older files, one text each, become rows.
    std::vector<std::pair<std::string, std::string>> docs;
    {
        // Read to its end in a block of its own, before the DROP TABLE below: SQLite refuses to
        // drop a table while a SELECT on the connection is still under way.
        auto q = c.q("SELECT key, json FROM nodes");
        while (q.step()) docs.emplace_back(q.text(0), q.text(1));
    }
    for (auto& [key, text] : docs) {
        // Taken as it was written, so that it reads back the same.
        Json doc = Json::parse(text, nullptr, false);
        std::vector<tree::Row> rows;
        // Numbers the rows of one document from 0. A 4-byte text that is not JSON gives a single
        // root row with ord 0, and tree_docs then gets bytes 4 and next_ord 1.
        int64_t next = 0;
        if (doc.is_discarded())  // not JSON: kept as one text all the same
            rows.push_back({"", next++, text, int64_t(text.size())});
        else
            tree::rowsOf(doc, "", next++, next, rows);
        int64_t bytes = 0;
        for (auto& r : rows) {
            c.q("INSERT INTO tree_nodes(doc, path, ord, leaf, bytes) VALUES(?,?,?,?,?)")
                .bind(key)
                .bind(r.path)
                .bind(r.ord)
                .bind(r.leaf)
                .bind(r.bytes)
                .run();
            bytes += r.bytes;
        }
        c.q("INSERT INTO tree_docs(doc, bytes, next_ord) VALUES(?,?,?)")
            .bind(key)
            .bind(bytes)
            .bind(next)
            .run();
    }
    c.exec("DROP TABLE nodes");
}
}  // namespace sqlite

namespace {
// Reads columns by position, so a SELECT whose rows come here must list path, ord, leaf and bytes
// in that order.
tree::Row rowFrom(sqlite::Query& q) {
    tree::Row r;
    r.path = q.text(0);
    r.ord = q.integer(1);
    if (!q.isNull(2)) r.leaf = q.text(2);
    r.bytes = q.integer(3);
    return r;
}

// The writer's statements for one document (the single writer needs no row locks).
class Tx : public tree::TreeTx {
  public:
    Tx(sqlite::Connection& c, std::string_view doc) : c_(c), doc_(doc) {}

    // Takes no lock, it only reads the counters; a document without a tree_docs row gives a
    // default Doc.
    Doc lockDoc() override {
        auto q = c_.q("SELECT bytes, next_ord FROM tree_docs WHERE doc = ?");
        if (!q.bind(doc_).step()) return {};
        return {true, q.integer(0), q.integer(1)};
    }
    void saveDoc(const Doc& d) override {
        // Only the counters' row goes here; the document's rows in tree_nodes are removed by
        // deleteSubtree.
        if (!d.exists) {
            c_.q("DELETE FROM tree_docs WHERE doc = ?").bind(doc_).run();
            return;
        }
        // The first save inserts, later ones overwrite. Both values are totals, not increments: a
        // stored 120 bytes saved with d.bytes 150 becomes 150.
        c_.q("INSERT INTO tree_docs(doc, bytes, next_ord) VALUES(?,?,?) ON CONFLICT(doc) "
             "DO UPDATE SET bytes = excluded.bytes, next_ord = excluded.next_ord")
            .bind(doc_)
            .bind(d.bytes)
            .bind(d.nextOrd)
            .run();
    }
    std::optional<tree::Row> node(const std::string& path) override {
        auto q = c_.q("SELECT path, ord, leaf, bytes FROM tree_nodes WHERE doc = ? AND path = ?");
        if (!q.bind(doc_).bind(path).step()) return std::nullopt;
        return rowFrom(q);
    }
    // Adds the node's own row to those below it: 5 bytes of its own and rows of 7 and 9 below give
    // 21. The aggregate yields a row even when nothing matches, and COALESCE turns its NULL into
    // 0, so the result of step() needs no check.
    int64_t subtreeBytes(const std::string& path) override {
        auto q = c_.q(
            "SELECT COALESCE(SUM(bytes), 0) FROM tree_nodes WHERE doc = ? AND "
            "(path = ? OR (path >= ? AND path < ?))");
        q.bind(doc_).bind(path).bind(tree::belowLo(path)).bind(tree::belowHi(path)).step();
        return q.integer(0);
    }
    // The range covers only what lies below the node, so its own row takes a second statement. The
    // totals in tree_docs stay as they were until saveDoc is called.
    void deleteSubtree(const std::string& path) override {
        c_.q("DELETE FROM tree_nodes WHERE doc = ? AND path >= ? AND path < ?")
            .bind(doc_)
            .bind(tree::belowLo(path))
            .bind(tree::belowHi(path))
            .run();
        c_.q("DELETE FROM tree_nodes WHERE doc = ? AND path = ?").bind(doc_).bind(path).run();
    }
    // A row at any depth below counts, not just a direct child, and LIMIT 1 ends the search at the
    // first one.
    bool hasChildren(const std::string& path) override {
        return c_.q("SELECT 1 FROM tree_nodes WHERE doc = ? AND path >= ? AND path < ? LIMIT 1")
            .bind(doc_)
            .bind(tree::belowLo(path))
            .bind(tree::belowHi(path))
            .step();
    }
    // A plain INSERT: (doc, path) is the primary key, so a row already at that path makes it fail
    // instead of being replaced.
    void insert(const tree::Row& r) override {
        c_.q("INSERT INTO tree_nodes(doc, path, ord, leaf, bytes) VALUES(?,?,?,?,?)")
            .bind(doc_)
            .bind(r.path)
            .bind(r.ord)
            .bind(r.leaf)
            .bind(r.bytes)
            .run();
    }
    // Leaves ord alone, so a changed node keeps its place in the order. When the path has no row,
    // nothing changes and no error is raised.
    void update(const tree::Row& r) override {
        c_.q("UPDATE tree_nodes SET leaf = ?, bytes = ? WHERE doc = ? AND path = ?")
            .bind(r.leaf)
            .bind(r.bytes)
            .bind(doc_)
            .bind(r.path)
            .run();
    }

  private:
    // Borrowed, so the connection must outlive the Tx; the callbacks below build one on their
    // stack for a single write.
    sqlite::Connection& c_;
    std::string doc_;
};
}  // namespace

std::optional<std::string> SqliteStore::readTree(std::string_view doc,
                                                 const std::vector<std::string>& path,
                                                 size_t from) {
    std::string at = tree::rowPath(path, from);
    return db_.read([&](sqlite::Connection& c) -> std::optional<std::string> {
        // The node's own row sorts before those below it.
        auto q =
            c.q("SELECT path, ord, leaf, bytes FROM tree_nodes WHERE doc = ? AND path = ? "
                "UNION ALL SELECT path, ord, leaf, bytes FROM tree_nodes "
                "WHERE doc = ? AND path >= ? AND path < ? ORDER BY 1");
        // Both halves of the UNION have placeholders of their own, hence doc and at are bound
        // twice.
        q.bind(doc).bind(at).bind(doc).bind(tree::belowLo(at)).bind(tree::belowHi(at));
        std::vector<tree::Row> rows;
        while (q.step()) rows.push_back(rowFrom(q));
        // Rows below without the node's own row in front also count as absent, since textOf is to
        // start from the node itself.
        if (rows.empty() || rows[0].path != at) return std::nullopt;
        return tree::textOf(rows);
    });
}

std::string SqliteStore::writeTree(std::string_view doc, const std::vector<std::string>& path,
                                   size_t from, const Json& value, size_t maxDocBytes) {
    // Filled inside the callback and returned after it: a refusal travels as text, so the callback
    // ends normally, while a failure travels as an exception.
    std::string error;
    db_.write([&](sqlite::Connection& c) {
        Tx tx(c, doc);
        error = tree::write(tx, path, from, value, maxDocBytes);
    });
    return error;
}

void SqliteStore::writeTreeThen(std::string doc, std::vector<std::string> path, size_t from,
                                Json value, size_t maxDocBytes, TreeDone done) {
    // Both run on the writer thread, one after the other.
    auto refusal = std::make_shared<std::string>();
    // The first callback owns its arguments, as the caller's may be gone when it runs. The refusal
    // is shared because one callback writes it and the other reads it.
    db_.writeThen(
        [doc = std::move(doc), path = std::move(path), from, value = std::move(value), maxDocBytes,
         refusal](sqlite::Connection& c) {
            Tx tx(c, doc);
            *refusal = tree::write(tx, path, from, value, maxDocBytes);
        },
        [refusal, done = std::move(done)](std::exception_ptr failure) {
            // A failed write reports an empty refusal beside its exception, so done never gets
            // both.
            done(failure ? std::string() : std::move(*refusal), failure);
        });
}

}  // namespace quillo::server
