/*
 * Collects pointer and key events as they arrive and applies them together in poll(), so flags and
 * positions hold still between polls. Down and up flags last until the next poll, while held state
 * lasts until a release event. A claim hides the pointer flags from the mouse queries but leaves
 * the position, the keys and unclaimedPointer() as they are.
 */
#include "engine/core/Input.h"

#include <vector>

namespace qe {
namespace {
// pos matters only for pointer events and key only for key events.
struct Event {
    enum Kind { PointerDown, PointerUp, PointerMove, KeyDown, KeyUp } kind;
    Vec2 pos;
    Key key = Key::Other;
};
struct InputState {
    std::vector<Event> queued;
    bool pointerHeld = false, pointerDown = false, pointerUp = false;
    bool claimed = false;  // the current press belongs to the UI
    Vec2 pointer;
    std::set<Key> held, down;
};
InputState& st() {
    static InputState s;
    return s;
}
}  // namespace

// Matching is case-sensitive, and all unknown names share Key::Other, so they cannot be told apart
// when held.
Key keyFromName(const std::string& n) {
    if (n == "space") return Key::Space;
    if (n == "escape") return Key::Escape;
    if (n == "back") return Key::Back;
    if (n == "left") return Key::Left;
    if (n == "right") return Key::Right;
    if (n == "up") return Key::Up;
    if (n == "down") return Key::Down;
    if (n == "enter" || n == "return") return Key::Enter;
    if (n == "backspace") return Key::Backspace;
    if (n == "tab") return Key::Tab;
    return Key::Other;
}

bool Input::getMouseButtonDown(int b) {
    // Only button 0 exists here; any other number gives false.
    return b == 0 && st().pointerDown && !st().claimed;
}
bool Input::getMouseButton(int b) {
    return b == 0 && st().pointerHeld && !st().claimed;
}
bool Input::getMouseButtonUp(int b) {
    return b == 0 && st().pointerUp && !st().claimed;
}
void Input::claimPointer() {
    st().claimed = true;
}
bool Input::pointerClaimed() {
    return st().claimed;
}
Input::PointerState Input::unclaimedPointer() {
    return {st().pointerDown, st().pointerHeld, st().pointerUp};
}
bool Input::getKeyDown(Key k) {
    return st().down.count(k) > 0;
}
bool Input::getKey(Key k) {
    return st().held.count(k) > 0;
}
Vec2 Input::mousePosition() {
    return st().pointer;
}

void Input::queuePointerDown(Vec2 p) {
    st().queued.push_back({Event::PointerDown, p});
}
void Input::queuePointerUp(Vec2 p) {
    st().queued.push_back({Event::PointerUp, p});
}
void Input::queuePointerMove(Vec2 p) {
    st().queued.push_back({Event::PointerMove, p});
}
void Input::queueKeyDown(Key k) {
    st().queued.push_back({Event::KeyDown, {}, k});
}
void Input::queueKeyUp(Key k) {
    st().queued.push_back({Event::KeyUp, {}, k});
}

void Input::poll() {
    auto& s = st();
    // A claim lasts through the frame in which its press is lifted.
    if (s.pointerUp) s.claimed = false;
    s.pointerDown = s.pointerUp = false;
    s.down.clear();
    // Events apply in arrival order. A press and release queued for the same frame leave down and
    // up true and held false, so a quick tap is still seen.
    for (const auto& e : s.queued) {
        switch (e.kind) {
            case Event::PointerDown:
                // A new press starts unclaimed even if the release of the last one never arrived.
                s.claimed = false;
                s.pointer = e.pos;
                s.pointerDown = true;
                s.pointerHeld = true;
                break;
            case Event::PointerUp:
                s.pointer = e.pos;
                s.pointerUp = true;
                s.pointerHeld = false;
                break;
            case Event::PointerMove:
                s.pointer = e.pos;
                break;
            case Event::KeyDown:
                // A repeated KeyDown for a key already held does not count as a new press.
                if (!s.held.count(e.key)) s.down.insert(e.key);
                s.held.insert(e.key);
                break;
            case Event::KeyUp:
                // Leaves down alone, so a key tapped within one frame still reports getKeyDown.
                s.held.erase(e.key);
                break;
        }
    }
    s.queued.clear();
}

void Input::reset() {
    // Also discards events still queued and forgets held keys.
    st() = InputState{};
}

}  // namespace qe
