// Simple stand-in menu for the start-up: a title and the loader.
#include "scenes/Kit.h"
#include "scenes/Launcher.h"
#include "scenes/Scenes.h"
#include "scenes/StandIns.h"

namespace quillo::scenes {
namespace {

using namespace kit;

// The game's name, or a localized heading.
void title(qe::Scene& s, float y, const std::string& text, const std::string& word = {}) {
    label(s, "title", centre(0, y, 680, 120),
          {.text = text, .word = word, .size = 84, .color = theme::kAccent, .bold = true});
}

}  // namespace

void buildStartup(qe::Scene& s) {
    title(s, 80, "QUILLOMAR");
    auto& launcher = s.create("loader").addComponent<Launcher>();
    launcher.scene = "home";
    launcher.autoAfter = 1.0f;
    s.create("games").addComponent<GamesStartup>();
}

}  // namespace quillo::scenes
