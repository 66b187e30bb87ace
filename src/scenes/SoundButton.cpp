/*
 * Registers the menu art first, since the icons use its textures, then hangs the button under the
 * manager's object and hands the manager both icons, so the returned reference is already wired.
 */
#include "scenes/SoundButton.h"

#include "frontend/SoundManager.h"
#include "scenes/Art.h"
#include "scenes/Kit.h"

namespace quillo::scenes {

using namespace kit;

frontend::SoundManager& soundButton(qe::ui::Parent p, qe::UiRect rect, int order) {
    art::registerMenuArt();
    qe::Object& holder = group(p, "SoundManager");
    auto& sound = holder.addComponent<frontend::SoundManager>();
    auto& b = button(holder, "soundButton", rect, sound, "OnButtonPress",
                     {.style = theme::kRound, .order = order});
    sound.soundOnIcon = icon(b, "soundOnIcon", fill(14), {.texture = art::kSoundOn});
    sound.soundffIcon = icon(b, "soundffIcon", fill(14), {.texture = art::kSoundOff});
    return sound;
}

}  // namespace quillo::scenes
