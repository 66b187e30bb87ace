/*
 * Turns a widget into the texts it shows and finds a size and wrapping at which each fits its box.
 * textsOf picks the box and the options by widget type, in reference pixels. fitText then lays the
 * text out through the caller's layout function until nothing overflows or a lower limit is
 * reached. The result points at the last layout that function returned, so the caller must keep
 * that layout alive while using it.
 */
#include "engine/render/TextFit.h"

#include <algorithm>

#include "engine/ui/Utf8.h"
#include "engine/ui/Words.h"

namespace qe::render {

std::vector<WidgetText> textsOf(const Widget& w, const Widget::Box& box, float sink) {
    std::vector<WidgetText> out;
    if (auto* l = dynamic_cast<const Label*>(&w)) {
        if (l->text.empty()) return out;
        std::string text =
            l->capitals ? ui::upperCase(l->text, ui::isWordText(l->text, l->wordId)) : l->text;
        out.push_back({box, std::move(text), l->rich, l->fontSize, l->bold, l->align, l->valign,
                       l->wrap, l->shrinkToFit, l->ellipsize, l->lineSpacing});
    } else if (auto* b = dynamic_cast<const Button*>(&w)) {
        if (b->caption.empty()) return out;
        // The caption sits on the raised face above the lip. In a box 60 high, a lip of 20 is cut
        // to 15 and the face is 45 high.
        float lip = std::min(b->lip, box.h * 0.25f);
        Widget::Box face{box.x, box.y + lip - sink, box.w, box.h - lip};
        // A caption is in capitals, as on every button of the game, and on one line: a short
        // one never folds inside its button; only one too long to be read on one line wraps.
        out.push_back({{face.x + 14, face.y, face.w - 28, face.h},
                       ui::upperCase(b->caption, ui::isWordText(b->caption, b->captionWordId)),
                       false,
                       b->fontSize,
                       b->bold,
                       TextAlign::Center,
                       TextVAlign::Middle,
                       false,
                       true,
                       false,
                       1.0f,
                       0.7f});
    } else if (auto* t = dynamic_cast<const Toggle*>(&w)) {
        if (t->caption.empty()) return out;
        // The same switch size as in drawToggle, or the caption would run into it: 56 high gives
        // 100.8 wide, so the text starts at 120.8.
        float th = std::min(box.h, 56.f), tw = th * 1.8f;
        out.push_back({{box.x + tw + 20, box.y, std::max(0.f, box.w - tw - 20), box.h},
                       t->caption,
                       false,
                       t->fontSize,
                       false,
                       TextAlign::Left,
                       TextVAlign::Middle,
                       true,
                       true,
                       false,
                       1.1f});
    }
    return out;
}

FittedText fitText(const WidgetText& t, float w, float h, float scale, const LayoutFn& layout) {
    FittedText out;
    TextLook look;
    look.text = t.text;
    look.rich = t.rich && !t.ellipsize;
    look.bold = t.bold;
    look.px = t.size * scale;
    look.wrapWidth = t.wrap && !t.ellipsize ? w : 0;
    look.lineSpacing = t.lineSpacing;
    const TextLayout* lay = &layout(look);
    const float base = look.px;
    // One pixel of slack absorbs rounding. Width counts for unwrapped text; a wrapped text in too
    // narrow a box shows up as a broken word.
    auto overflows = [&] {
        return lay->height > h + 1 || (look.wrapWidth <= 0 && lay->width > w + 1) || lay->brokeWord;
    };
    if (t.ellipsize) {
        float least = base * 0.75f;
        while (lay->width > w + 1 && look.px > least) {
            look.px = std::max(least, look.px * 0.92f);
            lay = &layout(look);
        }
        if (lay->width > w + 1) {
            // The longest start of the text that fits with the ellipsis.
            std::vector<size_t> cuts;
            for (size_t i = 0; i < t.text.size(); i = utf8::next(t.text, i)) cuts.push_back(i);
            // Binary search over character starts, so no UTF-8 sequence is split. For "Hello" with
            // room for two letters, cut 2 fits, cut 3 does not, and "He…" is left.
            size_t lo = 0, hi = cuts.size();
            while (lo + 1 < hi) {
                size_t mid = (lo + hi) / 2;
                look.text = t.text.substr(0, cuts[mid]) + "\u2026";
                if (layout(look).width <= w + 1)
                    lo = mid;
                else
                    hi = mid;
            }
            look.text = t.text.substr(0, cuts.empty() ? 0 : cuts[lo]) + "\u2026";
            lay = &layout(look);
        }
    } else if (t.shrink) {
        float least =
            base * (look.wrapWidth <= 0 && t.oneLineAtLeast > 0 ? t.oneLineAtLeast : 0.4f);
        auto shrink = [&] {
            // From 40 with a limit of 28 the sizes tried are 36, 32.4, 29.16 and 28.
            while (overflows() && look.px > least + 0.01f && look.px > 6) {
                look.px = std::max(least, look.px * 0.9f);
                lay = &layout(look);
            }
        };
        shrink();
        // With `oneLineAtLeast` 0.7, one line failed even at 28 of 40: start again at 40 with
        // wrapping, now down to 16.
        if (overflows() && look.wrapWidth <= 0 && t.oneLineAtLeast > 0) {
            look.px = base;
            look.wrapWidth = w;
            least = base * 0.4f;
            lay = &layout(look);
            shrink();
        }
    }
    out.layout = lay;
    out.text = look.text;
    out.px = look.px;
    out.fits = !overflows();
    return out;
}

}  // namespace qe::render
