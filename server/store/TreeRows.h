#pragma once
// The JSON tree kept as a row per node, so that reading or setting a leaf costs what the leaf and
// its path hold, not the whole document. Shared by every store: the stores only run the few
// statements of TreeTx.
//
// A document ("OyunVerileri/<uid>") has a row per node under its path inside the document ("" for
// the document itself, "/a/b" below it). An object's row holds no text; any other value (a
// number, a text, an array) is one leaf row holding its JSON text. Members keep their order by an
// ordinal the document hands out, and each row holds its share of the document's JSON size, so
// the size of the whole is known without reading it. The document's row keeps the whole text
// too, written in the same transaction as the rows: reading a whole record, the commonest read,
// takes that one row. A write of the whole sets it; a write inside the document makes it again
// from the rows up to kTextRemadeBytes (a player's record is a few hundred bytes) and drops it
// above, where a read of the whole takes the rows until the whole is written again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/JsonTree.h"

namespace quillo::server::tree {

// The largest document whose text a write inside it makes again (see above).
constexpr int64_t kTextRemadeBytes = 2048;

struct Row {
    std::string path;
    int64_t ord = 0;
    std::optional<std::string> leaf;  // nullopt: an object
    int64_t bytes = 0;                // what the row adds to the document's JSON text
};

// "/a/b" of path[from..].
std::string rowPath(const std::vector<std::string>& path, size_t from);
// The bounds of the rows strictly below `path`: lo <= p < hi.
inline std::string belowLo(const std::string& path) {
    return path + "/";
}
inline std::string belowHi(const std::string& path) {
    return path + "0";  // '0' follows '/'
}
int64_t rowBytes(std::string_view path, const std::optional<std::string>& leaf);

// The rows of `value` placed at `path`: the first gets `ord`, its members ords from `next` on.
void rowsOf(const Json& value, const std::string& path, int64_t ord, int64_t& next,
            std::vector<Row>& out);
// The JSON text of the node whose rows these are, sorted by path (the node's own row first).
std::string textOf(const std::vector<Row>& rows);

// What a store does for one write, inside one transaction.
class TreeTx {
  public:
    struct Doc {
        bool exists = false;
        int64_t bytes = 0;
        int64_t nextOrd = 0;
        // The whole document's JSON text, kept beside its rows so that reading the whole (the
        // commonest read) takes one row; written in the same transaction as the rows.
        std::optional<std::string> text;
    };
    virtual ~TreeTx() = default;
    // Locks the document against other writers until the transaction ends (a store may leave a
    // placeholder row for that, which saveDoc of a document that does not exist removes).
    virtual Doc lockDoc() = 0;
    virtual void saveDoc(const Doc& doc) = 0;  // exists false: removes it
    virtual std::optional<Row> node(const std::string& path) = 0;
    virtual int64_t subtreeBytes(const std::string& path) = 0;  // the node and all below it
    virtual void deleteSubtree(const std::string& path) = 0;
    virtual bool hasChildren(const std::string& path) = 0;
    virtual void insert(const Row& row) = 0;
    virtual void update(const Row& row) = 0;  // leaf and bytes of the row at row.path
    // The document's text as its rows (those written in this transaction too) give it.
    virtual std::string rowsText() = 0;
};

// Replaces the node at path[from..] with value as replaceAt does, unless the document would
// then be larger than maxDocBytes; returns the refusal, empty when written.
std::string write(TreeTx& tx, const std::vector<std::string>& path, size_t from, Json value,
                  size_t maxDocBytes);

}  // namespace quillo::server::tree
