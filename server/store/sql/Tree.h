#pragma once
// The JSON tree: a row per node (server/store/TreeRows.h).
#include "server/store/TreeRows.h"
#include "server/store/sql/Accounts.h"
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace sql {
template <class Q>
tree::Row treeRowFrom(Q& q) {
    tree::Row r;
    r.path = q.text(0);
    r.ord = q.integer(1);
    if (!q.isNull(2)) r.leaf = q.text(2);
    r.bytes = q.integer(3);
    return r;
}

// The JSON text of the node at `at` (a row path) in the document, from its rows.
template <class D>
std::optional<std::string> treeRowsText(typename D::Connection& c, std::string_view doc,
                                        const std::string& at) {
    // Bound: the document, the node's path, the bounds of the paths below it.
    auto q = c.q(D::kTreeRowsSql);
    q.bind(doc).bind(at).bind(tree::belowLo(at)).bind(tree::belowHi(at));
    std::vector<tree::Row> rows;
    while (q.step()) rows.push_back(treeRowFrom(q));
    if (rows.empty() || rows[0].path != at) return std::nullopt;
    return tree::textOf(rows);
}

// The JSON text of the node at `at` in the document: the whole one from the text kept beside
// its rows, where there is one.
template <class D>
std::optional<std::string> treeNode(typename D::Connection& c, std::string_view doc,
                                    const std::string& at) {
    if (at.empty()) {
        auto q = c.q("SELECT text FROM tree_docs WHERE doc = ?");
        if (q.bind(doc).step() && !q.isNull(0)) return q.text(0);
    }
    return treeRowsText<D>(c, doc, at);
}

// Gives every document without its text the text of its rows.
template <class D>
void fillTreeTexts(typename D::Connection& c) {
    std::vector<std::string> docs;
    {
        auto q = c.q("SELECT doc FROM tree_docs WHERE text IS NULL");
        while (q.step()) docs.push_back(q.text(0));
    }
    for (auto& doc : docs) {
        auto text = treeRowsText<D>(c, doc, "");
        if (text) c.q("UPDATE tree_docs SET text = ? WHERE doc = ?").bind(*text).bind(doc).run();
    }
}

// One write's statements for one document; how it is locked, and the statements whose best
// form depends on the planner, are the dialect's.
template <class D>
class TreeTx : public tree::TreeTx {
  public:
    TreeTx(typename D::Connection& c, std::string_view doc) : c_(c), doc_(doc) {}

    Doc lockDoc() override { return D::lockTreeDoc(c_, doc_); }
    void saveDoc(const Doc& d) override {
        if (!d.exists) {
            c_.q("DELETE FROM tree_docs WHERE doc = ?").bind(doc_).run();
            return;
        }
        c_.q("INSERT INTO tree_docs(doc, bytes, next_ord, text) VALUES(?,?,?,?) ON CONFLICT(doc) "
             "DO UPDATE SET bytes = excluded.bytes, next_ord = excluded.next_ord, "
             "text = excluded.text")
            .bind(doc_)
            .bind(d.bytes)
            .bind(d.nextOrd)
            .bind(d.text)
            .run();
    }
    std::optional<tree::Row> node(const std::string& path) override {
        auto q = c_.q("SELECT path, ord, leaf, bytes FROM tree_nodes WHERE doc = ? AND path = ?");
        if (!q.bind(doc_).bind(path).step()) return std::nullopt;
        return treeRowFrom(q);
    }
    int64_t subtreeBytes(const std::string& path) override {
        auto q = c_.q(
            "SELECT COALESCE(SUM(bytes), 0) FROM tree_nodes WHERE doc = ? AND "
            "(path = ? OR (path >= ? AND path < ?))");
        q.bind(doc_).bind(path).bind(tree::belowLo(path)).bind(tree::belowHi(path)).step();
        return q.integer(0);
    }
    void deleteSubtree(const std::string& path) override { D::deleteTreeRows(c_, doc_, path); }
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
    void update(const tree::Row& r) override {
        c_.q("UPDATE tree_nodes SET leaf = ?, bytes = ? WHERE doc = ? AND path = ?")
            .bind(r.leaf)
            .bind(r.bytes)
            .bind(doc_)
            .bind(r.path)
            .run();
    }
    std::string rowsText() override { return treeRowsText<D>(c_, doc_, "").value_or("null"); }

  private:
    typename D::Connection& c_;
    std::string doc_;
};
}  // namespace sql

template <class D>
std::optional<std::string> SqlStore<D>::readTree(std::string_view doc,
                                                 const std::vector<std::string>& path,
                                                 size_t from) {
    std::string at = tree::rowPath(path, from);
    return db_.read([&](Connection& c) { return sql::treeNode<D>(c, doc, at); });
}

template <class D>
Store::SessionAndNode SqlStore<D>::readTreeAs(std::string_view sid, std::string_view uid,
                                              std::string_view doc,
                                              const std::vector<std::string>& path, size_t from) {
    std::string at = tree::rowPath(path, from);
    return db_.read([&](Connection& c) {
        if (at.empty()) {
            // The commonest read, the whole record: the session and the document's text in one
            // statement (one snapshot, one round trip), the text only for the session's owner.
            static const std::string sql =
                std::string("SELECT ") + sql::kSessionCols +
                ", d.doc, d.text FROM sessions LEFT JOIN tree_docs d ON d.doc = ? AND "
                "revoked = 0 AND uid = ? WHERE sid = ?";
            auto q = c.q(sql.c_str());
            SessionAndNode out;
            if (!q.bind(doc).bind(uid).bind(sid).step()) return out;
            out.session = sql::sessionFrom(q);
            if (!live(out.session, uid) || q.isNull(9)) return out;
            if (!q.isNull(10)) {
                out.node = q.text(10);
                return out;
            }
        }
        return D::readTogether(c, [&] {
            SessionAndNode out;
            out.session = sql::sessionBySid(c, sid);
            if (live(out.session, uid)) out.node = sql::treeNode<D>(c, doc, at);
            return out;
        });
    });
}

template <class D>
std::string SqlStore<D>::writeTree(std::string_view doc, const std::vector<std::string>& path,
                                   size_t from, const Json& value, size_t maxDocBytes) {
    std::string error;
    db_.write(
        [&](Connection& c) {
            sql::TreeTx<D> tx(c, doc);
            error = tree::write(tx, path, from, value, maxDocBytes);
        },
        Database::Isolation::readCommitted);
    return error;
}

}  // namespace quillo::server
