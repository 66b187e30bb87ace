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
// takes that one row. A write of the whole sets it and changes only the rows that differ; a
// write inside the document splices the text (server/TreeText.h), so that neither a read of the
// whole nor the write costs a pass over every row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/JsonTree.h"

namespace quillo::server::tree {

// What one document may hold: its JSON text's bytes and its nodes (each member, each value).
// A document's size bounds what a write or a read of it costs.
struct Limits {
    Limits(size_t maxBytes, size_t maxNodes = kMaxNodes) : bytes(maxBytes), nodes(maxNodes) {}
    static constexpr size_t kMaxNodes = 4096;
    size_t bytes;
    size_t nodes;
};

// Documents up to this size answer a read of a node inside them from their text; a larger one
// reads the node's rows rather than passing over its whole text.
constexpr int64_t kNodeFromTextBytes = 16 * 1024;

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
        int64_t nodes = 0;
        // The whole document's JSON text, kept beside its rows so that reading the whole (the
        // commonest read) takes one row; written in the same transaction as the rows.
        std::optional<std::string> text;
    };
    struct Size {
        int64_t bytes = 0, nodes = 0;
    };
    virtual ~TreeTx() = default;
    // Locks the document against other writers until the transaction ends (a store may leave a
    // placeholder row for that, which saveDoc of a document that does not exist removes). The
    // text is read by text().
    virtual Doc lockDoc() = 0;
    virtual std::optional<std::string> text() = 0;
    virtual void saveDoc(const Doc& doc) = 0;  // exists false: removes it
    virtual std::optional<Row> node(const std::string& path) = 0;
    virtual Size subtreeSize(const std::string& path) = 0;  // the node and all below it
    // The node's row and all below it, by path.
    virtual std::vector<Row> rows(const std::string& path) = 0;
    virtual void deleteSubtree(const std::string& path) = 0;
    virtual bool hasChildren(const std::string& path) = 0;
    virtual void insert(const Row& row) = 0;
    virtual void update(const Row& row) = 0;  // ord, leaf and bytes of the row at row.path
};

// Replaces the node at path[from..] with value as replaceAt does, unless the document would
// then hold more than the limits; returns the refusal, empty when written.
std::string write(TreeTx& tx, const std::vector<std::string>& path, size_t from, Json value,
                  const Limits& limits);

}  // namespace quillo::server::tree
