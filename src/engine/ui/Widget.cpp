/*
 * Implements widget layout, word-bound texts and the state changes behind buttons, inputs, toggles
 * and scrolling views. Boxes are worked out on demand through the parent chain, so nothing needs
 * refreshing after a rect changes. Text edits first bring the caret to a character start, then
 * change the text, and call the listener last, when text and caret agree again.
 */
#include "engine/ui/Widget.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Geometry.h"
#include "engine/ui/Utf8.h"
#include "engine/ui/Words.h"

namespace qe {

namespace {
// True when the word id or the language changed since `b` was last applied.
bool stale(const std::string& wordId, WordBinding& b) {
    // Clearing the binding makes a later return to the same id count as a change, so its text is
    // applied again.
    if (wordId.empty()) {
        b = {};
        return false;
    }
    uint64_t v = ui::wordsVersion();
    if (b.version == v && b.id == wordId) return false;
    b.version = v;
    b.id = wordId;
    return true;
}
}  // namespace

void Widget::describe(Fields& f) {
    f.field("pos", rect.pos);
    f.field("size", rect.size);
}

Widget::Box Widget::box() const {
    Vec2 canvas = Canvas::size();
    Box parent{0, 0, canvas.x, canvas.y};
    // The nearest ancestor with a widget sets the parent box; objects without one are passed over.
    // With none, the canvas is the parent.
    for (Object* p = objectPtr() ? object().parent() : nullptr; p; p = p->parent())
        if (auto* w = p->getComponent<Widget>()) {
            parent = w->box();
            break;
        }
    if (rect.stretch) {
        float i = rect.inset;
        return {parent.x + i, parent.y + i, std::max(0.f, parent.w - 2 * i),
                std::max(0.f, parent.h - 2 * i)};
    }
    // On a 720×1280 parent, anchor and pivot (0.5, 0.5), pos 0 and size 200×60 put the pivot at
    // (360, 640) and the corner at (260, 610).
    float ax = parent.x + rect.anchor.x * parent.w + rect.pos.x;
    float ay = parent.y + rect.anchor.y * parent.h + rect.pos.y;
    return {ax - rect.pivot.x * rect.size.x, ay - rect.pivot.y * rect.size.y, rect.size.x,
            rect.size.y};
}

void Label::describe(Fields& f) {
    f.field("text", text);
}
void Label::awake() {
    applyWord();
}
void Label::applyWord() {
    if (stale(wordId, wordBinding)) text = ui::wordText(wordId);
}

void Button::describe(Fields& f) {
    f.field("interactable", interactable);
}

void Button::bind(Component& c, const std::string& op) {
    target = Ref<Component>(&c);
    operation = op;
}

std::string Button::binding() const {
    auto* t = target.get();
    return t && !operation.empty() ? std::string(t->typeName()) + "." + operation : std::string();
}

// A bound operation wins over onClick, which runs only when the target is gone or the operation is
// empty.
void Button::click() {
    if (!interactable) return;
    if (clickSound) Audio::playOneShot("click", 0.6f);
    if (auto* t = target.get(); t && !operation.empty()) {
        t->callOperation(operation);
    } else if (onClick) {
        onClick();
    }
}

void Button::applyWord() {
    if (stale(captionWordId, wordBinding)) caption = ui::wordText(captionWordId);
}

// An unchanged text returns early, leaving the caret where it is and firing no event.
void TextInput::setText(const std::string& t) {
    std::string next = t.substr(0, utf8::fit(t, maxBytes));
    if (next == text_) return;
    text_ = std::move(next);
    caret = text_.size();
    changed();
}

void TextInput::setTextWithoutNotify(const std::string& t) {
    text_ = t;
    caret = std::min(caret, text_.size());
}

void TextInput::changed() {
    if (onValueChanged) onValueChanged(text_);
}

void TextInput::insert(const std::string& utf8In) {
    std::string add = utf8::clean(utf8In);
    caret = utf8::floorBoundary(text_, std::min(caret, text_.size()));
    // The text may already be longer than maxBytes, as setTextWithoutNotify does not cut it; a
    // plain unsigned subtraction would then wrap to a huge room.
    size_t room = text_.size() < maxBytes ? maxBytes - text_.size() : 0;
    add.resize(utf8::fit(add, room));
    if (add.empty()) return;
    text_.insert(caret, add);
    caret += add.size();
    changed();
}

void TextInput::backspace() {
    caret = utf8::floorBoundary(text_, std::min(caret, text_.size()));
    if (caret == 0) return;
    size_t from = utf8::prev(text_, caret);
    text_.erase(from, caret - from);
    caret = from;
    changed();
}

void TextInput::deleteForward() {
    caret = utf8::floorBoundary(text_, std::min(caret, text_.size()));
    if (caret >= text_.size()) return;
    text_.erase(caret, utf8::next(text_, caret) - caret);
    changed();
}

void TextInput::moveCaret(int characters) {
    caret = utf8::floorBoundary(text_, std::min(caret, text_.size()));
    // Only one of the two loops runs, depending on the sign. Steps past either end leave the caret
    // there, as next and prev stop at the bounds.
    for (; characters > 0; --characters) caret = utf8::next(text_, caret);
    for (; characters < 0; ++characters) caret = utf8::prev(text_, caret);
}

void TextInput::endEdit() {
    if (!focused) return;
    // Cleared before the callback, so an endEdit call from inside it returns at once.
    focused = false;
    if (onEndEdit) onEndEdit(text_);
}

std::string TextInput::displayText() const {
    if (!password) return text_;
    std::string dots;
    // Counts characters, not bytes, so "é" shows one dot. The caret is an offset into text_ and
    // does not index this string.
    for (size_t n = utf8::count(text_); n > 0; --n) dots += "\u2022";
    return dots;
}

void TextInput::applyWord() {
    if (stale(placeholderWordId, wordBinding)) placeholder = ui::wordText(placeholderWordId);
}

void TextInput::describe(Fields& f) {
    // Under this name the inspector masks the value, so a password never reaches its output.
    f.field(password ? "password" : "text", text_);
    f.field("next", next);
}

void Toggle::setIsOn(bool on) {
    if (on == on_) return;
    // Stored before the callback, so a listener reading isOn() sees the new value, and setting
    // that same value again does not recurse.
    on_ = on;
    if (onValueChanged) onValueChanged(on_);
}

void Toggle::describe(Fields& f) {
    f.field("isOn", on_);
}

void Toggle::applyWord() {
    if (stale(captionWordId, wordBinding)) caption = ui::wordText(captionWordId);
}

void Image::describe(Fields& f) {
    f.field("fillAmount", fillAmount);
}

bool Image::fillCovers(Vec2 p) const {
    Box b = box();
    if (!b.contains(p)) return false;
    Vec2 d = p - b.center();
    if (ringThickness > 0) {
        // The ring lies between outer - ringThickness and outer: a 100×80 box with thickness 10
        // accepts distances from 30 to 40 from the centre.
        float outer = std::min(b.w, b.h) / 2;
        float r = d.length();
        if (r > outer || r < outer - ringThickness) return false;
    }
    return !radial || radialFillCovers(fillAmount, d);
}

void Panel::describe(Fields&) {}

float ScrollText::maxScroll() const {
    // Padding counts at top and bottom: content 600, padding 16 and box height 400 give 232.
    // Content that fits gives 0.
    return std::max(0.f, contentHeight + 2 * padding - box().h);
}

void ScrollText::scrollBy(float dy) {
    scroll = std::clamp(scroll + dy, 0.f, maxScroll());
    // Scrolling away from the end stops the following; coming back to within half a pixel resumes
    // it.
    pinned_ = atEnd();
}

void ScrollText::scrollToEnd() {
    scroll = maxScroll();
    pinned_ = true;
}

void ScrollText::setContentHeight(float h) {
    contentHeight = h;
    // Uses the remembered pin, because once the content has grown, the old scroll position no
    // longer counts as the end.
    if (followEnd && pinned_)
        scroll = maxScroll();
    else
        scroll = std::clamp(scroll, 0.f, maxScroll());
}

void ScrollText::describe(Fields& f) {
    f.field("text", text);
}

}  // namespace qe
