#include "server/store/TreeRows.h"

#include <algorithm>
#include <unordered_map>

#include "server/store/TreeText.h"

namespace quillo::server::tree {

namespace {
std::string_view lastSegment(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parentOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string tooLarge(const TreeTx::Doc& doc, int64_t bytes, int64_t nodes, const Limits& limits) {
    if (size_t(bytes) > limits.bytes)
        return "the node would be larger than " + std::to_string(limits.bytes) + " bytes";
    // A document already over a lowered bound may still shrink.
    if (size_t(nodes) > limits.nodes && nodes > doc.nodes)
        return "the record would hold more than " + std::to_string(limits.nodes) +
               " members and values";
    return {};
}

// After a write inside the document: its text with the part that changed spliced in, checked
// against the size its rows give; made again from the rows where that does not hold, or where
// there was no text to splice (`before` empty: no document yet).
std::string textAfterInnerWrite(TreeTx& tx, const std::optional<std::string>& before,
                                const std::vector<std::string>& path, size_t from,
                                const std::optional<std::string>& valueText, int64_t bytes) {
    if (before) {
        auto spliced = spliceText(*before, path, from, valueText);
        if (spliced && int64_t(spliced->size()) == bytes) return std::move(*spliced);
    }
    return textOf(tx.rows(""));
}

// The whole document replaced: only the rows that differ are written, so that writing a record
// again with one value changed costs about that value. Ordinals start again from 0, so a record
// of the same members in the same order keeps every row.
std::string replaceDocument(TreeTx& tx, TreeTx::Doc doc, const Json& value, const Limits& limits) {
    std::vector<Row> rows;
    int64_t next = 0;
    rowsOf(value, "", next++, next, rows);
    int64_t bytes = 0;
    for (auto& r : rows) bytes += r.bytes;
    if (auto refusal = tooLarge(doc, bytes, int64_t(rows.size()), limits); !refusal.empty()) {
        if (!doc.exists) tx.saveDoc(doc);
        return refusal;
    }
    std::vector<Row> old = doc.exists ? tx.rows("") : std::vector<Row>();
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.path < b.path; });
    size_t i = 0, j = 0;
    while (i < old.size() || j < rows.size()) {
        if (j == rows.size() || (i < old.size() && old[i].path < rows[j].path)) {
            // Gone, with all below it (none of which can remain: a row's parents all remain).
            std::string gone = old[i].path;
            tx.deleteSubtree(gone);
            std::string below = belowLo(gone);
            for (++i; i < old.size() && old[i].path.compare(0, below.size(), below) == 0;) ++i;
        } else if (i == old.size() || rows[j].path < old[i].path) {
            tx.insert(rows[j++]);
        } else {
            const Row &was = old[i++], &now = rows[j++];
            if (was.ord != now.ord || was.leaf != now.leaf || was.bytes != now.bytes)
                tx.update(now);
        }
    }
    doc.exists = true;
    doc.bytes = bytes;
    doc.nodes = int64_t(rows.size());
    doc.nextOrd = next;
    // Members in their order and quoted as the rows quote them.
    doc.text = jsonText(value);
    tx.saveDoc(doc);
    return {};
}
}  // namespace

std::string rowPath(const std::vector<std::string>& path, size_t from) {
    std::string p;
    for (size_t i = from; i < path.size(); ++i) p += "/" + path[i];
    return p;
}

int64_t rowBytes(std::string_view path, const std::optional<std::string>& leaf) {
    // An object's row is its '{'; each member adds its quoted name, ':' and ',' or '}'.
    int64_t own = leaf ? int64_t(leaf->size()) : 1;
    if (path.empty()) return own;
    return int64_t(quotedKey(lastSegment(path)).size()) + 2 + own;
}

void rowsOf(const Json& value, const std::string& path, int64_t ord, int64_t& next,
            std::vector<Row>& out) {
    if (!value.is_object()) {
        std::string text = jsonText(value);
        int64_t bytes = rowBytes(path, text);
        out.push_back({path, ord, std::move(text), bytes});
        return;
    }
    out.push_back({path, ord, std::nullopt, rowBytes(path, std::nullopt)});
    for (auto& [key, member] : value.items()) {
        int64_t memberOrd = next++;
        rowsOf(member, path + "/" + key, memberOrd, next, out);
    }
}

