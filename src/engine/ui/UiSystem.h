#pragma once
// The UI pass, run right after input each frame: labels follow the language, and the primary
// pointer presses buttons, toggles and text inputs (topmost first; a widget with a visible
// backdrop shields what lies beneath it). A button or toggle acts when the press is released
// over it. A press that lands on any widget taking presses is claimed (Input::claimPointer): the
// game's pointer queries no longer see it, so a tap on a button, pop-up or overlay never also
// kicks the ball; presses that land on no such widget still reach the round.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widget.h"

namespace qe {
class Engine;
}

namespace qe::ui {

// Adds the pass to the engine. Installing again (on this engine or a new one) retires the
// earlier pass, so a frame never runs it twice.
void install(Engine& engine);
// Whether a pass is installed (since the last process reset).
bool installed();
// The pass itself over the active scene (tests may call it on their own).
void frame();
// Resets focus, presses and queued typing (between tests, at scene changes).
void reset();

// Typing, fed by the window's input feed; applied to the focused text input by the next pass.
void queueText(const std::string& utf8);
enum class Edit { Backspace, Delete, Left, Right, Home, End, Enter, Tab };
void queueEdit(Edit e);
// Mouse wheel steps over the widget under the pointer; positive scrolls towards the end.
void queueWheel(float steps);

TextInput* focusedInput();
void focus(TextInput* input);  // nullptr ends editing

// The topmost widget that takes presses at a canvas point (reference pixels), or nullptr.
Widget* hitTest(const Scene& scene, Vec2 canvasPoint);
// Game-view pixels (origin bottom-left) to canvas reference pixels.
Vec2 toCanvas(Vec2 screenPixels);

// A visible, interactable button bound to "type.operation" in the active scene.
Button* findButtonByBinding(const std::string& binding);
// A visible text input by object name or path in the active scene.
TextInput* findTextInput(const std::string& nameOrPath);

}  // namespace qe::ui
