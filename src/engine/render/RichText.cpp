/*
 * Turns label markup into a flat list of runs, each with its own text, weight, colour and size.
 * parseRichText scans once from left to right, gathering characters in one buffer while nested
 * colours and sizes sit on stacks and bold is a counter. The buffer is flushed before a style
 * change, so text keeps the style in force when it was read. parseColor and parseSize judge a
 * tag's value, and a refused value leaves the tag in the text.
 */
#include "engine/render/RichText.h"

#include <cstdlib>

namespace qe::render {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes `out` only on success. With a base of 40, "50%" gives 20 and "28" gives 28.
bool parseSize(std::string_view v, float base, float& out) {
    bool percent = !v.empty() && v.back() == '%';
    if (percent) v.remove_suffix(1);
    if (v.empty() || v.size() > 8) return false;
    // strtof needs a terminated string, which a view does not promise.
    std::string s(v);
    char* end = nullptr;
    float n = std::strtof(s.c_str(), &end);
    // The number must use up the whole value. Writing !(n > 0) also refuses NaN, and the limit of
    // 1000 applies before the percentage is taken.
    if (end != s.c_str() + s.size() || !(n > 0) || n > 1000) return false;
    out = percent ? base * n / 100 : n;
    return true;
}

// Entry of both style stacks: the colour stack reads only the colour, the size stack only the
// size.
struct Style {
    bool hasColor = false;
    Color color;
    float size = 0;
};

}  // namespace

bool parseColor(std::string_view v, Color& out) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    struct Named {
        const char* name;
        Color c;
    };
    static const Named names[] = {
        {"white", Color::rgb(255, 255, 255)},  {"black", Color::rgb(0, 0, 0)},
        {"red", Color::rgb(255, 82, 82)},      {"green", Color::rgb(76, 217, 100)},
        {"blue", Color::rgb(64, 156, 255)},    {"yellow", Color::rgb(255, 221, 51)},
        {"orange", Color::rgb(255, 152, 0)},   {"grey", Color::rgb(160, 160, 170)},
        {"gray", Color::rgb(160, 160, 170)},   {"cyan", Color::rgb(0, 229, 255)},
        {"magenta", Color::rgb(234, 64, 251)}, {"purple", Color::rgb(171, 71, 188)},
    };
    for (const Named& n : names)
        if (v == n.name) {
            out = n.c;
            return true;
        }
    if (v.empty() || v[0] != '#') return false;
    v.remove_prefix(1);
    // Eight digits at most; the length check below keeps the loop inside the array.
    int d[8];
    if (v.size() != 3 && v.size() != 6 && v.size() != 8) return false;
    for (size_t i = 0; i < v.size(); ++i)
        if ((d[i] = hexDigit(v[i])) < 0) return false;
    if (v.size() == 3) {
        // Multiplying by 17 doubles the digit: "#f80" gives 255, 136, 0, the same as "#ff8800".
        out = Color::rgb(d[0] * 17, d[1] * 17, d[2] * 17);
        return true;
    }
    out = Color::rgb(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5],
                     v.size() == 8 ? d[6] * 16 + d[7] : 255);
    return true;
}

std::vector<TextRun> parseRichText(std::string_view text, bool rich, float size, bool bold) {
    std::vector<TextRun> runs;
    if (!rich) {
        runs.push_back({std::string(text), bold, false, {}, size});
        return runs;
    }
    int boldDepth = 0;
    std::vector<Style> colors, sizes;
    std::string pending;
    auto style = [&]() {
        TextRun r;
        r.bold = bold || boldDepth > 0;
        if (!colors.empty()) {
            r.hasColor = true;
            r.color = colors.back().color;
        }
        r.size = sizes.empty() ? size : sizes.back().size;
        return r;
    };
    // Joins the new text to the last run when the style is unchanged, so "a<b></b>b" ends as the
    // single run "ab".
    auto flush = [&]() {
        if (pending.empty()) return;
        TextRun r = style();
        r.text = std::move(pending);
        pending.clear();
        if (!runs.empty() && runs.back().bold == r.bold && runs.back().hasColor == r.hasColor &&
            runs.back().color == r.color && runs.back().size == r.size)
            runs.back().text += r.text;
        else
            runs.push_back(std::move(r));
    };

    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            pending += text[i++];
            continue;
        }
        size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            pending += text.substr(i);
            break;
        }
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        Color c;
        float sz = 0;
        if (tag == "b") {
            flush();
            ++boldDepth;
        } else if (tag == "/b" && boldDepth > 0) {
            flush();
            --boldDepth;
        } else if (tag.starts_with("color=") && parseColor(tag.substr(6), c)) {
            flush();
            colors.push_back({true, c, 0});
        } else if (tag == "/color" && !colors.empty()) {
            flush();
            colors.pop_back();
        } else if (tag.starts_with("size=") &&
                   parseSize(tag.substr(5), sizes.empty() ? size : sizes.back().size, sz)) {
            // A percentage counts from the enclosing size: two nested 50% tags in a label of 40
            // give 20, then 10.
            flush();
            sizes.push_back({false, {}, sz});
        } else if (tag == "/size" && !sizes.empty()) {
            flush();
            sizes.pop_back();
        } else {
            known = false;
        }
        if (!known) {
            // Only the bracket is taken as text and scanning resumes right after it, so in "<
            // <b>x</b>" the real tag is still found.
            pending += '<';
            ++i;
            continue;
        }
        i = close + 1;
    }
    flush();
    return runs;
}

}  // namespace qe::render
