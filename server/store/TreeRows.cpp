#include "server/store/TreeRows.h"

#include <algorithm>
#include <unordered_map>

namespace quillo::server::tree {

namespace {
std::string_view lastSegment(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string keyText(std::string_view key) {
    // Most keys are plain ASCII that JSON quotes as it is: skip building a JSON value for them.
    bool plain = std::all_of(key.begin(), key.end(),
                             [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (!plain) return Json(std::string(key)).dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(key.size() + 2);
    out += '"';
    out += key;
    out += '"';
    return out;
}

// After a write inside the document: its text made again from its rows while it is small, or
// none (a read of the whole then takes the rows), so that setting a leaf of a large document
// costs what the leaf holds.
std::optional<std::string> textAfterInnerWrite(TreeTx& tx, int64_t bytes) {
    if (bytes > kTextRemadeBytes) return std::nullopt;
    return tx.rowsText();
}

std::string_view parentOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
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
    return int64_t(keyText(lastSegment(path)).size()) + 2 + own;
}

void rowsOf(const Json& value, const std::string& path, int64_t ord, int64_t& next,
            std::vector<Row>& out) {
    if (!value.is_object()) {
        std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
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
            out += keyText(lastSegment(rows[k[j]].path));
            out += ':';
            self(self, k[j]);
        }
        out += '}';
    };
    emit(emit, 0);
    return out;
}

std::string write(TreeTx& tx, const std::vector<std::string>& path, size_t from, Json value,
                  size_t maxDocBytes) {
    prune(value);
    TreeTx::Doc doc = tx.lockDoc();
    // prefixes[0] is the document, prefixes.back() the node written.
    std::vector<std::string> prefixes{""};
    for (size_t i = from; i < path.size(); ++i) prefixes.push_back(prefixes.back() + "/" + path[i]);
    const std::string& target = prefixes.back();
    size_t n = prefixes.size() - 1;

    if (value.is_null()) {
        // Rows exist only below objects, so a missing node means nothing to remove.
        auto node = tx.node(target);
        if (!node) {
            if (!doc.exists) tx.saveDoc(doc);  // a store's placeholder for the lock goes
            return {};
        }
        doc.bytes -= node->leaf ? node->bytes : tx.subtreeBytes(target);
        tx.deleteSubtree(target);
        bool rootGone = n == 0;
        // Objects left empty vanish, up to the document itself.
        for (size_t k = n; k-- > 0;) {
            if (tx.hasChildren(prefixes[k])) break;
            auto empty = tx.node(prefixes[k]);
            if (empty) doc.bytes -= empty->bytes;
            tx.deleteSubtree(prefixes[k]);
            if (k == 0) rootGone = true;
        }
        if (rootGone)
            doc = {};
        else
            doc.text = textAfterInnerWrite(tx, doc.bytes);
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
    int64_t bytes = doc.bytes;
    int64_t next = doc.nextOrd;
    std::optional<Row> converted;  // a leaf on the way that becomes an object
    std::vector<Row> rows;
    int64_t targetOrd = 0;
    int64_t oldTargetBytes = 0;
    if (k == n) {
        targetRow = tx.node(target);
        if (targetRow) {
            targetOrd = targetRow->ord;
            // The whole document's size is kept already: no need to add up its rows.
            oldTargetBytes = targetRow->leaf ? targetRow->bytes
                             : n == 0        ? doc.bytes
                                             : tx.subtreeBytes(target);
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
    bytes -= oldTargetBytes;
    for (auto& r : rows) bytes += r.bytes;
    if (size_t(bytes) > maxDocBytes) {
        if (!doc.exists) tx.saveDoc(doc);
        return "the node would be larger than " + std::to_string(maxDocBytes) + " bytes";
    }

    if (targetRow) tx.deleteSubtree(target);
    if (converted) tx.update(*converted);
    for (auto& r : rows) tx.insert(r);
    doc.exists = true;
    doc.bytes = bytes;
    doc.nextOrd = next;
    // The whole document replaced: its text is the value's, members in their order and quoted
    // as the rows quote them.
    doc.text = n == 0 ? value.dump(-1, ' ', false, Json::error_handler_t::replace)
                      : textAfterInnerWrite(tx, bytes);
    tx.saveDoc(doc);
    return {};
}

}  // namespace quillo::server::tree
