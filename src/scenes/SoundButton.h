#pragma once
// The sound button every scene with sound carries: a round button with the on and off icons,
// run by a SoundManager on its own object.
#include "engine/ui/Build.h"

namespace quillo::frontend {
class SoundManager;
}

namespace quillo::scenes {

frontend::SoundManager& soundButton(qe::ui::Parent p, qe::UiRect rect, int order = 0);

}  // namespace quillo::scenes
