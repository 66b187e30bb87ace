#include "server/store/TreeText.h"

#include <algorithm>
#include <cstring>

#include "server/store/JsonTree.h"

namespace quillo::server::tree {

namespace {
constexpr size_t npos = std::string_view::npos;

// Past the string whose opening quote is at i.
size_t skipString(std::string_view t, size_t i) {
    size_t p = i + 1;
    for (;;) {
        if (p >= t.size()) return npos;
        auto* q = static_cast<const char*>(std::memchr(t.data() + p, '"', t.size() - p));
        if (!q) return npos;
        size_t at = size_t(q - t.data());
        size_t slashes = 0;
        while (at - slashes > i + 1 && t[at - slashes - 1] == '\\') ++slashes;
        if (slashes % 2 == 0) return at + 1;
        p = at + 1;
    }
}

// Past the value that starts at i.
size_t skipValue(std::string_view t, size_t i) {
    if (i >= t.size()) return npos;
    char c = t[i];
    if (c == '"') return skipString(t, i);
    if (c == '{' || c == '[') {
        size_t depth = 0;
        for (size_t j = i; j < t.size(); ++j) {
            char d = t[j];
            if (d == '"') {
                j = skipString(t, j);
                if (j == npos) return npos;
                --j;
            } else if (d == '{' || d == '[') {
                ++depth;
            } else if (d == '}' || d == ']') {
                if (--depth == 0) return j + 1;
            }
        }
        return npos;
    }
    size_t j = i;
    while (j < t.size() && t[j] != ',' && t[j] != '}' && t[j] != ']') ++j;
    return j == i ? npos : j;
}

struct Member {
    size_t keyBegin, valueBegin, valueEnd;
};

// The member quoted as `key` of the object at o: none when it has no such member, nullopt when
// the text is not of the expected form.
std::optional<std::optional<Member>> member(std::string_view t, size_t o, std::string_view key) {
    size_t i = o + 1;
    if (i < t.size() && t[i] == '}') return std::optional<Member>();
    for (;;) {
        if (i >= t.size() || t[i] != '"') return std::nullopt;
        size_t keyEnd = skipString(t, i);
        if (keyEnd == npos || keyEnd >= t.size() || t[keyEnd] != ':') return std::nullopt;
        size_t valueEnd = skipValue(t, keyEnd + 1);
        if (valueEnd == npos || valueEnd >= t.size()) return std::nullopt;
        if (t.substr(i, keyEnd - i) == key) return Member{i, keyEnd + 1, valueEnd};
        if (t[valueEnd] == '}') return std::optional<Member>();
        if (t[valueEnd] != ',') return std::nullopt;
        i = valueEnd + 1;
    }
}

// valueText inside objects of path[k..], outermost first.
std::string nested(const std::vector<std::string>& path, size_t k, const std::string& valueText) {
    std::string open, close;
    for (size_t i = k; i < path.size(); ++i) {
        open += '{';
        open += quotedKey(path[i]);
        open += ':';
        close += '}';
    }
    return open + valueText + close;
}

std::string replaced(std::string_view t, size_t begin, size_t end, std::string_view with) {
    std::string out;
    out.reserve(t.size() - (end - begin) + with.size());
    out.append(t.substr(0, begin));
    out.append(with);
    out.append(t.substr(end));
    return out;
}
}  // namespace

std::string quotedKey(std::string_view key) {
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

std::optional<Found> findNode(std::string_view text, const std::vector<std::string>& path,
                              size_t from) {
    if (text.empty()) return Found{};
    size_t begin = 0, end = text.size();
    for (size_t k = from; k < path.size(); ++k) {
        if (text[begin] != '{') return Found{};  // a leaf holds nothing below it
        auto m = member(text, begin, quotedKey(path[k]));
        if (!m) return std::nullopt;
        if (!*m) return Found{};
        begin = (*m)->valueBegin;
        end = (*m)->valueEnd;
    }
    return Found{true, begin, end};
}

std::optional<std::string> spliceText(std::string_view text, const std::vector<std::string>& path,
                                      size_t from, const std::optional<std::string>& valueText) {
    if (text.empty()) {
        if (!valueText) return std::nullopt;
        return nested(path, from, *valueText);
    }
    size_t begin = 0, end = text.size();
    if (valueText) {
        for (size_t k = from; k < path.size(); ++k) {
            // A leaf on the way becomes an object, in its place.
            if (text[begin] != '{') return replaced(text, begin, end, nested(path, k, *valueText));
            auto m = member(text, begin, quotedKey(path[k]));
            if (!m) return std::nullopt;
            if (!*m) {
                // A new member goes last, as its rows' order has it.
                std::string add = text[begin + 1] == '}' ? "" : ",";
                add += quotedKey(path[k]);
                add += ':';
                add += nested(path, k + 1, *valueText);
                return replaced(text, end - 1, end - 1, add);
            }
            begin = (*m)->valueBegin;
            end = (*m)->valueEnd;
        }
        return replaced(text, begin, end, *valueText);
    }
    // Removal: each object on the path, and whether the path's member is all it holds.
    struct Level {
        size_t object;
        Member m;
        bool only;
    };
    std::vector<Level> levels;
    for (size_t k = from; k < path.size(); ++k) {
        if (text[begin] != '{') return std::nullopt;
        auto m = member(text, begin, quotedKey(path[k]));
        if (!m || !*m) return std::nullopt;
        bool only = (*m)->keyBegin == begin + 1 && text[(*m)->valueEnd] == '}';
        levels.push_back({begin, **m, only});
        begin = (*m)->valueBegin;
        end = (*m)->valueEnd;
    }
    // Objects left empty go, up to the first that keeps another member.
    size_t j = levels.size();
    while (j > 0 && levels[j - 1].only) --j;
    if (j == 0) return std::nullopt;
    const Level& l = levels[j - 1];
    if (l.m.keyBegin == l.object + 1) return replaced(text, l.m.keyBegin, l.m.valueEnd + 1, "");
    return replaced(text, l.m.keyBegin - 1, l.m.valueEnd, "");
}

}  // namespace quillo::server::tree
