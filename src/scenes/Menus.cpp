// Simple stand-in menus: a title and one big button.
#include "platform/ui/Widget.h"
#include "scenes/Launcher.h"
#include "scenes/Scenes.h"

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

}  // namespace

void buildStartup(qe::Scene& s) {
    title(s, "QUILLOMAR", 80);
    qe::Object& holder = s.create("loader");
    auto& launcher = holder.addComponent<Launcher>();
    launcher.scene = "home";
    launcher.autoAfter = 1.0f;
}

void buildHome(qe::Scene& s) {
    menu(s, "QUILLOMAR", "PLAY", "main");
}

void buildShop(qe::Scene& s) {
    menu(s, "BALLS", "PLAY", "main");
}

}  // namespace quillo::scenes
