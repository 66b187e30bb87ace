#pragma once
// Building widgets in a line each: where a box goes (anchored layout) and what it shows (a
// description in designated initializers; what it leaves out keeps the widget's own default).
//
//   auto& card = ui::panel(root, "card", ui::centre(0, 0, 660, 1090), {.color = theme::kPanel});
//   ui::label(card, "title", ui::top(0, 28, 600, 80), {.word = "GAMEOVER", .size = 60});
//   ui::button(card, "replay", ui::top(0, 956, 296, 100), gm, "relpay", {.word = "RESTART"});
//
// Offsets are reference pixels measured into the parent's box from the edge a box is anchored
// to; along a centred axis they run right and up. The screens of the game wrap these in its
// themed kit (src/scenes/Kit.h); platform screens (the games service's) use them as they are.
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/ui/Theme.h"
#include "engine/ui/Widget.h"

namespace qe::ui {

// ---- anchored layout

// x from the parent's centre (right), y down from its top edge.
UiRect top(float x, float y, float w, float h);
// x from the centre (right), y up from the bottom edge.
UiRect bottom(float x, float y, float w, float h);
// x in from the left edge, y from the middle (up).
UiRect left(float x, float y, float w, float h);
// x in from the right edge, y from the middle (up).
UiRect right(float x, float y, float w, float h);
// x, y from the centre (right, up).
UiRect centre(float x, float y, float w, float h);
// x in from the left edge, y down from the top edge; and the other corners alike.
UiRect topLeft(float x, float y, float w, float h);
UiRect topRight(float x, float y, float w, float h);
UiRect bottomLeft(float x, float y, float w, float h);
UiRect bottomRight(float x, float y, float w, float h);
// The whole parent box, less `inset` on every side.
UiRect fill(float inset = 0);

// ---- where a widget goes

// Under an object, or at the root of a scene.
class Parent {
  public:
    Parent(Scene& s) : scene_(&s) {}
    Parent(Object& o) : scene_(o.scene()), object_(&o) {}
    Parent(Component& c) : Parent(c.object()) {}
    Object& create(const std::string& name) const;

  private:
    Scene* scene_;
    Object* object_ = nullptr;
};

// ---- what it shows

struct LabelLook {
    std::string text;
    std::string word;  // a word id: the text follows the language
    float size = 36;
    Color color = Color::rgb(255, 255, 255);
    bool bold = false;
    TextAlign align = TextAlign::Center;
    bool rich = false;  // markup: <b>, <color=#rrggbb>, <size=N>
    bool shadow = true;
    TextVAlign valign = TextVAlign::Middle;
    int order = 0;
    bool ellipsize = false;  // one line, cut with "…" when too long
    bool capitals = false;   // drawn in capitals, as buttons' captions are
};

struct ButtonLook {
    std::string caption;
    std::string word;
    std::optional<theme::ButtonTheme> style;  // the widget's own colours when left out
    float size = 0;                           // caption size; 0 keeps the style's
    int order = 0;
};

struct InputLook {
    std::string hint;
    std::string hintWord;
    bool password = false;
    float size = 32;
};

struct ToggleLook {
    std::string caption;
    std::string word;
    bool on = false;
    float size = 30;
};

struct ImageLook {
    Color color = Color::rgb(255, 255, 255);
    float corner = 0;
    bool radial = false;  // filled clockwise from the top up to `fill`
    float fill = 1;
    float ring = 0;  // ring thickness; 0 = a filled shape
    std::string texture;
    bool takesPresses = true;
};

struct PanelLook {
    Color color = Color::rgb(0, 0, 0, 0);
    float corner = 0;
    std::optional<Color> top;  // a vertical gradient from `color` up to this
    Color border = Color::rgb(255, 255, 255, 0);
    float borderWidth = 0;
    int order = 0;
};

// ---- the widgets

Panel& panel(Parent p, const std::string& name, UiRect rect, const PanelLook& s = {});
Label& label(Parent p, const std::string& name, UiRect rect, const LabelLook& s = {});
// A label whose text may carry markup.
Label& richLabel(Parent p, const std::string& name, UiRect rect, LabelLook s = {});
// A button that runs `target`'s registered operation `op` (its binding is "Type.op").
Button& button(Parent p, const std::string& name, UiRect rect, Component& target,
               const std::string& op, const ButtonLook& s = {});
TextInput& input(Parent p, const std::string& name, UiRect rect, const InputLook& s = {});
Toggle& toggle(Parent p, const std::string& name, UiRect rect, const ToggleLook& s = {});
Image& image(Parent p, const std::string& name, UiRect rect, const ImageLook& s = {});
// A picture that lets presses through to what lies beneath.
Image& icon(Parent p, const std::string& name, UiRect rect, ImageLook s = {});
// An object without a widget of its own (a group to show and hide).
Object& group(Parent p, const std::string& name);

// Hides what was just built, for a panel shown later. Component handles (Ref, ObjRef) take the
// widgets and objects built here as they are: gm.scrm = ui::label(...).
template <class W>
W& hidden(W& w) {
    w.object().setActive(false);
    return w;
}
inline Object& hidden(Object& o) {
    o.setActive(false);
    return o;
}

}  // namespace qe::ui
