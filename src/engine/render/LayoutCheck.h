#pragma once
// The layout faults of the active screen as a player would see them, at the current screen
// size: a visible text that does not fit its box (it overflows, or a word breaks between
// characters), two visible texts drawn over each other (unless an opaque widget between them
// hides the lower one there), a visible button partly off the screen or partly under another
// widget. What lies wholly under an opaque widget or a widget that takes every press over it (a
// dialog's backdrop) is not visible and is not checked.
#include <string>
#include <vector>

#include "engine/core/Scene.h"

namespace qe::render {

// One line per fault, naming the widgets by path.
std::vector<std::string> layoutFaults(const Scene& scene);

}  // namespace qe::render
