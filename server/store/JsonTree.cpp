/*
 * Checks the names used in a JSON tree and reads, cleans and edits a document in memory. Path
 * segments and member names pass the same validSegment test, so a stored member can also be
 * reached by a path. nodeAt and replaceAt take a path that is already split, start at index `from`
 * and do not check its segments again. An edit prunes the new value first, then removes emptied
 * parents on its way back up.
 */
#include "server/store/JsonTree.h"

#include "server/util/Text.h"

namespace quillo::server {

bool validSegment(std::string_view s, size_t maxBytes) {
    if (s.empty() || s.size() > maxBytes || s == "." || s == "..") return false;
    // Unsigned matters: where char is signed, the bytes of "é" (0xC3 0xA9) would be negative and
    // fail the test for control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '/') return false;
    // Bytes that are not UTF-8 would all be stored as U+FFFD: two names would become one.
    return validUtf8(s);
}

std::optional<std::vector<std::string>> splitPath(std::string_view path, size_t maxSegmentBytes,
                                                  size_t maxSegments, std::string& why) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    size_t start = 0;
    for (;;) {
        // A trailing slash leaves one more, empty segment, so "a/" is refused just as "a//b" is.
        size_t slash = path.find('/', start);
        std::string_view seg = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!validSegment(seg, maxSegmentBytes)) {
            // Tells the causes apart in turn. The last one can only be a control character, as a
            // slash cannot occur inside a split segment.
            why = seg.empty() ? "empty path segment"
                  : seg.size() > maxSegmentBytes
                      ? "path segment longer than " + std::to_string(maxSegmentBytes) + " bytes"
                  : (seg == "." || seg == "..") ? "path segment '.' or '..'"
                  : !validUtf8(seg)             ? "path segment that is not valid UTF-8"
                                                : "path segment with a control character";
            return std::nullopt;
        }
        out.emplace_back(seg);
        // Tested after the append: with maxSegments 2, "a/b/c" is refused at "c", and what follows
        // is not looked at.
        if (out.size() > maxSegments) {
            why = "path deeper than " + std::to_string(maxSegments) + " segments";
            return std::nullopt;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

bool validKeys(const Json& value, size_t maxSegmentBytes, std::string& why) {
    if (value.is_object()) {
        for (auto& [k, v] : value.items()) {
            if (!validSegment(k, maxSegmentBytes)) {
                why = "member name '" + std::string(k.substr(0, 40)) + "' is not a valid key";
                return false;
            }
            if (!validKeys(v, maxSegmentBytes, why)) return false;
        }
    } else if (value.is_array()) {
        // Elements have no names to check, but objects inside them do.
        for (auto& v : value)
            if (!validKeys(v, maxSegmentBytes, why)) return false;
    }
    return true;
}

// The result points into doc and holds only while doc is unchanged. Arrays are not entered, so a
// path such as "list/0" finds nothing.
const Json* nodeAt(const Json& doc, const std::vector<std::string>& path, size_t from) {
    const Json* node = &doc;
    for (size_t i = from; i < path.size(); ++i) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(path[i]);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

void prune(Json& v) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end();) {
            // Children go first, so that an object they leave empty is already null when tested:
            // {"a":{"b":null},"c":1} becomes {"c":1}.
            prune(*it);
            if (it->is_null())
                it = v.erase(it);
            else
                ++it;
        }
        if (v.empty()) v = nullptr;
    } else if (v.is_array()) {
        // Null elements stay, as removing them would shift the later ones: [1,{},2] becomes
        // [1,null,2].
        for (auto& e : v) prune(e);
    }
}

void replaceAt(Json& doc, const std::vector<std::string>& path, size_t from, Json value) {
    // Comes before the null tests below, so writing {} removes the node just as null does.
    prune(value);
    if (from >= path.size()) {
        doc = std::move(value);
        return;
    }
    // A scalar or array in the way gives place to an object, but a removal leaves it untouched, as
    // nothing can lie below it.
    if (!doc.is_object()) {
        if (value.is_null()) return;
        doc = Json::object();
    }
    auto it = doc.find(path[from]);
    if (it == doc.end()) {
        if (value.is_null()) return;
        Json child;
        replaceAt(child, path, from + 1, std::move(value));
        doc[path[from]] = std::move(child);
        return;
    }
    replaceAt(*it, path, from + 1, std::move(value));
    // Removing a/b from {"a":{"b":1}} turns "a" into null, which is erased here, and then doc
    // itself becomes null.
    if (it->is_null()) {
        doc.erase(it);
        if (doc.empty()) doc = nullptr;
    }
}

}  // namespace quillo::server
