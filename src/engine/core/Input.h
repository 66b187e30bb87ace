#pragma once
// Polled input. "Down" flags are true for exactly the frame in which the press arrived. A press
// the UI takes (it landed on a button, a pop-up or an overlay) is claimed: from then until the
// pointer is lifted the game's pointer queries see no press, so a tap on a widget never also
// reaches the round beneath it.
#include <set>
#include <string>

#include "engine/core/Math.h"

namespace qe {

enum class Key { Space, Escape, Back, Left, Right, Up, Down, Enter, Backspace, Tab, Other };
Key keyFromName(const std::string& name);  // "space", "escape", … ; Key::Other when unknown

class Input {
  public:
    // Primary pointer: mouse button 0 or a touch.
    static bool getMouseButtonDown(int button);
    static bool getMouseButton(int button);
    static bool getMouseButtonUp(int button);
    static bool getKeyDown(Key key);
    static bool getKey(Key key);
    // Pointer position in screen pixels, origin at the bottom-left (as the camera measures).
    static Vec2 mousePosition();
    // The UI pass claims the current press; the next press starts unclaimed. It reads the
    // press as it is, claimed or not.
    static void claimPointer();
    static bool pointerClaimed();
    struct PointerState {
        bool down, held, up;
    };
    static PointerState unclaimedPointer();

    // Fed by the window's input feed and the automation driver; queued presses land on the next
    // frame.
    static void queuePointerDown(Vec2 screenPixels);
    static void queuePointerUp(Vec2 screenPixels);
    static void queuePointerMove(Vec2 screenPixels);
    static void queueKeyDown(Key key);
    static void queueKeyUp(Key key);

  private:
    friend class Engine;
    // Step 1 of the frame.
    static void poll();
    static void reset();
};

}  // namespace qe
