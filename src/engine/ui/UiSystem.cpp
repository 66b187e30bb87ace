/*
 * Turns pointer, wheel and keyboard input into actions on the active scene's widgets. Text, edit
 * keys and wheel steps are queued as they arrive, and frame(), which install() hooks in after the
 * engine's input step, handles them together with the pointer. A press finds the topmost widget
 * with hitTest() and the component that acts for it with handlerFor(); the release must lead to
 * the same one to count. The press, focus and drag live in one shared State that reset() empties.
 */
#include "engine/ui/UiSystem.h"

#include <deque>
#include <memory>
#include <variant>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Words.h"

namespace qe::ui {
namespace {

// Components are held weakly because a scene may destroy them between frames; a lost one then
// reads as null.
struct State {
    std::weak_ptr<Component> pressed;  // the handler a held press started on
    std::weak_ptr<Component> focused;
    std::weak_ptr<Component> dragging;  // a scroll view being dragged
    float dragY = 0;
    std::deque<std::variant<std::string, Edit>> typing;
    float wheel = 0;
    int installation = 0;    // only the latest installed pass runs
    bool installed = false;  // language changes relabel the active scene
};
State& st() {
    static State s;
    return s;
}

// The lock ends on return, so the plain pointer is good only while the component's owner keeps it
// alive. Null means it is gone or of another type.
template <class T>
T* lockAs(const std::weak_ptr<Component>& w) {
    auto c = w.lock();
    return c ? dynamic_cast<T*>(c.get()) : nullptr;
}

bool visible(const Component& c) {
    return c.objectPtr() && c.isActiveAndEnabled() && !c.object().pendingDestroy();
}

// The component that acts on a press of `w`: itself or its nearest widget ancestor that does.
Widget* handlerFor(Widget* w) {
    for (Object* o = w ? w->objectPtr() : nullptr; o; o = o->parent()) {
        for (auto& c : o->components()) {
            auto* comp = c.get();
            if (!comp->isActiveAndEnabled()) continue;
            // A button that is not interactable ends the search with null instead of passing the
            // press to an ancestor. A press on a label inside a live button climbs to that button.
            if (auto* b = dynamic_cast<Button*>(comp)) return b->interactable ? b : nullptr;
            if (auto* t = dynamic_cast<Toggle*>(comp)) return t->interactable ? t : nullptr;
            if (auto* i = dynamic_cast<TextInput*>(comp)) return i->interactable ? i : nullptr;
            if (auto* s = dynamic_cast<ScrollText*>(comp)) return s;
        }
    }
    return nullptr;
}

// Runs code that may call handlers of the game. An exception is logged and stops here, so the rest
// of the frame's input is still handled.
template <class F>
void guarded(const char* what, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::error(std::string("ui ") + what + ": " + e.what());
    } catch (...) {
        Log::error(std::string("ui ") + what + ": unknown exception");
    }
}

void press(const Scene& scene, Vec2 p) {
    auto& s = st();
    Widget* hit = hitTest(scene, p);
    // What lands on a widget is the UI's, never also a tap on the game beneath it.
    if (hit) Input::claimPointer();
    Widget* h = handlerFor(hit);
    TextInput* focusedNow = lockAs<TextInput>(s.focused);
    // Pressing anything but the focused field ends its edit, even when nothing was hit. Pressing
    // the field itself keeps the edit and only moves the caret to the end.
    if (focusedNow && focusedNow != h) guarded("end edit", [&] { focus(nullptr); });
    s.pressed.reset();
    s.dragging.reset();
    if (!h) return;
    if (auto* b = dynamic_cast<Button*>(h)) b->pressed = true;
    if (auto* t = dynamic_cast<TextInput*>(h)) {
        if (focusedNow != t) focus(t);
        t->caretEnd();
    }
    if (dynamic_cast<ScrollText*>(h)) {
        s.dragging = h->weak_from_this();
        // Starting from the press position makes the first drag step 0.
        s.dragY = p.y;
    }
    s.pressed = h->weak_from_this();
}

void release(const Scene& scene, Vec2 p) {
    auto& s = st();
    Widget* start = lockAs<Widget>(s.pressed);
    // Cleared before the handlers below run, so a click that switches scenes leaves no old press
    // behind.
    s.pressed.reset();
    s.dragging.reset();
    if (!start) return;
    auto* b = dynamic_cast<Button*>(start);
    if (b) b->pressed = false;
    // Sliding off a button before letting go cancels the click, and so does hiding it in the
    // meantime.
    if (!visible(*start) || handlerFor(hitTest(scene, p)) != start) return;
    if (b) guarded("click", [&] { b->click(); });
    if (auto* t = dynamic_cast<Toggle*>(start)) guarded("toggle", [&] { t->toggle(); });
}

// Moves the focus from `t` to its next field when that one is shown; `t` follows.
bool moveOn(TextInput*& t) {
    TextInput* n = t->next.get();
    // False leaves the focus where it is: Tab then does nothing, while Enter ends the edit.
    if (!n || n == t || !visible(*n) || !n->interactable) return false;
    guarded("end edit", [&] { focus(n); });
    t = n;
    return true;
}

void applyTyping() {
    auto& s = st();
    TextInput* t = lockAs<TextInput>(s.focused);
    if (t && !visible(*t)) {
        // A field that was hidden while edited ends its edit.
        guarded("end edit", [&] { focus(nullptr); });
        t = nullptr;
    }
    // The queue is taken out first, so text queued by a handler during the loop waits for the next
    // frame. With no field in focus the batch is dropped and does not turn up in a field focused
    // later.
    auto queue = std::move(s.typing);
    s.typing.clear();
    if (!t) return;
    for (auto& item : queue) {
        if (auto* text = std::get_if<std::string>(&item)) {
            guarded("typing", [&] { t->insert(*text); });
            continue;
        }
        switch (std::get<Edit>(item)) {
            case Edit::Backspace:
                guarded("typing", [&] { t->backspace(); });
                break;
            case Edit::Delete:
                guarded("typing", [&] { t->deleteForward(); });
                break;
            case Edit::Left:
                t->moveCaret(-1);
                break;
            case Edit::Right:
                t->moveCaret(1);
                break;
            case Edit::Home:
                t->caretHome();
                break;
            case Edit::End:
                t->caretEnd();
                break;
            case Edit::Enter:
                if (t->onSubmit) {
                    // A copy is run, because ending the edit or the submit itself may replace the
                    // handler or destroy the field.
                    auto submit = t->onSubmit;
                    guarded("end edit", [&] { focus(nullptr); });
                    guarded("submit", submit);
                    return;  // what follows the submit has no field to go to
                }
                if (!moveOn(t)) {
                    guarded("end edit", [&] { focus(nullptr); });
                    return;
                }
                break;
            case Edit::Tab:
                moveOn(t);
                break;
        }
    }
}

void scrollWheel(const Scene& scene) {
    auto& s = st();
    if (s.wheel == 0) return;
    float steps = s.wheel;
    // Used up even if no scroll view is under the pointer, so old steps cannot move one later.
    s.wheel = 0;
    Widget* h = handlerFor(hitTest(scene, toCanvas(Input::mousePosition())));
    // One step scrolls three times the font size: two steps at size 32 move 192 reference pixels.
    if (auto* v = dynamic_cast<ScrollText*>(h)) v->scrollBy(steps * v->fontSize * 3);
}

}  // namespace

