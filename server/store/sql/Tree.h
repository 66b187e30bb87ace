#pragma once
// The JSON tree: a row per node (server/store/TreeRows.h).
#include "server/store/TreeRows.h"
#include "server/store/TreeText.h"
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

// The rows of the node at `at` (a row path) in the document and all below it, by path.
template <class D>
std::vector<tree::Row> treeRows(typename D::Connection& c, std::string_view doc,
                                const std::string& at) {
    // Bound: the document, the node's path, the bounds of the paths below it.
    auto q = c.q(D::kTreeRowsSql);
    q.bind(doc).bind(at).bind(tree::belowLo(at)).bind(tree::belowHi(at));
    std::vector<tree::Row> rows;
    while (q.step()) rows.push_back(treeRowFrom(q));
    return rows;
}

// The JSON text of the node at `at` in the document, from its rows.
template <class D>
std::optional<std::string> treeRowsText(typename D::Connection& c, std::string_view doc,
                                        const std::string& at) {
    auto rows = treeRows<D>(c, doc, at);
    if (rows.empty() || rows[0].path != at) return std::nullopt;
    return tree::textOf(rows);
}

// The node at path[from..] taken from its document's text; nullopt when the text does not tell
// (none, or not of the form the store writes).
inline std::optional<std::optional<std::string>> nodeFromText(std::string_view text,
                                                              const std::vector<std::string>& path,
                                                              size_t from) {
    auto found = tree::findNode(text, path, from);
    if (!found) return std::nullopt;
    if (!found->present) return std::optional<std::string>();
    return std::optional<std::string>(
        std::string(text.substr(found->begin, found->end - found->begin)));
}

// The JSON text of the node at path[from..] in the document: from the text kept beside its
// rows where that is the whole document or the document is small, else from the node's rows.
template <class D>
std::optional<std::string> treeNode(typename D::Connection& c, std::string_view doc,
                                    const std::vector<std::string>& path, size_t from) {
    std::string at = tree::rowPath(path, from);
    {
        auto q = c.q("SELECT text, bytes FROM tree_docs WHERE doc = ?");
        if (!q.bind(doc).step() || q.integer(1) == 0) return std::nullopt;
        if (!q.isNull(0) && (at.empty() || q.integer(1) <= tree::kNodeFromTextBytes)) {
            if (at.empty()) return q.text(0);
            if (auto node = nodeFromText(q.text(0), path, from)) return *node;
        }
    }
    return treeRowsText<D>(c, doc, at);
}

// Gives every document without its text the text of its rows.
template <class D>
void fillTreeTexts(typename D::Connection& c) {
    std::vector<std::string> docs;
    {
        auto q = c.q("SELECT doc FROM tree_docs WHERE text IS NULL AND bytes > 0");
        while (q.step()) docs.push_back(q.text(0));
    }
    for (auto& doc : docs) {
        auto text = treeRowsText<D>(c, doc, "");
        if (text) c.q("UPDATE tree_docs SET text = ? WHERE doc = ?").bind(*text).bind(doc).run();
    }
}

// Counts every document's nodes.
template <class D>
void countTreeNodes(typename D::Connection& c) {
    c.exec(
        "UPDATE tree_docs SET nodes = (SELECT COUNT(*) FROM tree_nodes n WHERE n.doc = "
        "tree_docs.doc)");
}

// Keeps who wrote the document last, when the write names someone.
template <class C>
void keepTreeWriter(C& c, std::string_view doc, std::string_view writer) {
    if (writer.empty()) return;
    c.q("INSERT INTO tree_writers(doc, uid) VALUES(?,?) ON CONFLICT(doc) DO UPDATE SET "
        "uid = excluded.uid")
        .bind(doc)
        .bind(writer)
        .run();
}

// One write's statements for one document; how it is locked, and the statements whose best
// form depends on the planner, are the dialect's.
template <class D>
class TreeTx : public tree::TreeTx {
  public:
    TreeTx(typename D::Connection& c, std::string_view doc) : c_(c), doc_(doc) {}

