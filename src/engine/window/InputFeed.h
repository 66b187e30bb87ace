#pragma once
// Where the platform's input enters the game: the desktop window's SDL events and the browser's
// events alike are turned into these calls. Pointer and keys go to Input for the next frame;
// typing, edit keys and the wheel go to the UI, edit keys only while a text input has focus.
#include <optional>
#include <string>

#include "engine/core/Input.h"
#include "engine/core/Math.h"
#include "engine/ui/UiSystem.h"

namespace qe::window {

// Positions are game-view pixels, origin bottom-left, y up (as Input measures).
void pointerDown(Vec2 viewPixels);
void pointerUp(Vec2 viewPixels);
void pointerMove(Vec2 viewPixels);

// A key went down. `edit` is what the key does inside a text field (none for most keys); a
// repeat edits again but is not a new press for the game.
void keyDown(Key key, std::optional<ui::Edit> edit, bool repeat);
void keyUp(Key key);

// Text typed or pasted, in UTF-8.
void typed(const std::string& utf8);
// Wheel steps; positive scrolls towards the end.
void wheel(float steps);

// True while a text input has focus: the on-screen keyboard and the IME follow it.
bool wantsText();

}  // namespace qe::window
