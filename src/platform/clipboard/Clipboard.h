#pragma once
// The system clipboard (SDL's: the desktop's under X11 or Wayland, the phone's on Android). SDL
// keeps the clipboard with its video subsystem, so the first use starts that subsystem when no
// window has; without any video device the clipboard is unavailable and calls fail.
#include <string>

namespace qe {

class Clipboard {
  public:
    // Puts UTF-8 text on the clipboard. False (and a warning in the log) when it cannot.
    static bool setText(const std::string& text);
    // The clipboard's text; empty when there is none or no clipboard.
    static std::string text();
};

}  // namespace qe
