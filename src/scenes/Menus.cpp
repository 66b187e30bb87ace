// Simple stand-in menus: a title and one big button; the home menu also signs a player in.
#include "platform/ui/Theme.h"
#include "platform/ui/Widget.h"
#include "scenes/Launcher.h"
#include "scenes/Scenes.h"
#include "scenes/StandIns.h"

namespace quillo::scenes {
namespace {

qe::Object& title(qe::Scene& s, const std::string& text, float y) {
    qe::Object& o = s.create("title");
    auto& l = o.addComponent<qe::Label>();
    l.text = text;
    l.fontSize = 84;
    l.bold = true;
    l.color = qe::Color::rgb(255, 184, 0);
    l.rect.anchor = {0.5f, 0.5f};
    l.rect.pos = {0, y};
    l.rect.size = {680, 120};
    return o;
}

void menu(qe::Scene& s, const std::string& heading, const std::string& caption,
          const std::string& target) {
    title(s, heading, 260);
    qe::Object& holder = s.create("menu");
    auto& launcher = holder.addComponent<Launcher>();
    launcher.scene = target;
    qe::Object& b = s.create("playButton");
    auto& btn = b.addComponent<qe::Button>();
    btn.rect.anchor = {0.5f, 0.5f};
    btn.rect.pos = {0, -40};
    btn.rect.size = {420, 150};
    btn.caption = caption;
    btn.fontSize = 56;
    btn.bind(launcher, "play");
}

qe::TextInput& input(qe::Scene& s, const char* name, const char* hintWord, const char* hint,
                     float y, bool secret) {
    auto& t = s.create(name).addComponent<qe::TextInput>();
    qe::theme::style(t);
    t.rect.anchor = {0.5f, 0};
    t.rect.pos = {0, y};
    t.rect.size.x = 560;
    t.placeholder = hint;
    if (hintWord) t.placeholderWordId = hintWord;
    t.password = secret;
    return t;
}

// E-mail sign-in at the bottom of the home menu, until the membership screen replaces it.
void signIn(qe::Scene& s) {
    auto& form = s.create("signIn").addComponent<SignInStandIn>();
    form.email = qe::Ref<qe::TextInput>(&input(s, "email", "EmailAdress", "e-mail", 430, false));
    form.password = qe::Ref<qe::TextInput>(&input(s, "password", nullptr, "password", 330, true));
    auto& b = s.create("signInButton").addComponent<qe::Button>();
    qe::theme::style(b, qe::theme::kSecondary);
    b.rect.anchor = {0.5f, 0};
    b.rect.pos = {0, 220};
    b.rect.size = {560, qe::theme::kButtonHeight};
    b.captionWordId = "LOGin";
    b.bind(form, "SignIn");
    auto& status = s.create("signInStatus").addComponent<qe::Label>();
    qe::theme::styleBody(status);
    status.rect.anchor = {0.5f, 0};
    status.rect.pos = {0, 130};
    status.rect.size = {640, 60};
    form.statusLabel = qe::Ref<qe::Label>(&status);
}

}  // namespace

void buildStartup(qe::Scene& s) {
    title(s, "QUILLOMAR", 80);
    qe::Object& holder = s.create("loader");
    auto& launcher = holder.addComponent<Launcher>();
    launcher.scene = "home";
    launcher.autoAfter = 1.0f;
    s.create("games").addComponent<GamesStartup>();
}

void buildHome(qe::Scene& s) {
    menu(s, "QUILLOMAR", "PLAY", "main");
    signIn(s);
}

void buildShop(qe::Scene& s) {
    menu(s, "BALLS", "PLAY", "main");
}

}  // namespace quillo::scenes