    Doc lockDoc() override { return D::lockTreeDoc(c_, doc_); }
    std::optional<std::string> text() override {
        auto q = c_.q("SELECT text FROM tree_docs WHERE doc = ?");
        if (!q.bind(doc_).step() || q.isNull(0)) return std::nullopt;
        return q.text(0);
    }
    void saveDoc(const Doc& d) override {
        if (!d.exists) {
            c_.q("DELETE FROM tree_docs WHERE doc = ?").bind(doc_).run();
            return;
        }
        c_.q("INSERT INTO tree_docs(doc, bytes, next_ord, nodes, text) VALUES(?,?,?,?,?) "
             "ON CONFLICT(doc) DO UPDATE SET bytes = excluded.bytes, next_ord = "
             "excluded.next_ord, nodes = excluded.nodes, text = excluded.text")
            .bind(doc_)
            .bind(d.bytes)
            .bind(d.nextOrd)
            .bind(d.nodes)
            .bind(d.text)
            .run();
    }
    std::optional<tree::Row> node(const std::string& path) override {
        auto q = c_.q("SELECT path, ord, leaf, bytes FROM tree_nodes WHERE doc = ? AND path = ?");
        if (!q.bind(doc_).bind(path).step()) return std::nullopt;
        return treeRowFrom(q);
    }
    Size subtreeSize(const std::string& path) override {
        auto q = c_.q(
            "SELECT COALESCE(SUM(bytes), 0), COUNT(*) FROM tree_nodes WHERE doc = ? AND "
            "(path = ? OR (path >= ? AND path < ?))");
        q.bind(doc_).bind(path).bind(tree::belowLo(path)).bind(tree::belowHi(path)).step();
        return {q.integer(0), q.integer(1)};
    }
    std::vector<tree::Row> rows(const std::string& path) override {
        return treeRows<D>(c_, doc_, path);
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
        c_.q("UPDATE tree_nodes SET ord = ?, leaf = ?, bytes = ? WHERE doc = ? AND path = ?")
            .bind(r.ord)
            .bind(r.leaf)
            .bind(r.bytes)
            .bind(doc_)
            .bind(r.path)
            .run();
    }

  private:
    typename D::Connection& c_;
    std::string doc_;
};
}  // namespace sql

template <class D>
std::optional<std::string> SqlStore<D>::readTree(std::string_view doc,
                                                 const std::vector<std::string>& path,
                                                 size_t from) {
    return db_.read([&](Connection& c) { return sql::treeNode<D>(c, doc, path, from); });
}

template <class D>
Store::SessionAndNode SqlStore<D>::readTreeAs(std::string_view sid, std::string_view uid,
                                              std::string_view doc,
                                              const std::vector<std::string>& path, size_t from) {
    return db_.read([&](Connection& c) {
        // The commonest reads, a whole record or a node of a small one: the session and the
        // document's text in one statement (one snapshot, one round trip), the text only for
        // the session's owner.
        static const std::string sql =
            std::string("SELECT ") + sql::kSessionCols +
            ", d.doc, d.bytes, d.text FROM sessions LEFT JOIN tree_docs d ON d.doc = ? AND "
            "revoked = 0 AND uid = ? WHERE sid = ?";
        bool whole = from >= path.size();
        {
            auto q = c.q(sql.c_str());
            SessionAndNode out;
            if (!q.bind(doc).bind(uid).bind(sid).step()) return out;
            out.session = sql::sessionFrom(q);
            if (!live(out.session, uid) || q.isNull(9) || q.integer(10) == 0) return out;
            // A large document's text is not touched for a node inside it (nor read from disk).
            if ((whole || q.integer(10) <= tree::kNodeFromTextBytes) && !q.isNull(11)) {
                if (whole) {
                    out.node = q.text(11);
                    return out;
                }
                if (auto node = sql::nodeFromText(q.text(11), path, from)) {
                    out.node = std::move(*node);
                    return out;
                }
            }
        }
        return D::readTogether(c, [&] {
            SessionAndNode out;
            out.session = sql::sessionBySid(c, sid);
            if (live(out.session, uid))
                out.node = sql::treeRowsText<D>(c, doc, tree::rowPath(path, from));
            return out;
        });
    });
}

template <class D>
std::string SqlStore<D>::writeTree(std::string_view doc, const std::vector<std::string>& path,
                                   size_t from, const Json& value, const tree::Limits& limits,
                                   std::string_view writer) {
    std::string error;
    db_.write(
        [&](Connection& c) {
            sql::TreeTx<D> tx(c, doc);
            error = tree::write(tx, path, from, value, limits);
            if (error.empty()) sql::keepTreeWriter(c, doc, writer);
        },
        Database::Isolation::readCommitted);
    return error;
}

template <class D>
std::string SqlStore<D>::treeWriter(std::string_view doc) {
    return db_.read([&](Connection& c) {
        auto q = c.q("SELECT uid FROM tree_writers WHERE doc = ?");
        return q.bind(doc).step() ? q.text(0) : std::string();
    });
}

}  // namespace quillo::server