Vec2 toCanvas(Vec2 px) {
    return Canvas::fromScreen(px);
}

Widget* hitTest(const Scene& scene, Vec2 p) {
    std::vector<Placed> placed = place(scene);
    // The list is in draw order, so going backwards meets the topmost widget first.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (it->alpha <= 0.01f || !it->widget->blocksPointer()) continue;
        // The box is stored before its transform, so the point is taken back through the inverse
        // instead of turning the box.
        Vec2 q = it->xf.inverse().apply(p);
        if (it->box.contains(q)) return it->widget;
    }
    return nullptr;
}

void frame() {
    if (!SceneManager::hasActive()) return;
    const Scene& scene = SceneManager::active();
    applyWords(scene);
    auto& s = st();
    Vec2 p = toCanvas(Input::mousePosition());
    // A claim hides the press from the game, not from the UI.
    Input::PointerState pointer = Input::unclaimedPointer();
    // A press and its release may land in the same frame (a quick tap): both count, in order.
    if (pointer.down) press(scene, p);
    // Scrolls by the movement since the last frame, then remembers the new position for the next
    // one.
    if (auto* v = lockAs<ScrollText>(s.dragging); v && pointer.held) {
        v->scrollBy(p.y - s.dragY);
        s.dragY = p.y;
    }
    // While held, the button looks pressed only with the pointer over it, matching what a release
    // would do now.
    if (auto* b = lockAs<Button>(s.pressed); b && pointer.held)
        b->pressed = handlerFor(hitTest(scene, p)) == b;
    if (pointer.up) release(scene, p);
    // Comes after the pointer, so text typed in the same frame goes to the field just pressed.
    applyTyping();
    scrollWheel(scene);
}

