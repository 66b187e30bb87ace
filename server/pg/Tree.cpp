// The JSON tree: a row per node (server/TreeRows.h).
#include "server/TreeRows.h"
#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
void createTreeTables(Connection& c) {
    // Paths compare byte by byte, so the rows below a node are one range of the key.
    c.exec(R"sql(
CREATE TABLE tree_docs(doc TEXT PRIMARY KEY, bytes BIGINT NOT NULL, next_ord BIGINT NOT NULL);
CREATE TABLE tree_nodes(
  doc TEXT NOT NULL, path TEXT COLLATE "C" NOT NULL, ord BIGINT NOT NULL, leaf TEXT,
  bytes BIGINT NOT NULL, PRIMARY KEY(doc, path));
)sql");
}
}  // namespace pg

namespace {
// Expects the columns path, ord, leaf, bytes in that order. A NULL leaf leaves the row's leaf
// unset, so it is not mistaken for an empty text.
tree::Row rowFrom(pg::Query& q) {
    tree::Row r;
    r.path = q.text(0);
    r.ord = q.integer(1);
    if (!q.isNull(2)) r.leaf = q.text(2);
    r.bytes = q.integer(3);
    return r;
}

// One write's statements; the document's row is locked first, so writes to one document take
// turns while writes to others go on beside them.
class Tx : public tree::TreeTx {
  public:
    // Keeps a reference to the connection but its own copy of the name, so it must not outlive the
    // write that made it.
    Tx(pg::Connection& c, std::string_view doc) : c_(c), doc_(doc) {}

    // FOR UPDATE can lock only a row that exists. For a new document the first pass finds none and
    // inserts a placeholder, and the second locks it and returns exists false with both counters
    // 0. If another writer inserts the same document first, DO NOTHING accepts its row and the
    // second pass locks that one.
    Doc lockDoc() override {
        for (int pass = 0; pass < 2; ++pass) {
            auto q = c_.q("SELECT bytes, next_ord FROM tree_docs WHERE doc = ? FOR UPDATE");
            // A document holds at least its own row's byte; 0 is a placeholder to lock.
            if (q.bind(doc_).step()) return {q.integer(0) > 0, q.integer(0), q.integer(1)};
            if (pass == 0)
                c_.q("INSERT INTO tree_docs(doc, bytes, next_ord) VALUES(?, 0, 0) "
                     "ON CONFLICT(doc) DO NOTHING")
                    .bind(doc_)
                    .run();
        }
        // Reached when the row is gone again by the second pass, for instance because another
        // writer deleted the document in between.
        throw std::runtime_error("store: the tree document could not be locked");
    }
    // Relies on lockDoc having left a row, since UPDATE creates none. Saving a document that does
    // not exist also clears away the placeholder.
    void saveDoc(const Doc& d) override {
        if (!d.exists) {
            c_.q("DELETE FROM tree_docs WHERE doc = ?").bind(doc_).run();
            return;
        }
        c_.q("UPDATE tree_docs SET bytes = ?, next_ord = ? WHERE doc = ?")
            .bind(d.bytes)
            .bind(d.nextOrd)
            .bind(doc_)
            .run();
    }
    std::optional<tree::Row> node(const std::string& path) override {
        auto q = c_.q("SELECT path, ord, leaf, bytes FROM tree_nodes WHERE doc = ? AND path = ?");
        if (!q.bind(doc_).bind(path).step()) return std::nullopt;
        return rowFrom(q);
    }
    // The range covers only what lies below the node, so its own path is matched separately. SUM
    // over no rows is NULL, which COALESCE turns into 0.
    int64_t subtreeBytes(const std::string& path) override {
        auto q = c_.q(
            "SELECT COALESCE(SUM(bytes), 0) FROM tree_nodes WHERE doc = ? AND "
            "(path = ? OR (path >= ? AND path < ?))");
        q.bind(doc_).bind(path).bind(tree::belowLo(path)).bind(tree::belowHi(path)).step();
        return q.integer(0);
    }
    void deleteSubtree(const std::string& path) override {
        c_.q("DELETE FROM tree_nodes WHERE doc = ? AND (path = ? OR (path >= ? AND path < ?))")
            .bind(doc_)
            .bind(path)
            .bind(tree::belowLo(path))
            .bind(tree::belowHi(path))
            .run();
    }
    // Leaves out the node's own path, unlike the subtree statements, and stops at the first row
    // found.
    bool hasChildren(const std::string& path) override {
        return c_.q("SELECT 1 FROM tree_nodes WHERE doc = ? AND path >= ? AND path < ? LIMIT 1")
            .bind(doc_)
            .bind(tree::belowLo(path))
            .bind(tree::belowHi(path))
            .step();
    }
    void insert(const tree::Row& r) override {
        c_.q("INSERT INTO tree_nodes(doc, path, ord, leaf, bytes) VALUES(?,?,?,?,?)")
            .bind(doc_)
            .bind(r.path)
            .bind(r.ord)
            .bind(r.leaf)
            .bind(r.bytes)
            .run();
    }
    // The ord is not touched, so a changed node keeps its place. A path without a row is silently
    // skipped.
    void update(const tree::Row& r) override {
        c_.q("UPDATE tree_nodes SET leaf = ?, bytes = ? WHERE doc = ? AND path = ?")
            .bind(r.leaf)
            .bind(r.bytes)
            .bind(doc_)
            .bind(r.path)
            .run();
    }

  private:
    pg::Connection& c_;
    std::string doc_;
};
}  // namespace

// One statement fetches the node and all below it, so the rows come from a single state of the
// document.
std::optional<std::string> PgStore::readTree(std::string_view doc,
                                             const std::vector<std::string>& path, size_t from) {
    std::string at = tree::rowPath(path, from);
    return db_.read([&](pg::Connection& c) -> std::optional<std::string> {
        auto q =
            c.q("SELECT path, ord, leaf, bytes FROM tree_nodes WHERE doc = ? AND "
                "(path = ? OR (path >= ? AND path < ?)) ORDER BY path");
        q.bind(doc).bind(at).bind(tree::belowLo(at)).bind(tree::belowHi(at));
        std::vector<tree::Row> rows;
        while (q.step()) rows.push_back(rowFrom(q));
        // The node's own row has to lead the sorted result; without it there is no value at this
        // path.
        if (rows.empty() || rows[0].path != at) return std::nullopt;
        return tree::textOf(rows);
    });
}

// Read committed suits the row lock: a writer that waited in lockDoc then sees what the previous
// one committed. Under serializable, that wait would end in a conflict and a retry. The result is
// whatever tree::write reports on the last attempt.
std::string PgStore::writeTree(std::string_view doc, const std::vector<std::string>& path,
                               size_t from, const Json& value, size_t maxDocBytes) {
    std::string error;
    db_.write(
        [&](pg::Connection& c) {
            Tx tx(c, doc);
            error = tree::write(tx, path, from, value, maxDocBytes);
        },
        pg::Database::Isolation::readCommitted);
    return error;
}

}  // namespace quillo::server
