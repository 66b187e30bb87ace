/*
 * Finds layout faults by redoing the geometry of a frame without drawing it. The placed widgets,
 * in draw order, get upright bounds in canvas reference pixels, and each text is fitted at screen
 * scale and its ink brought back to the same units. Texts are gathered first, because the overlap
 * check and the button check both read that list. An index into the placed list serves as depth
 * throughout: a higher index is drawn later and so lies on top.
 */
#include "engine/render/LayoutCheck.h"

#include <algorithm>
#include <map>

#include "engine/core/Object.h"
#include "engine/render/TextFit.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"

namespace qe::render {
namespace {

// An upright rectangle in canvas reference pixels (y up).
struct Rect {
    float x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    // Rectangles that do not meet intersect to one with its sides reversed. Without the empty()
    // test, two negative sides would multiply to a positive area and count as an overlap.
    float area() const { return empty() ? 0 : (x1 - x0) * (y1 - y0); }
    Rect operator&(const Rect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    bool contains(const Rect& o, float slack = 0.5f) const {
        return o.x0 >= x0 - slack && o.y0 >= y0 - slack && o.x1 <= x1 + slack && o.y1 <= y1 + slack;
    }
};

// Takes the box around the four transformed corners, so the result is larger than a turned widget:
// a unit square turned by 45 degrees gives about 1.41 by 1.41.
Rect bounds(const ui::Affine& xf, const Rect& r) {
    Vec2 c[4] = {xf.apply({r.x0, r.y0}), xf.apply({r.x1, r.y0}), xf.apply({r.x0, r.y1}),
                 xf.apply({r.x1, r.y1})};
    Rect out{c[0].x, c[0].y, c[0].x, c[0].y};
    for (Vec2 p : c) {
        out.x0 = std::min(out.x0, p.x);
        out.y0 = std::min(out.y0, p.y);
        out.x1 = std::max(out.x1, p.x);
        out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

Rect rectOf(const Widget::Box& b) {
    return {b.x, b.y, b.x + b.w, b.y + b.h};
}

// Only panels and images can qualify. An image with a radial fill, a ring or rounded corners
// leaves part of its rectangle open, so it cannot be relied on to hide what is beneath.
bool opaque(const Widget& w, float alpha) {
    if (alpha < 0.95f) return false;
    if (auto* p = dynamic_cast<const Panel*>(&w))
        return p->gradient ? p->color.a >= 0.95f && p->color2.a >= 0.95f : p->color.a >= 0.95f;
    if (auto* i = dynamic_cast<const Image*>(&w))
        return i->color.a >= 0.95f && !i->radial && i->ringThickness <= 0 && i->cornerRadius <= 0;
    return false;
}

// Whether the widget draws anything a button beneath it would be hidden by.
bool draws(const Widget& w) {
    if (auto* p = dynamic_cast<const Panel*>(&w))
        return p->color.a > 0.05f || (p->gradient && p->color2.a > 0.05f) ||
               (p->borderWidth > 0 && p->borderColor.a > 0.05f);
    if (auto* i = dynamic_cast<const Image*>(&w)) return i->color.a > 0.05f;
    return !dynamic_cast<const Label*>(&w);  // a label's text counts as a text, below
}

bool within(const Object* o, const Object* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

std::string quoted(const std::string& text) {
    std::string t = text.size() > 40 ? text.substr(0, 40) + "…" : text;
    for (char& c : t)
        if (c == '\n') c = ' ';
    return "\"" + t + "\"";
}

struct Text {
    size_t index;  // in draw order
    const Widget* widget;
    std::string text;
    Rect ink;
};

}  // namespace

std::vector<std::string> layoutFaults(const Scene& scene) {
    std::vector<std::string> faults;
    std::vector<ui::Placed> placed = ui::place(scene);
    // This has to come before `area` is filled: `area` and Text::index both use positions in the
    // filtered list.
    std::erase_if(placed, [](const ui::Placed& p) { return p.alpha <= 0.01f; });
    const float k = Canvas::scale();
    const Vec2 canvas = Canvas::size();
    std::vector<Rect> area(placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
        area[i] = bounds(placed[i].xf, rectOf(placed[i].box));

    // Whether something drawn after `index` (not part of `self`) hides all of `r`: an opaque
    // widget; for a button also one that takes the presses over it (a dialog's backdrop: the
    // menu dimmed beneath is not there to be pressed).
    auto hidden = [&](size_t index, const Rect& r, const Object* self, bool pressable) {
        for (size_t j = index + 1; j < placed.size(); ++j) {
            const Widget& w = *placed[j].widget;
            // A button's own label or icon is drawn over it without hiding it, so the object and
            // its descendants are passed over.
            if (within(w.objectPtr(), self)) continue;
            bool covers = opaque(w, placed[j].alpha) || (pressable && w.blocksPointer());
            if (covers && area[j].contains(r)) return true;
        }
        return false;
    };

    std::map<std::string, TextLayout> layouts;
    // Hands out references into the map. Nodes of a std::map stay where they are as others are
    // added, so a fitted text can keep pointing at its layout.
    LayoutFn layout = [&](const TextLook& look) -> const TextLayout& {
        std::string key = look.text + '\x1f' + std::to_string(look.px) + ',' +
                          std::to_string(look.wrapWidth) + (look.rich ? 'R' : 'p') +
                          (look.bold ? 'b' : 'r');
        auto it = layouts.find(key);
        if (it == layouts.end()) it = layouts.emplace(key, layoutText(look)).first;
        return it->second;
    };

    std::vector<Text> texts;
    for (size_t i = 0; i < placed.size(); ++i) {
        const ui::Placed& pl = placed[i];
        std::vector<WidgetText> own = textsOf(*pl.widget, pl.box);
        if (auto* in = dynamic_cast<const TextInput*>(pl.widget);
            in && in->text().empty() && !in->placeholder.empty()) {
            // A hint is one line in the field, less its padding; it is clipped, never shrunk.
            Widget::Box b{pl.box.x + 18, pl.box.y, pl.box.w - 36, pl.box.h};
            own.push_back({b, in->placeholder, false, in->fontSize, false, TextAlign::Left,
                           TextVAlign::Middle, false, false, false, 1.1f});
        }
        for (const WidgetText& t : own) {
            if (t.text.find_first_not_of(" \n\t") == std::string::npos) continue;
            Vec2 s = pl.xf.scale();
            // One factor from reference to screen pixels; for a widget stretched unevenly it is
            // the mean of both axes.
            float scale = k * (s.x + s.y) / 2;
            FittedText fit = fitText(t, t.box.w * s.x * k, t.box.h * s.y * k, scale, layout);
            const std::string who = pl.widget->object().path();
            // The drawn lines, back in reference pixels.
            const TextLayout& lay = *fit.layout;
            float lineW = 0;
            for (const TextLine& line : lay.lines) lineW = std::max(lineW, line.width);
            // For example, a 150 pixel line at scale 1.5 is 100 wide, and centred in a box at x
            // 100 with width 200 it starts at 150. With y up, a text 20 high in the middle of a
            // box at y 50 with height 40 has its top at 80 and its bottom at 60.
            float w = lineW / scale, h = lay.height / scale;
            float x0 = t.align == TextAlign::Left     ? t.box.x
                       : t.align == TextAlign::Center ? t.box.x + (t.box.w - w) / 2
                                                      : t.box.x + t.box.w - w;
            float top = t.valign == TextVAlign::Top      ? t.box.y + t.box.h
                        : t.valign == TextVAlign::Bottom ? t.box.y + h
                                                         : t.box.y + (t.box.h + h) / 2;
            Rect ink = bounds(pl.xf, {x0, top - h, x0 + w, top});
            // Skipped before the fit test and before joining `texts`, so a hidden text causes no
            // fault of its own, nor one with another text or a button.
            if (hidden(i, ink, pl.widget->objectPtr(), false)) continue;
            if (!fit.fits)
                faults.push_back("text does not fit its box: " + who + " " + quoted(t.text));
            texts.push_back({i, pl.widget, t.text, ink});
        }
    }

    for (size_t a = 0; a < texts.size(); ++a)
        for (size_t b = a + 1; b < texts.size(); ++b) {
            Rect both = texts[a].ink & texts[b].ink;
            // An overlap less than 2 reference pixels wide or high is let pass as mere touching.
            if (both.empty() || both.x1 - both.x0 < 2 || both.y1 - both.y0 < 2) continue;
            bool apart = false;
            // `texts` is in draw order, so only widgets strictly between the two can part them.
            // Two texts of the same widget have nothing between them and are reported whenever
            // they overlap.
            for (size_t j = texts[a].index + 1; j < texts[b].index && !apart; ++j)
                apart = opaque(*placed[j].widget, placed[j].alpha) && area[j].contains(both);
            if (!apart)
                faults.push_back("texts overlap: " + texts[a].widget->object().path() + " " +
                                 quoted(texts[a].text) + " and " +
                                 texts[b].widget->object().path() + " " + quoted(texts[b].text));
        }

    for (size_t i = 0; i < placed.size(); ++i) {
        auto* button = dynamic_cast<const Button*>(placed[i].widget);
        if (!button) continue;
        const Object* self = button->objectPtr();
        const Rect& r = area[i];
        // Passing true lets a widget that blocks the pointer hide the button even when it is
        // see-through.
        if (hidden(i, r, self, true)) continue;
        const std::string who = button->object().path();
        if (!Rect{0, 0, canvas.x, canvas.y}.contains(r, 1))
            faults.push_back("button off the screen: " + who);
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Widget& w = *placed[j].widget;
            if (within(w.objectPtr(), self) || !draws(w)) continue;
            // The limit is an area in reference pixels: a corner of 2 by 2 passes, one of 3 by 2
            // does not. The first widget found ends the search, so a button gets at most one fault
            // of this sort.
            if ((r & area[j]).area() > 4) {
                faults.push_back("button under " + w.object().path() + ": " + who);
                break;
            }
        }
        // Labels were left out by draws() above; their ink is tested here, so an empty part of a
        // label's box over a button does no harm.
        for (const Text& t : texts)
            if (t.index > i && !within(t.widget->objectPtr(), self) && (r & t.ink).area() > 4) {
                faults.push_back("button under the text " + t.widget->object().path() + ": " + who);
                break;
            }
    }
    return faults;
}

}  // namespace qe::render
