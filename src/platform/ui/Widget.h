#pragma once
// UI widgets on a canvas of reference size 720×1280 (scaled to the window). Layout: `anchor` is
// a point of the canvas in fractions (0,0 = bottom-left, 1,1 = top-right); `pos` is the pivot's
// offset from it in reference pixels (y up); `size` in reference pixels. A widget's object being
// hidden hides it and its children (panels are objects with a Panel widget and children).
#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace qe {

struct UiRect {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 pos;
    Vec2 size{200, 60};
};

class Widget : public Component {
  public:
    UiRect rect;
    int order = 0;  // draw order among siblings (higher on top)
    void describe(Fields& f) override;
    // Reference-pixel rectangle (x, y of the bottom-left corner, w, h) after parent widgets.
    struct Box {
        float x, y, w, h;
        bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    };
    Box box() const;
};

enum class TextAlign { Left, Center, Right };

// A text label. With `rich`, a small markup subset: <b>…</b>, <color=#rrggbb>…</color>,
// <size=N>…</size>. With `wordId`, the text follows the current language.
class Label : public ComponentT<Label, Widget> {
  public:
    static constexpr const char* kTypeName = "Text";
    std::string text;
    bool rich = false;
    std::string wordId;
    float fontSize = 36;
    bool bold = false;
    Color color = Color::rgb(255, 255, 255);
    TextAlign align = TextAlign::Center;
    void describe(Fields& f) override;
    void awake() override;
};

// A button bound to an operation of a component ("gameManager.relpay").
class Button : public ComponentT<Button, Widget> {
  public:
    static constexpr const char* kTypeName = "Button";
    Ref<Component> target;
    std::string operation;
    std::function<void()> onClick;  // used when no target operation is bound
    bool interactable = true;
    std::string caption;  // drawn centred when set
    std::string captionWordId;
    Color normal = Color::rgb(255, 184, 0);
    Color pressedColor = Color::rgb(214, 140, 0);
    Color disabledColor = Color::rgb(120, 120, 120);
    Color textColor = Color::rgb(40, 24, 0);
    float fontSize = 34;
    float cornerRadius = 24;

    void describe(Fields& f) override;
    void bind(Component& c, const std::string& op);
    std::string binding() const;  // "type.operation", empty when unbound
    // Runs the bound operation (what a press does).
    void click();
    bool pressed = false;  // held down (drawing only)
};

// A single-line text input. Values are UTF-8; a password input draws dots.
class TextInput : public ComponentT<TextInput, Widget> {
  public:
    static constexpr const char* kTypeName = "InputField";
    std::string placeholder;
    std::string placeholderWordId;
    bool password = false;
    size_t maxBytes = 256;
    float fontSize = 32;
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onEndEdit;

    const std::string& text() const { return text_; }
    // Sets the text and fires the change event (what typing does).
    void setText(const std::string& t);
    // Sets the text silently (scene data).
    void setTextWithoutNotify(const std::string& t) { text_ = t; }
    void describe(Fields& f) override;
    bool focused = false;
    size_t caret = 0;  // byte offset

  private:
    std::string text_;
};

class Toggle : public ComponentT<Toggle, Widget> {
  public:
    static constexpr const char* kTypeName = "Toggle";
    std::function<void(bool)> onValueChanged;
    bool isOn() const { return on_; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on) { on_ = on; }
    void describe(Fields& f) override;

  private:
    bool on_ = false;
};

// A filled shape, optionally filled radially (clockwise from the top) by `fillAmount`.
class Image : public ComponentT<Image, Widget> {
  public:
    static constexpr const char* kTypeName = "Image";
    Color color = Color::rgb(255, 255, 255);
    bool radial = false;
    float fillAmount = 1;
    float cornerRadius = 0;
    std::string texture;  // name of a texture made at run time; empty = plain colour
    void describe(Fields& f) override;
};

// A group shown and hidden as one, with an optional backdrop.
class Panel : public ComponentT<Panel, Widget> {
  public:
    static constexpr const char* kTypeName = "Panel";
    Color color = Color::rgb(0, 0, 0, 0);
    float cornerRadius = 0;
    void describe(Fields& f) override;
};

}  // namespace qe
