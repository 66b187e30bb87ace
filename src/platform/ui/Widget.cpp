/*
 * Lays out widgets relative to their nearest widget ancestor and carries the state changes of
 * buttons, text inputs and toggles to their listeners. Setters notify only when the value differs
 * from the current one.
 */
#include "platform/ui/Widget.h"

#include "platform/engine/Object.h"

namespace qe {

namespace {
constexpr float kCanvasW = 720, kCanvasH = 1280;
}

void Widget::describe(Fields& f) {
    f.field("pos", rect.pos);
    f.field("size", rect.size);
}

Widget::Box Widget::box() const {
    Box parent{0, 0, kCanvasW, kCanvasH};
    // Objects without a widget are skipped. The first ancestor with one supplies its own box,
    // worked out the same way; with none, the 720×1280 canvas is used.
    for (Object* p = objectPtr() ? object().parent() : nullptr; p; p = p->parent())
        if (auto* w = p->getComponent<Widget>()) {
            parent = w->box();
            break;
        }
    // The anchor picks a point in the parent and the pivot the point of this widget placed there:
    // on the bare canvas, anchor and pivot 0.5, pos 0 and size 200×100 give a corner at (260,
    // 590).
    float ax = parent.x + rect.anchor.x * parent.w + rect.pos.x;
    float ay = parent.y + rect.anchor.y * parent.h + rect.pos.y;
    return {ax - rect.pivot.x * rect.size.x, ay - rect.pivot.y * rect.size.y, rect.size.x,
            rect.size.y};
}

void Label::describe(Fields& f) {
    f.field("text", text);
}
void Label::awake() {}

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

void Button::click() {
    if (!interactable) return;
    // A live bound target wins over onClick, which runs only when there is no target or operation.
    if (auto* t = target.get(); t && !operation.empty()) {
        t->callOperation(operation);
    } else if (onClick) {
        onClick();
    }
}

void TextInput::setText(const std::string& t) {
    if (t == text_) return;
    text_ = t.size() > maxBytes ? t.substr(0, maxBytes) : t;
    caret = text_.size();
    if (onValueChanged) onValueChanged(text_);
}

void TextInput::describe(Fields& f) {
    f.field("text", text_);
}

void Toggle::setIsOn(bool on) {
    // Stopping on an equal value also lets a listener set the same state again without calling
    // itself endlessly.
    if (on == on_) return;
    on_ = on;
    if (onValueChanged) onValueChanged(on_);
}

void Toggle::describe(Fields& f) {
    f.field("isOn", on_);
}

void Image::describe(Fields& f) {
    f.field("fillAmount", fillAmount);
}
void Panel::describe(Fields&) {}

}  // namespace qe
