// Simple stand-in menus: a title and one big button; the home menu also signs a player in.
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

// E-mail sign-in at the bottom of the home menu, until the membership screen replaces it.
void signIn(qe::Scene& s) {
    auto& form = s.create("signIn").addComponent<SignInStandIn>();
    form.email = input(s, "email", bottom(0, 388, 560, theme::kFieldHeight),
                       {.hint = "e-mail", .hintWord = "EmailAdress"});
    form.password = input(s, "password", bottom(0, 288, 560, theme::kFieldHeight),
                          {.hintWord = "Password", .password = true});
    themedButton(s, "signInButton", bottom(0, 170, 560, theme::kButtonHeight), theme::kSecondary,
                 "LOGin", form, "SignIn");
    form.statusLabel = label(s, "signInStatus", bottom(0, 100, 640, 60),
                             {.size = theme::kSizeBody, .color = theme::kTextSoft});
}

}  // namespace

void buildStartup(qe::Scene& s) {
    title(s, 80, "QUILLOMAR");
    auto& launcher = s.create("loader").addComponent<Launcher>();
    launcher.scene = "home";
    launcher.autoAfter = 1.0f;
    s.create("games").addComponent<GamesStartup>();
}

void buildHome(qe::Scene& s) {
    menu(s, "QUILLOMAR", {}, "main");
    signIn(s);
}

void buildShop(qe::Scene& s) {
    menu(s, {}, "BALLS", "main");
}

}  // namespace quillo::scenes
