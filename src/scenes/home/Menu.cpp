// The home menu: the game's title, play and shop, the games-service buttons, the ad settings,
// the information panel and the update prompt.
#include "frontend/HOME.h"
#include "frontend/UIManager.h"
#include "scenes/Kit.h"
#include "scenes/Scenes.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

namespace {

using namespace kit;

// Hides its target: what the scene binds the update prompt's dismiss buttons to.
class Dismiss : public qe::ComponentT<Dismiss> {
  public:
    static constexpr const char* kTypeName = "Dismiss";
    qe::ObjRef target;
    void describe(qe::Fields& f) override {
        f.field("target", target);
        f.op("close", [this] { close(); });
    }
    void close() {
        if (target) target->setActive(false);
    }
};

void titleBlock(qe::Object& panel) {
    label(panel, "title", top(0, 170, 680, 120),
          {.text = "QUILLOMAR", .size = 84, .color = theme::kAccent, .bold = true});
}

void mainButtons(qe::Object& panel, frontend::HOME& home) {
    themedButton(panel, "playButton", centre(0, 40, 460, 150), theme::kPrimary, "PLAY", home,
                 "play")
        .fontSize = 60;
    themedButton(panel, "shopButton", centre(0, -110, 460, 100), theme::kSecondary, "BALLS", home,
                 "shop");
}

void gamesButtons(qe::Object& panel, frontend::HOME& home, frontend::UIManager& ui) {
    home.leaderboardbutton = themedButton(panel, "leaderboardbutton", centre(-120, -240, 220, 90),
                                          theme::kQuiet, "LEADERBOARD", home, "ShowLeaderboard")
                                 .object();
    home.achievementbutton = themedButton(panel, "achievementbutton", centre(120, -240, 220, 90),
                                          theme::kQuiet, "ACHIEVEMENTS", home, "ShowAchievements")
                                 .object();
    home.gpsLoginButton = themedButton(panel, "gpsLoginButton", centre(0, -240, 460, 90),
                                       theme::kQuiet, "SigninwithyourGooglePlay", home, "GPSLogin")
                              .object();
    home.infobutton = button(panel, "infobutton", topRight(24, 24, 96, 96), home, "infos",
                             {.caption = "i", .style = theme::kRound})
                          .object();
    home.privatebutton =
        hidden(button(panel, "privatebutton", topRight(132, 24, 96, 96), ui,
                      "OnUserClickAdsSettings", {.caption = "⚙", .style = theme::kRound}))
            .object();
}

void infoPanel(qe::Scene& s, frontend::HOME& home) {
    Popup pop = popup(s, "info", {640, 900}, kOrderScreens);
    label(
        pop.card, "title", top(0, 30, 560, 80),
        {.word = "Thanksfordownloadingquillomar", .size = 40, .color = theme::kGold, .bold = true});
    themedButton(pop.card, "close", bottom(0, 40, 300, theme::kButtonHeight), theme::kSecondary,
                 "CLOSE", home, "home");
    home.info = hidden(pop.root);
}

void updatePrompt(qe::Scene& s, frontend::HOME& home) {
    Popup pop = popup(s, "UpdatePopup", {600, 560}, kOrderPopups);
    auto& dismiss = pop.root.addComponent<Dismiss>();
    dismiss.target = pop.root;
    label(pop.card, "title", top(0, 40, 520, 80),
          {.word = "Update", .size = 56, .color = theme::kGold, .bold = true});
    label(pop.card, "text", top(0, 130, 520, 150),
          {.word = "NewVersionofappdetectedWillyouupdatenow", .size = 32});
    themedButton(pop.card, "UpdateButton", bottom(0, 160, 440, theme::kButtonHeight),
                 theme::kPrimary, "Update", home, "OpenPopupButton");
    home.UpdateLaterButton =
        themedButton(pop.card, "UpdateLaterButton", bottom(0, 40, 440, theme::kButtonHeight),
                     theme::kQuiet, "Later", dismiss, "close")
            .object();
    home.UpdateCloseButton = button(pop.card, "UpdateCloseButton", topRight(16, 16, 72, 72),
                                    dismiss, "close", {.caption = "✕", .style = theme::kRound})
                                 .object();
    home.UpdatePopup = hidden(pop.root);
}

}  // namespace

void buildMenu(qe::Scene& s, Hub& hub) {
    qe::Object& controller = s.create("HOME");
    auto& home = controller.addComponent<frontend::HOME>();
    auto& ui = controller.addComponent<frontend::UIManager>();
    ui.startupScene = kStartupScene;
    hub.home = &home;

    qe::Object& homePanel = group(s, "Home");
    hub.homePanel = &homePanel;
    titleBlock(homePanel);
    mainButtons(homePanel, home);
    gamesButtons(homePanel, home, ui);
    infoPanel(s, home);
    updatePrompt(s, home);
}

}  // namespace quillo::scenes::home
