// Simple stand-in menus for the start-up and the shop: a title and one big button.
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

void menu(qe::Scene& s, const std::string& heading, const std::string& headingWord,
          const std::string& target) {
    title(s, 260, heading, headingWord);
    auto& launcher = s.create("menu").addComponent<Launcher>();
    launcher.scene = target;
    button(s, "playButton", centre(0, -40, 420, 150), launcher, "play",
           {.word = "PLAY", .size = 56});
}

}  // namespace

void buildStartup(qe::Scene& s) {
    title(s, 80, "QUILLOMAR");
    auto& launcher = s.create("loader").addComponent<Launcher>();
    launcher.scene = "home";
    launcher.autoAfter = 1.0f;
    s.create("games").addComponent<GamesStartup>();
}

void buildShop(qe::Scene& s) {
    menu(s, {}, "BALLS", "main");
}

}  // namespace quillo::scenes
