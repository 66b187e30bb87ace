#pragma once
// UI widgets on a canvas of reference size 720×1280, scaled uniformly to the game view. The
// reference canvas always fits the view; on a view of another aspect the canvas grows in the
// other direction (Canvas.h), so widgets anchored to an edge stay on that edge.
// Layout: `anchor` is a point of the parent box (the canvas for root widgets) in fractions
// (0,0 = bottom-left, 1,1 = top-right); `pos` is the pivot's offset from it in reference pixels
// (y up); `size` in reference pixels. With `stretch`, the widget covers its parent box instead,
// less `inset` on every side. A widget's object being hidden hides it and its children (panels
// are objects with a Panel widget and children). The object's local position (reference pixels),
// rotation and scale move, turn and scale the widget and its children about its pivot.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qe {

struct UiRect {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 pos;
    Vec2 size{200, 60};
    static UiRect at(Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
        UiRect r;
        r.anchor = anchor;
        r.pivot = pivot;
        r.pos = pos;
        r.size = size;
        return r;
    }
    bool stretch = false;
    float inset = 0;
};

// Which word id was last applied and in which language version (see L10n).
struct WordBinding {
    std::string id;
    uint64_t version = 0;
};

class Widget : public Component {
  public:
    UiRect rect;
    int order = 0;  // draw order among siblings (higher on top)
    void describe(Fields& f) override;
    // Reference-pixel rectangle (x, y of the bottom-left corner, w, h) after parent widgets,
    // before any object transform.
    struct Box {
        float x, y, w, h;
        bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
        Vec2 center() const { return {x + w / 2, y + h / 2}; }
    };
    Box box() const;
    // Whether a press on this widget stops presses reaching widgets beneath it.
    virtual bool blocksPointer() const { return false; }
    // Puts the current language's texts into the widget's word-bound texts, if it has any.
    virtual void applyWord() {}
};

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

// A text label. With `rich`, a small markup subset: <b>…</b>, <color=#rrggbb>…</color>,
// <size=N>…</size>. With `wordId`, the text follows the current language. Long texts wrap to the
// box width and, with `shrinkToFit`, shrink (down to 40 %) until they fit its height. With
// `ellipsize` the text stays on one line at a readable size (down to 75 %) and what still does
// not fit is cut with "…" (addresses and names the player typed).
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
    TextVAlign valign = TextVAlign::Middle;
    bool wrap = true;
    bool shrinkToFit = true;
    bool ellipsize = false;
    bool capitals = false;  // drawn in capitals (a button's caption), the text kept as it is
    bool shadow = true;     // a soft drop shadow under light text
    float lineSpacing = 1.1f;
    void describe(Fields& f) override;
    void awake() override;
    // Puts the current language's text of `wordId` into `text` when the language or the id
    // changed since the last time (code may overwrite `text` in between).
    void applyWord() override;
    WordBinding wordBinding;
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
    bool bold = true;
    float lip = 8;  // depth of the darker edge under the face (reference pixels)
    bool clickSound = true;

    void describe(Fields& f) override;
    bool blocksPointer() const override { return true; }
    void awake() override { applyWord(); }
    void bind(Component& c, const std::string& op);
    std::string binding() const;  // "type.operation", empty when unbound
    // Runs the bound operation (what a press does).
    void click();
    void applyWord() override;
    bool pressed = false;  // held down (drawing only)
    WordBinding wordBinding;
};

// A single-line text input. Values are UTF-8; a password input draws dots. Pasted text arrives
// as typing (the window layer inserts the clipboard on Ctrl+V), its line breaks dropped. The
// editing calls move and delete whole characters, never parts of one, and fire onValueChanged on a
// change.
class TextInput : public ComponentT<TextInput, Widget> {
  public:
    static constexpr const char* kTypeName = "InputField";
    std::string placeholder;
    std::string placeholderWordId;
    bool password = false;
    size_t maxBytes = 256;
    float fontSize = 32;
    bool interactable = true;
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onEndEdit;
    // Forms: Tab moves the focus to `next`; Enter runs onSubmit when it is set, else moves on to
    // `next` like Tab, else ends the edit.
    Ref<TextInput> next;
    std::function<void()> onSubmit;

