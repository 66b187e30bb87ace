#pragma once
// The rich-text subset of labels: <b>…</b>, <color=#rrggbb>…</color> (also #rrggbbaa, #rgb and
// a few names), <size=N>…</size> (reference pixels, or N% of the label's size). Tags it does not
// know, and closing tags without an opening one, stay in the text as written.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace qe::render {

struct TextRun {
    std::string text;
    bool bold = false;
    bool hasColor = false;  // false: the label's own colour
    Color color;
    float size = 0;  // reference pixels
};

// Without `rich` the whole text is one run.
std::vector<TextRun> parseRichText(std::string_view text, bool rich, float size, bool bold);
// "#ff8800", "#ff880080", "#f80", "orange"; false when not a colour.
bool parseColor(std::string_view value, Color& out);
// The same for colours in data files: `fallback` when not a colour.
inline Color colorOr(std::string_view value, Color fallback) {
    Color c;
    return parseColor(value, c) ? c : fallback;
}

}  // namespace qe::render
