/*
 * Turns a short description of a widget into a live component on a new object. Each builder
 * creates the object through Parent, adds the component, copies the rectangle and the look into
 * its fields, and returns a reference so the caller can adjust it further. The layout helpers turn
 * distances from an edge into signed offsets with y pointing up. Where a word id is given, it is
 * stored first and applied after the literal text.
 */
#include "engine/ui/Build.h"

namespace qe::ui {

namespace {
// `at` is a point in fractions of a box, from (0, 0) at the bottom left to (1, 1) at the top
// right. It serves as both of the points UiRect::at takes.
UiRect anchored(Vec2 at, float x, float y, float w, float h) {
    return UiRect::at(at, at, {x, y}, {w, h});
}
}  // namespace

UiRect top(float x, float y, float w, float h) {
    // Callers count down from the top edge while offsets run up, so y changes sign: top(0, 28,
    // 600, 80) gives the offset (0, -28).
    return anchored({0.5f, 1}, x, -y, w, h);
}
UiRect bottom(float x, float y, float w, float h) {
    return anchored({0.5f, 0}, x, y, w, h);
}
UiRect left(float x, float y, float w, float h) {
    return anchored({0, 0.5f}, x, y, w, h);
}
UiRect right(float x, float y, float w, float h) {
    // Likewise x counts inwards from the right edge, which is leftwards, hence the minus.
    return anchored({1, 0.5f}, -x, y, w, h);
}
UiRect centre(float x, float y, float w, float h) {
    return anchored({0.5f, 0.5f}, x, y, w, h);
}
UiRect topLeft(float x, float y, float w, float h) {
    return anchored({0, 1}, x, -y, w, h);
}
UiRect topRight(float x, float y, float w, float h) {
    return anchored({1, 1}, -x, -y, w, h);
}
UiRect bottomLeft(float x, float y, float w, float h) {
    return anchored({0, 0}, x, y, w, h);
}
UiRect bottomRight(float x, float y, float w, float h) {
    return anchored({1, 0}, -x, y, w, h);
}
UiRect fill(float inset) {
    UiRect r;
    r.stretch = true;
    r.inset = inset;
    return r;
}

Object& Parent::create(const std::string& name) const {
    // object_ is null when the Parent was made from a scene, and the new object then becomes a
    // root.
    return scene_->create(name, object_);
}

Panel& panel(Parent p, const std::string& name, UiRect rect, const PanelLook& s) {
    auto& w = p.create(name).addComponent<Panel>();
    w.rect = rect;
    w.color = s.color;
    w.cornerRadius = s.corner;
    // Without a top colour the widget's own gradient settings are left as they are.
    if (s.top) {
        w.gradient = true;
        w.color2 = *s.top;
    }
    w.borderColor = s.border;
    w.borderWidth = s.borderWidth;
    w.order = s.order;
    return w;
}

Label& label(Parent p, const std::string& name, UiRect rect, const LabelLook& s) {
    auto& l = p.create(name).addComponent<Label>();
    l.rect = rect;
    l.text = s.text;
    l.fontSize = s.size;
    l.color = s.color;
    l.bold = s.bold;
    l.align = s.align;
    l.valign = s.valign;
    l.rich = s.rich;
    l.shadow = s.shadow;
    l.order = s.order;
    l.ellipsize = s.ellipsize;
    l.capitals = s.capitals;
    if (!s.word.empty()) {
        l.wordId = s.word;
        l.applyWord();
    }
    return l;
}

// Takes the look by value, so setting `rich` does not touch the caller's copy.
Label& richLabel(Parent p, const std::string& name, UiRect rect, LabelLook s) {
    s.rich = true;
    return label(p, name, rect, s);
}

Button& button(Parent p, const std::string& name, UiRect rect, Component& target,
               const std::string& op, const ButtonLook& s) {
    auto& b = p.create(name).addComponent<Button>();
    b.rect = rect;
    // The style goes first because it also writes fontSize; an explicit size must come after it to
    // win. kPrimary with size 48 ends at 48, with size 0 at the style's 36.
    if (s.style) theme::style(b, *s.style);
    if (s.size > 0) b.fontSize = s.size;
    b.caption = s.caption;
    if (!s.word.empty()) {
        b.captionWordId = s.word;
        b.applyWord();
    }
    b.order = s.order;
    b.bind(target, op);
    return b;
}

TextInput& input(Parent p, const std::string& name, UiRect rect, const InputLook& s) {
    auto& t = p.create(name).addComponent<TextInput>();
    t.rect = rect;
    t.placeholder = s.hint;
    t.password = s.password;
    t.fontSize = s.size;
    if (!s.hintWord.empty()) {
        t.placeholderWordId = s.hintWord;
        t.applyWord();
    }
    return t;
}

Toggle& toggle(Parent p, const std::string& name, UiRect rect, const ToggleLook& s) {
    auto& t = p.create(name).addComponent<Toggle>();
    t.rect = rect;
    t.caption = s.caption;
    t.fontSize = s.size;
    t.setIsOnWithoutNotify(s.on);
    if (!s.word.empty()) {
        t.captionWordId = s.word;
        t.applyWord();
    }
    return t;
}

Image& image(Parent p, const std::string& name, UiRect rect, const ImageLook& s) {
    auto& img = p.create(name).addComponent<Image>();
    img.rect = rect;
    img.color = s.color;
    img.cornerRadius = s.corner;
    img.radial = s.radial;
    img.fillAmount = s.fill;
    img.ringThickness = s.ring;
    img.texture = s.texture;
    img.raycastTarget = s.takesPresses;
    return img;
}

Image& icon(Parent p, const std::string& name, UiRect rect, ImageLook s) {
    // Set after the caller's look, so it wins even if takesPresses was asked for.
    s.takesPresses = false;
    return image(p, name, rect, s);
}

// With no widget on it, the layout hands the parent's transform on unchanged, so the group's own
// position, rotation and scale do not move what is under it.
Object& group(Parent p, const std::string& name) {
    return p.create(name);
}

}  // namespace qe::ui