    const std::string& text() const { return text_; }
    // Sets the text and fires the change event (what typing does).
    void setText(const std::string& t);
    // Sets the text silently (scene data).
    void setTextWithoutNotify(const std::string& t);
    void describe(Fields& f) override;
    bool blocksPointer() const override { return true; }

    // Typing at the caret: control characters and broken UTF-8 are dropped, and characters that
    // would pass maxBytes are left out.
    void insert(const std::string& utf8);
    void backspace();
    void deleteForward();
    void moveCaret(int characters);
    void caretHome() { caret = 0; }
    void caretEnd() { caret = text_.size(); }
    // Ends editing: drops the focus and fires onEndEdit.
    void endEdit();
    // What the field shows: the text, or one dot per character for a password.
    std::string displayText() const;
    void awake() override { applyWord(); }
    void applyWord() override;

    bool focused = false;
    size_t caret = 0;  // byte offset
    WordBinding wordBinding;

  private:
    void changed();
    std::string text_;
};

// An on/off switch with an optional caption on its right.
class Toggle : public ComponentT<Toggle, Widget> {
  public:
    static constexpr const char* kTypeName = "Toggle";
    std::function<void(bool)> onValueChanged;
    bool interactable = true;
    std::string caption;
    std::string captionWordId;
    float fontSize = 30;
    bool isOn() const { return on_; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on) { on_ = on; }
    void toggle() { setIsOn(!on_); }
    void describe(Fields& f) override;
    bool blocksPointer() const override { return true; }
    void awake() override { applyWord(); }
    void applyWord() override;
    WordBinding wordBinding;

  private:
    bool on_ = false;
};

// A filled shape, optionally filled radially (clockwise from the top) by `fillAmount`. With
// `ringThickness` above 0 the shape is a ring inscribed in the box (a progress ring).
class Image : public ComponentT<Image, Widget> {
  public:
    static constexpr const char* kTypeName = "Image";
    Color color = Color::rgb(255, 255, 255);
    bool radial = false;
    float fillAmount = 1;
    float cornerRadius = 0;
    float ringThickness = 0;
    std::string texture;  // name of a texture made at run time; empty = plain colour
    bool raycastTarget = true;
    void describe(Fields& f) override;
    bool blocksPointer() const override { return raycastTarget; }
    // Whether the point (canvas reference pixels) is inside the drawn (filled) part.
    bool fillCovers(Vec2 canvasPoint) const;
};

// A group shown and hidden as one, with an optional backdrop (flat or a vertical gradient from
// `color` at the bottom to `color2` at the top) and border. A visible backdrop takes presses.
class Panel : public ComponentT<Panel, Widget> {
  public:
    static constexpr const char* kTypeName = "Panel";
    Color color = Color::rgb(0, 0, 0, 0);
    float cornerRadius = 0;
    bool gradient = false;
    Color color2 = Color::rgb(0, 0, 0, 0);
    Color borderColor = Color::rgb(255, 255, 255, 0);
    float borderWidth = 0;
    void describe(Fields& f) override;
    bool blocksPointer() const override { return color.a > 0 || (gradient && color2.a > 0); }
};

// A scrolling view of a long text (logs): wraps to the box width, scrolls by dragging or the
// mouse wheel, and keeps following the end while it is scrolled to the end.
class ScrollText : public ComponentT<ScrollText, Widget> {
  public:
    static constexpr const char* kTypeName = "ScrollText";
    std::string text;
    bool rich = false;
    float fontSize = 24;
    Color color = Color::rgb(235, 238, 255);
    Color background = Color::rgb(10, 12, 30, 200);
    float cornerRadius = 16;
    float padding = 16;
    bool followEnd = true;

    float scroll = 0;         // reference pixels scrolled down from the top
    float contentHeight = 0;  // of the wrapped text, measured when drawn
    void scrollBy(float dy);  // positive = towards the end
    void scrollToEnd();
    float maxScroll() const;
    bool atEnd() const { return scroll >= maxScroll() - 0.5f; }
    // Drawing calls this with the measured height; keeps the end in view when following.
    void setContentHeight(float h);
    void describe(Fields& f) override;
    bool blocksPointer() const override { return true; }

  private:
    bool pinned_ = true;
};

}  // namespace qe
