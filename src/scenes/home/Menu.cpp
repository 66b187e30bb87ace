// The home menu, until its real screen replaces it: the game's name and a play button.
#include "scenes/Kit.h"
#include "scenes/Launcher.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

using namespace kit;

void buildMenu(qe::Scene& s, Hub& hub) {
    qe::Object& homePanel = group(s, "Home");
    hub.homePanel = &homePanel;
    label(homePanel, "title", centre(0, 260, 680, 120),
          {.text = "QUILLOMAR", .size = 84, .color = theme::kAccent, .bold = true});
    auto& launcher = homePanel.addComponent<Launcher>();
    launcher.scene = "main";
    button(homePanel, "playButton", centre(0, -40, 420, 150), launcher, "play",
           {.word = "PLAY", .size = 56});
}

}  // namespace quillo::scenes::home
