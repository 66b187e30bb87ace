/*
 * Thin forwarding that keeps no state: focus is asked of the UI anew wherever it matters.
 */
#include "engine/window/InputFeed.h"

namespace qe::window {

void pointerDown(Vec2 p) {
    Input::queuePointerDown(p);
}
void pointerUp(Vec2 p) {
    Input::queuePointerUp(p);
}
void pointerMove(Vec2 p) {
    Input::queuePointerMove(p);
}

// With a field focused, a first Backspace queues both a key down and an edit, a repeat the edit
// alone.
void keyDown(Key key, std::optional<ui::Edit> edit, bool repeat) {
    if (!repeat) Input::queueKeyDown(key);
    if (edit && ui::focusedInput()) ui::queueEdit(*edit);
}

void keyUp(Key key) {
    Input::queueKeyUp(key);
}

void typed(const std::string& utf8) {
    if (!utf8.empty()) ui::queueText(utf8);
}

void wheel(float steps) {
    ui::queueWheel(steps);
}

bool wantsText() {
    return ui::focusedInput() != nullptr;
}

}  // namespace qe::window
