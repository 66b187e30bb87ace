// The built-in drawers of the UI pass: one per widget type, on the placed boxes of ui::place.
#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/render/Drawers.h"
#include "engine/render/TextFit.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Theme.h"
#include "engine/ui/Utf8.h"

namespace qe::render {
namespace {

// A placed box in painter pixels: centre, size, and clockwise angle.
struct Quad {
    // Measured from the top left with y down, unlike widget boxes, whose y goes up.
    Vec2 centre;
    Vec2 size;
    float angle;
    float scale;  // pixels per reference pixel, including the widget's own scaling
};

// `k` is pixels per reference pixel and `h` the painter's height, needed to flip y: with h 1080
// and k 1, a centre at y 1000 lands at 80. The flip also reverses the sense of turning, hence the
// negated angle. `scale` averages both axes: k 1.5 with a widget scale of 2 by 1 gives 2.25.
Quad quadOf(const ui::Placed& pl, const Widget::Box& b, float k, int h) {
    Vec2 c = pl.xf.apply(b.center());
    Vec2 s = pl.xf.scale();
    Quad q;
    q.centre = {c.x * k, float(h) - c.y * k};
    q.size = {b.w * s.x * k, b.h * s.y * k};
    q.angle = -pl.xf.angleDegrees();
    q.scale = k * (s.x + s.y) / 2;
    return q;
}

// `dx` and `dy` count from the lower left corner of `b`, so a larger `dy` is higher on screen.
Widget::Box sub(const Widget::Box& b, float dx, float dy, float w, float h) {
    return {b.x + dx, b.y + dy, w, h};
}

// The quad's box, rounded when `corner` (reference pixels) is above 0.
ShapeLook boxOf(const Quad& q, float corner) {
    ShapeLook s;
    s.kind = corner > 0 ? ShapeKind::RoundRect : ShapeKind::Rect;
    s.w = q.size.x;
    s.h = q.size.y;
    // A radius has one value for both axes, so it takes the average scale, while width and height
    // follow their own.
    s.radius = corner * q.scale;
    return s;
}

void roundRect(Painter& p, const Quad& q, float corner, Color c, float alpha) {
    // Also catches the negative sizes left when insets are larger than the box.
    if (q.size.x < 0.5f || q.size.y < 0.5f) return;
    ShapeLook s = boxOf(q, corner);
    // fillRect takes no angle, so this short way is for upright boxes with square corners. It also
    // has no alpha argument, so the alpha goes into the colour.
    if (s.kind == ShapeKind::Rect && std::fabs(q.angle) < 0.01f) {
        p.fillRect(q.centre.x - s.w / 2, q.centre.y - s.h / 2, s.w, s.h, withAlpha(c, alpha));
        return;
    }
    s.color = c;
    p.shape(s, q.centre, q.angle, alpha);
}

// Goes through a shape even when upright and square, as fillRect takes a single colour.
void gradientRect(Painter& p, const Quad& q, float corner, Color bottom, Color top, float alpha) {
    if (q.size.x < 0.5f || q.size.y < 0.5f) return;
    ShapeLook s = boxOf(q, corner);
    s.gradient = true;
    s.color = bottom;
    s.color2 = top;
    p.shape(s, q.centre, q.angle, alpha);
}

// A text of a widget, fitted into its box as the layout check measures it.
void drawText(Painter& p, const ui::Placed& pl, const WidgetText& t, Color color, bool shadow,
              int h) {
    if (t.text.empty() || pl.alpha <= 0.002f) return;
    float k = Canvas::scale();
    Quad q = quadOf(pl, t.box, k, h);
    // Fitted in pixels, with the painter supplying the layouts. The lambda must spell out its
    // reference return type: without it a copy would be returned, and `fit.layout` would point at
    // a layout that is already gone.
    FittedText fit =
        fitText(t, q.size.x, q.size.y, q.scale,
                [&](const TextLook& look) -> const TextLayout& { return p.layout(look); });
    const TextLayout& lay = *fit.layout;
    // y goes down here, so the top edge is the centre minus half the height, and bottom alignment
    // subtracts the layout's height from the lower edge.
    float top = t.valign == TextVAlign::Top      ? q.centre.y - q.size.y / 2
                : t.valign == TextVAlign::Bottom ? q.centre.y + q.size.y / 2 - lay.height
                                                 : q.centre.y - lay.height / 2;
    p.text(lay, {q.centre.x - q.size.x / 2, top}, q.size.x, t.align, color, pl.alpha, shadow);
}

void drawPanel(Painter& p, const ui::Placed& pl, const Panel& w) {
    int h = p.height();
    float k = Canvas::scale();
    Quad q = quadOf(pl, pl.box, k, h);
    if (w.borderWidth > 0 && w.borderColor.a > 0) {
        // The border is the whole box filled in its colour; the face is then drawn over it, inset
        // by the border width, so this order matters.
        roundRect(p, q, w.cornerRadius, w.borderColor, pl.alpha);
        Widget::Box in{pl.box.x + w.borderWidth, pl.box.y + w.borderWidth,
                       pl.box.w - 2 * w.borderWidth, pl.box.h - 2 * w.borderWidth};
        q = quadOf(pl, in, k, h);
    }
    // Taking the border width off keeps both curves around the same centre: a corner of 20 with a
    // border of 4 gives 16 inside. An invisible border takes nothing off.
    float corner = std::max(0.f, w.cornerRadius - (w.borderColor.a > 0 ? w.borderWidth : 0));
    if (w.gradient)
        gradientRect(p, q, corner, w.color, w.color2, pl.alpha);
    else if (w.color.a > 0)
        roundRect(p, q, corner, w.color, pl.alpha);
}

void drawImage(Painter& p, const ui::Placed& pl, const Image& w) {
    int h = p.height();
    float k = Canvas::scale();
    Quad q = quadOf(pl, pl.box, k, h);
    Color c = withAlpha(w.color, pl.alpha);
    // A picture is drawn whole, so a partly filled radial image or a ring goes on to the shapes
    // below. So does a picture the painter reports as not drawn, which then appears as a plain box
    // in the image's colour.
    if (!w.texture.empty() && (!w.radial || w.fillAmount >= 1) && w.ringThickness <= 0) {
        if (p.picture(w.texture, q.centre, q.size, q.angle, c)) return;
    }
    ShapeLook s;
    if (w.ringThickness > 0) {
        s.kind = ShapeKind::Ring;
        // The shorter side decides, so the ring stays round and inside a box that is not square.
        s.radius = std::min(q.size.x, q.size.y) / 2;
        s.thickness = w.ringThickness * q.scale;
    } else {
        s = boxOf(q, w.cornerRadius);
    }
    s.radialFill = w.radial;
    s.fill = w.fillAmount;
    if (w.radial && w.fillAmount <= 0) return;
    // A radial fill needs the shape even when its box is upright, since fillRect cannot draw a
    // part of a turn.
    if (s.kind == ShapeKind::Rect && !w.radial && std::fabs(q.angle) < 0.01f) {
        p.fillRect(q.centre.x - s.w / 2, q.centre.y - s.h / 2, s.w, s.h, c);
        return;
    }
    s.color = w.color;
    p.shape(s, q.centre, q.angle, pl.alpha);
}

void drawButton(Painter& p, const ui::Placed& pl, const Button& b) {
    int h = p.height();
    float k = Canvas::scale();
    const Widget::Box& box = pl.box;
    // Disabled goes before pressed, so a disabled button does not change colour while held.
    Color face = !b.interactable ? b.disabledColor : b.pressed ? b.pressedColor : b.normal;
    // The same limit as in textsOf; if they differed, the caption would not sit in the middle of
    // the face.
    float lip = std::min(b.lip, box.h * 0.25f);
    // A held face goes down by 70 % of the lip: with a lip of 10 it moves 7, and 3 of the edge
    // stay visible.
    float sink = b.pressed && b.interactable ? lip * 0.7f : 0;
    // The darker edge under the face gives the button its depth.
    if (lip > 0) {
        // As large as the face but at the bottom of the box, and drawn first so that the face
        // covers all but the strip below it.
        Quad under = quadOf(pl, sub(box, 0, 0, box.w, box.h - lip), k, h);
        roundRect(p, under, b.cornerRadius, shade(face, 0.68f), pl.alpha);
    }
    Widget::Box faceBox = sub(box, 0, lip - sink, box.w, box.h - lip);
    Quad fq = quadOf(pl, faceBox, k, h);
    gradientRect(p, fq, b.cornerRadius, face, mix(face, {1, 1, 1, face.a}, 0.18f), pl.alpha);
    // A soft gloss over the upper half.
    if (faceBox.h > 24 && face.a > 0.5f) {
        // The gloss keeps this distance from the sides and the top: on a face 100 high the inset
        // is 8 and the gloss runs from 52 to 92.
        float inset = std::min(8.f, faceBox.h * 0.1f);
        Widget::Box gloss = sub(faceBox, inset, faceBox.h * 0.52f, faceBox.w - 2 * inset,
                                faceBox.h * 0.48f - inset);
        gradientRect(p, quadOf(pl, gloss, k, h), std::max(0.f, b.cornerRadius - inset),
                     {1, 1, 1, 0.02f}, {1, 1, 1, 0.22f}, pl.alpha);
    }
    Color tc = b.interactable ? b.textColor : withAlpha(b.textColor, 0.6f);
    // The channels add up to 3 for white; above 2 the caption counts as light and gets a shadow.
    bool lightText = tc.r + tc.g + tc.b > 2.0f;
    for (const WidgetText& t : textsOf(b, box, sink)) drawText(p, pl, t, tc, lightText, h);
}

void drawToggle(Painter& p, const ui::Placed& pl, const Toggle& t) {
    int h = p.height();
    float k = Canvas::scale();
    const Widget::Box& box = pl.box;
    // Must match the toggle part of textsOf, which starts the caption 20 to the right of this
    // track. Without a caption the track is centred in the box instead.
    float th = std::min(box.h, 56.f), tw = th * 1.8f;
    float x = t.caption.empty() ? box.x + (box.w - tw) / 2 : box.x;
    Widget::Box track{x, box.y + (box.h - th) / 2, tw, th};
    Color on = t.interactable ? theme::kSuccess : shade(theme::kSuccess, 0.6f);
    roundRect(p, quadOf(pl, track, k, h), th / 2, t.isOn() ? on : theme::kToggleOff, pl.alpha);
    float knob = th - 10;
    // The knob keeps 5 from the edge of the track. At 56 high it is 46 wide and starts at 5 when
    // off and at 49.8 when on.
    Widget::Box kb{t.isOn() ? track.x + tw - 5 - knob : track.x + 5, track.y + 5, knob, knob};
    Quad kq = quadOf(pl, kb, k, h);
    ShapeLook s;
    s.kind = ShapeKind::Circle;
    s.radius = kq.size.y / 2;
    s.color = theme::kShadow;
    // The shadow is the same circle drawn first, 2 reference pixels lower, so its rim shows under
    // the white knob.
    p.shape(s, {kq.centre.x, kq.centre.y + 2 * kq.scale}, 0, pl.alpha);
    s.color = {1, 1, 1, 1};
    p.shape(s, kq.centre, 0, pl.alpha);
    for (const WidgetText& c : textsOf(t, box)) drawText(p, pl, c, theme::kText, true, h);
}

void drawInput(Painter& p, const ui::Placed& pl, const TextInput& t) {
    int h = p.height();
    float k = Canvas::scale();
    const Widget::Box& box = pl.box;
    Quad outer = quadOf(pl, box, k, h);
    float corner = std::min(18.f, box.h / 2);
    // Border and field are two filled boxes, one over the other; the focused border is 4 wide
    // instead of 2 and grows inwards, so the outer size stays.
    roundRect(p, outer, corner, t.focused ? theme::kAccent : theme::kFieldBorder, pl.alpha);
    float bw = t.focused ? 4 : 2;
    Widget::Box inner{box.x + bw, box.y + bw, box.w - 2 * bw, box.h - 2 * bw};
    roundRect(p, quadOf(pl, inner, k, h), corner - bw, theme::kField, pl.alpha);

    const float pad = 18;
    Widget::Box area{box.x + pad, box.y, box.w - 2 * pad, box.h};
    Quad aq = quadOf(pl, area, k, h);
    // Rounded to a whole pixel because measureText takes an int: text and caret must use the same
    // size, or the caret would drift away from its letter.
    int px = std::max(4, int(std::lround(t.fontSize * aq.scale)));
    std::string shown = t.displayText();
    bool hint = shown.empty();
    if (hint) shown = t.placeholder;
    TextLook look;
    look.text = shown;
    look.px = float(px);
    const TextLayout& lay = p.layout(look);
    // Keep the caret in view: long texts slide left.
    float caretX = 0;
    if (t.focused && !hint) {
        // The caret is a byte offset; it is held within the text and moved back to the start of a
        // character, so substr does not cut one in half.
        size_t caret = utf8::floorBoundary(t.text(), std::min(t.caret, t.text().size()));
        std::string before = t.password ? std::string() : t.text().substr(0, caret);
        // A password is measured as one bullet per character, so the caret does not follow the
        // widths of the real letters.
        if (t.password)
            for (size_t n = utf8::count(t.text().substr(0, caret)); n > 0; --n) before += "\u2022";
        caretX = measureText(before, px, false);
    }
    // With the caret at 500 in an area 400 wide, the text slides left by 104 and the caret stands
    // at 396, just inside the right edge.
    float shift = std::max(0.f, caretX - aq.size.x + 4);
    // The extra pixel makes up for the fractions that the conversion to int drops.
    SDL_Rect clip{int(aq.centre.x - aq.size.x / 2), int(aq.centre.y - aq.size.y / 2),
                  int(aq.size.x + 1), int(aq.size.y + 1)};
    p.clip(&clip);
    float top = aq.centre.y - lay.height / 2;
    p.text(lay, {aq.centre.x - aq.size.x / 2 - shift, top}, aq.size.x, TextAlign::Left,
           hint ? theme::kFieldHint : theme::kFieldText, pl.alpha, false);
    // Lifted before the caret is drawn, and so that what is drawn next is not cut to this field.
    p.clip(nullptr);
    // On for 0.6 of each second.
    bool blinkOn = std::fmod(Time::unscaledTime(), 1.0f) < 0.6f;
    if (t.focused && blinkOn) {
        // A layout may have no lines or a line without height; the font size then stands in, so
        // the caret stays visible.
        float lineH = lay.lines.empty() ? float(px) : lay.lines[0].height;
        if (lineH <= 0) lineH = float(px);
        float x = aq.centre.x - aq.size.x / 2 + (hint ? 0 : caretX - shift);
        p.fillRect(x, aq.centre.y - lineH * 0.45f, std::max(2.f, 3 * aq.scale), lineH * 0.9f,
                   withAlpha(theme::kAccentDeep, pl.alpha));
    }
}

// Takes the widget non-const because drawing is where the text's height becomes known.
void drawScroll(Painter& p, const ui::Placed& pl, ScrollText& s) {
    int h = p.height();
    float k = Canvas::scale();
    Quad q = quadOf(pl, pl.box, k, h);
    if (s.background.a > 0) roundRect(p, q, s.cornerRadius, s.background, pl.alpha);
    float pad = s.padding * q.scale;
    TextLook look;
    look.text = s.text;
    look.rich = s.rich;
    look.px = s.fontSize * q.scale;
    // At least 1, because a wrap width of 0 would mean no wrapping at all.
    look.wrapWidth = std::max(1.f, q.size.x - 2 * pad);
    look.lineSpacing = 1.15f;
    // The two arms make this a temporary, so `lay` is a copy of the painter's layout, kept alive
    // by the const reference until the function ends.
    const TextLayout& lay = s.text.empty() ? TextLayout{} : p.layout(look);
    // Given back in reference pixels, the unit of `scroll`, and before `scroll` and maxScroll are
    // read below.
    s.setContentHeight(q.scale > 0 ? lay.height / q.scale : 0);
    float left = q.centre.x - q.size.x / 2 + pad, top = q.centre.y - q.size.y / 2 + pad;
    float bottom = q.centre.y + q.size.y / 2 - pad;
    SDL_Rect clip{int(left), int(top), int(q.size.x - 2 * pad + 1), int(bottom - top + 1)};
    p.clip(&clip);
    if (!s.text.empty())
        p.text(lay, {left, top - s.scroll * q.scale}, q.size.x - 2 * pad, TextAlign::Left, s.color,
               pl.alpha, false, top, bottom);
    p.clip(nullptr);
    // A thin bar shows where the view is in a long text.
    if (s.maxScroll() > 0) {
        float viewH = bottom - top, total = lay.height;
        // The bar takes the share of the view that the view takes of the text: at scale 1, a view
        // of 400 over a text of 1600 gives 100, and half scrolled it starts 150 down. It is kept
        // at 24 or more so that it stays visible.
        float barH = std::max(24.f * q.scale, viewH * viewH / std::max(total, viewH));
        float y = top + (viewH - barH) * (s.scroll / s.maxScroll());
        p.fillRect(q.centre.x + q.size.x / 2 - pad / 2 - 3 * q.scale, y, 4 * q.scale, barH,
                   withAlpha({1, 1, 1, 0.35f}, pl.alpha));
    }
}

// An empty label gives no texts, so the loop draws nothing.
void drawLabel(Painter& p, const ui::Placed& pl, const Label& l) {
    for (const WidgetText& t : textsOf(l, pl.box))
        drawText(p, pl, t, l.color, l.shadow, p.height());
}

}  // namespace

// The last parameter of each function is what names its widget type here, so a new drawer needs
// the same three parameters.
void drawers::addBuiltinWidgetDrawers() {
    addWidgetDrawer(drawPanel);
    addWidgetDrawer(drawImage);
    addWidgetDrawer(drawButton);
    addWidgetDrawer(drawToggle);
    addWidgetDrawer(drawInput);
    addWidgetDrawer(drawScroll);
    addWidgetDrawer(drawLabel);
}

}  // namespace qe::render