std::string textOf(const std::vector<Row>& rows) {
    if (rows.empty()) return "null";
    std::unordered_map<std::string_view, size_t> index;
    std::vector<std::vector<size_t>> kids(rows.size());
    index.emplace(rows[0].path, 0);
    for (size_t i = 1; i < rows.size(); ++i) {
        index.emplace(rows[i].path, i);
        auto parent = index.find(parentOf(rows[i].path));
        if (parent != index.end()) kids[parent->second].push_back(i);
    }
    std::string out;
    auto emit = [&](auto& self, size_t i) -> void {
        const Row& r = rows[i];
        if (r.leaf) {
            out += *r.leaf;
            return;
        }
        auto& k = kids[i];
        std::sort(k.begin(), k.end(),
                  [&](size_t a, size_t b) { return rows[a].ord < rows[b].ord; });
        out += '{';
        for (size_t j = 0; j < k.size(); ++j) {
            if (j) out += ',';
            out += quotedKey(lastSegment(rows[k[j]].path));
            out += ':';
            self(self, k[j]);
        }
        out += '}';
    };
    emit(emit, 0);
    return out;
}

std::string write(TreeTx& tx, const std::vector<std::string>& path, size_t from, Json value,
                  const Limits& limits) {
    prune(value);
    TreeTx::Doc doc = tx.lockDoc();
    // prefixes[0] is the document, prefixes.back() the node written.
    std::vector<std::string> prefixes{""};
    for (size_t i = from; i < path.size(); ++i) prefixes.push_back(prefixes.back() + "/" + path[i]);
    const std::string& target = prefixes.back();
    size_t n = prefixes.size() - 1;
    if (n == 0 && !value.is_null()) return replaceDocument(tx, doc, value, limits);
    // The text the write splices; a document that does not exist yet has none to start from.
    std::optional<std::string> before;
    if (n > 0) before = doc.exists ? tx.text() : std::string();

    if (value.is_null()) {
        // Rows exist only below objects, so a missing node means nothing to remove.
        auto node = tx.node(target);
        if (!node) {
            if (!doc.exists) tx.saveDoc(doc);  // a store's placeholder for the lock goes
            return {};
        }
        TreeTx::Size gone = node->leaf ? TreeTx::Size{node->bytes, 1} : tx.subtreeSize(target);
        doc.bytes -= gone.bytes;
        doc.nodes -= gone.nodes;
        tx.deleteSubtree(target);
        bool rootGone = n == 0;
        // Objects left empty vanish, up to the document itself.
        for (size_t k = n; k-- > 0;) {
            if (tx.hasChildren(prefixes[k])) break;
            auto empty = tx.node(prefixes[k]);
            if (empty) {
                doc.bytes -= empty->bytes;
                --doc.nodes;
            }
            tx.deleteSubtree(prefixes[k]);
            if (k == 0) rootGone = true;
        }
        if (rootGone)
            doc = {};
        else
            doc.text = textAfterInnerWrite(tx, before, path, from, std::nullopt, doc.bytes);
        tx.saveDoc(doc);
        return {};
    }

    // The first prefix that is missing or not an object: from there on, objects are made.
    size_t k = 0;
    std::optional<Row> found, targetRow;
    for (; k < n; ++k) {
        found = tx.node(prefixes[k]);
        if (!found || found->leaf) break;
    }
    int64_t bytes = doc.bytes, nodes = doc.nodes;
    int64_t next = doc.nextOrd;
    std::optional<Row> converted;  // a leaf on the way that becomes an object
    std::vector<Row> rows;
    int64_t targetOrd = 0;
    TreeTx::Size old;
    if (k == n) {
        targetRow = tx.node(target);
        if (targetRow) {
            targetOrd = targetRow->ord;
            old = targetRow->leaf ? TreeTx::Size{targetRow->bytes, 1} : tx.subtreeSize(target);
        }
    } else {
        size_t make = k;
        if (found) {  // a leaf: it keeps its place as an object
            converted =
                Row{prefixes[k], found->ord, std::nullopt, rowBytes(prefixes[k], std::nullopt)};
            bytes += converted->bytes - found->bytes;
            ++make;
        }
        for (; make < n; ++make) {
            int64_t ord = next++;
            rows.push_back(
                {prefixes[make], ord, std::nullopt, rowBytes(prefixes[make], std::nullopt)});
        }
    }
    if (!targetRow) targetOrd = next++;
    rowsOf(value, target, targetOrd, next, rows);
    bytes -= old.bytes;
    nodes -= old.nodes;
    for (auto& r : rows) bytes += r.bytes;
    nodes += int64_t(rows.size());
    if (auto refusal = tooLarge(doc, bytes, nodes, limits); !refusal.empty()) {
        if (!doc.exists) tx.saveDoc(doc);
        return refusal;
    }

    if (targetRow) tx.deleteSubtree(target);
    if (converted) tx.update(*converted);
    for (auto& r : rows) tx.insert(r);
    doc.exists = true;
    doc.bytes = bytes;
    doc.nodes = nodes;
    doc.nextOrd = next;
    doc.text = textAfterInnerWrite(tx, before, path, from, jsonText(value), bytes);
    tx.saveDoc(doc);
    return {};
}

}  // namespace quillo::server::tree
