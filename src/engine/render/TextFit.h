#pragma once
// How a widget's texts are fitted into their boxes. Drawing and the layout check share it, so
// what the check measures is what the screen shows.
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Text.h"
#include "engine/ui/Widget.h"

namespace qe::render {

// A text a widget draws, its box in reference pixels before the object's transform.
struct WidgetText {
    Widget::Box box;
    std::string text;
    bool rich = false;
    float size = 36;
    bool bold = false;
    TextAlign align = TextAlign::Center;
    TextVAlign valign = TextVAlign::Middle;
    bool wrap = true;
    bool shrink = true;
    bool ellipsize = false;
    float lineSpacing = 1.1f;
    // For a one-line text: the least part of its size it shrinks to on one line before it may
    // wrap after all (0: it never wraps).
    float oneLineAtLeast = 0;
};

// The texts a widget draws: a label's text, a button's or a toggle's caption (none when empty).
// `sink` is how far a held button's face has gone down.
std::vector<WidgetText> textsOf(const Widget& w, const Widget::Box& box, float sink = 0);

struct FittedText {
    const TextLayout* layout = nullptr;
    std::string text;  // as drawn: cut with "…" when ellipsized
    float px = 0;      // the size drawn, in pixels
    bool fits = true;  // inside the box, and no word broken between characters
};
using LayoutFn = std::function<const TextLayout&(const TextLook&)>;

// Fits `t` into a box of w × h pixels at `scale` pixels per reference pixel: wrapped to the
// width when it wraps, shrunk step by step (to 40 % of its size) while it overflows or breaks a
// word; an ellipsized text stays on one line, shrinks to 75 % at most and is then cut with "…";
// a one-line text with `oneLineAtLeast` wraps once one line would take it below that.
FittedText fitText(const WidgetText& t, float w, float h, float scale, const LayoutFn& layout);

}  // namespace qe::render