void install(Engine& engine) {
    auto& s = st();
    // Earlier callbacks stay with their engine but go quiet: after a second install the count is
    // 2, and the callback holding 1 does nothing.
    int id = ++s.installation;
    engine.addAfterInput([id] {
        if (id == st().installation) frame();
    });
    s.installed = true;
}

void reset() {
    auto& s = st();
    if (auto* b = lockAs<Button>(s.pressed)) b->pressed = false;
    // The flag is cleared directly, without endEdit() as focus() would call, so dropping a scene
    // does not run the end of an edit.
    if (auto* t = lockAs<TextInput>(s.focused)) t->focused = false;
    s.pressed.reset();
    s.focused.reset();
    s.dragging.reset();
    s.typing.clear();
    s.wheel = 0;
}

void queueText(const std::string& utf8) {
    st().typing.emplace_back(utf8);
}
void queueEdit(Edit e) {
    st().typing.emplace_back(e);
}
void queueWheel(float steps) {
    // Steps add up until the next frame takes them all.
    st().wheel += steps;
}

bool installed() {
    return st().installed;
}

TextInput* focusedInput() {
    return lockAs<TextInput>(st().focused);
}

void focus(TextInput* input) {
    auto& s = st();
    TextInput* old = lockAs<TextInput>(s.focused);
    if (old == input) return;
    // Cleared before endEdit(), so code run from there already finds no field in focus. If it
    // throws, the new field is not focused either.
    s.focused.reset();
    if (old) old->endEdit();
    if (input) {
        input->focused = true;
        input->caretEnd();
        s.focused = input->weak_from_this();
    }
}

Button* findButtonByBinding(const std::string& binding) {
    if (!SceneManager::hasActive() || binding.empty()) return nullptr;
    Button* found = nullptr;
    SceneManager::active().walk([&](Object& o) {
        // The walk goes on after a match, so this check keeps the first button found.
        if (found || !o.activeInHierarchy()) return;
        for (auto* b : o.getComponents<Button>())
            if (b->enabled() && b->interactable && b->binding() == binding) {
                found = b;
                return;
            }
    });
    return found;
}

TextInput* findTextInput(const std::string& nameOrPath) {
    if (!SceneManager::hasActive()) return nullptr;
    const Scene& scene = SceneManager::active();
    // A slash makes the argument a path; otherwise it is looked up as a plain name.
    Object* o = nameOrPath.find('/') != std::string::npos ? scene.findByPath(nameOrPath)
                                                          : scene.find(nameOrPath);
    if (!o || !o->activeInHierarchy()) return nullptr;
    auto* t = o->getComponent<TextInput>();
    return t && t->enabled() ? t : nullptr;
}

namespace {
// Focus and presses go with the scene; language changes relabel again after the next install.
[[maybe_unused]] const bool kReset = ProcessState::onReset(ResetStage::Scenes, "ui", [] {
    // reset() does not touch `installed`, so it is cleared separately. The installation count is
    // kept, so an old callback's number is not handed out again.
    reset();
    st().installed = false;
});
}  // namespace

}  // namespace qe::ui
