// The home menu: the game's title and best score, play and the ball shop, the games-service
// buttons, the sound and ad-settings buttons, the paged information panel and the update prompt.
#include "frontend/CtrPanel.h"
#include "frontend/HomeMenu.h"
#include "frontend/RemoteConfigHost.h"
#include "frontend/UIManager.h"
#include "kernel/PrefKeys.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"
#include "scenes/Art.h"
#include "scenes/Kit.h"
#include "scenes/Scenes.h"
#include "scenes/SoundButton.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

namespace {

using namespace kit;

// Hides its target: what the update prompt's dismiss buttons are bound to.
class Dismiss : public qe::ComponentT<Dismiss> {
  public:
    static constexpr const char* kTypeName = "Dismiss";
    // May be empty, in which case close() does nothing. updatePrompt points it at the pop-up's
    // root, the very object that carries the component.
    qe::ObjRef target;
    void describe(qe::Fields& f) override {
        f.field("target", target);
        // Buttons find the operation by this string, so renaming it means changing the update
        // prompt's two bindings as well.
        f.op("close", [this] { close(); });
    }
    void close() {
        if (target) target->setActive(false);
    }
};

// Shows the device's best score.
class BestScore : public qe::ComponentT<BestScore> {
  public:
    static constexpr const char* kTypeName = "BestScore";
    qe::Ref<qe::Label> value;
    void describe(qe::Fields& f) override { f.field("value", value); }
    void start() override {
        if (value) value->text = std::to_string(qe::Prefs::getInt(kernel::pref::BestScore, 0));
    }
};

// A wide button with a picture on its left and a localized caption beside it.
qe::Button& pictureButton(Parent p, const std::string& name, qe::UiRect rect,
                          const theme::ButtonTheme& style, const char* picture,
                          const std::string& word, qe::Component& target, const std::string& op) {
    auto& b = button(p, name, rect, target, op, {.style = style});
    icon(b, "icon", left(18, 4, 60, 60), {.texture = picture});
    label(b, "caption", left(86, 4, rect.size.x - 100, rect.size.y - 16),
          {.word = word,
           .size = theme::kSizeSmall,
           .color = style.text,
           .bold = true,
           .align = qe::TextAlign::Left,
           .capitals = true});
    return b;
}

// A round button holding one picture.
qe::Button& roundButton(Parent p, const std::string& name, qe::UiRect rect, const char* picture,
                        qe::Component& target, const std::string& op) {
    auto& b = button(p, name, rect, target, op, {.style = theme::kRound});
    // The picture is inset by 14 on each side, so a 96 wide button shows it at 68.
    icon(b, "icon", fill(14), {.texture = picture});
    return b;
}

// The score tile is fitted between the round buttons: 250 wide and centred on the 720 canvas, it
// runs from 235 to 485. The sound button ends at 120 on the left, and the ad-settings button
// starts at 492 on the right, so a wider tile would soon run under it.
void titleBlock(qe::Object& panel) {
    label(panel, "title", top(0, 140, 680, 110),
          {.text = "QUILLOMAR", .size = 84, .color = theme::kAccent, .bold = true});
    // The device's best score sits in the top bar, between the round buttons.
    auto& best = tile(panel, "best", top(0, 36, 250, 72), 36);
    label(best, "caption", left(26, 0, 110, 50),
          {.word = "BEST",
           .size = 24,
           .color = theme::kTextSoft,
           .bold = true,
           .align = qe::TextAlign::Left});
    // The component goes on the panel while its label sits inside the tile; the ref set next is
    // what joins them.
    auto& shown = panel.addComponent<BestScore>();
    shown.value = label(best, "value", right(26, 0, 130, 56),
                        {.text = "0",
                         .size = 38,
                         .color = theme::kGold,
                         .bold = true,
                         .align = qe::TextAlign::Right});
}

// Offsets are from the middle of the screen, and negative ones lie below it. Play spans 95 above
// to 55 below, the shop button 80 to 180 below, which leaves 25 between them.
void mainButtons(qe::Object& panel, frontend::HOME& home) {
    themedButton(panel, "playButton", centre(0, 20, 460, 150), theme::kPrimary, "PLAY", home,
                 "play")
        .fontSize = 64;
    themedButton(panel, "shopButton", centre(0, -130, 460, 100), theme::kSecondary, "BALLS", home,
                 "shop");
}

void gamesButtons(qe::Object& panel, frontend::HOME& home) {
    // The two of a signed-in player share the place of the sign-in button: they start hidden,
    // so the menu's first frame never shows all three over each other.
    home.leaderboardbutton =
        hidden(pictureButton(panel, "leaderboardbutton", centre(-165, -260, 320, 96), theme::kQuiet,
                             art::kTrophy, "LEADERBOARD", home, "ShowLeaderboard"))
            .object();
    home.achievementbutton =
        hidden(pictureButton(panel, "achievementbutton", centre(165, -260, 320, 96), theme::kQuiet,
                             art::kStar, "ACHIEVEMENTS", home, "ShowAchievements"))
            .object();
    // The games service's sign-in says what it is for, so it is not taken for the Google account
    // sign-in on the entries below (which looks like Google's own button).
    auto& gps = button(panel, "gpsLoginButton", centre(0, -260, 460, 96), home, "GPSLogin",
                       {.style = theme::kQuiet});
    icon(gps, "icon", left(18, 4, 60, 60), {.texture = art::kController});
    label(gps, "caption", topLeft(92, 10, 356, 40),
          {.word = "SigninwithyourGooglePlay",
           .size = theme::kSizeSmall,
           .color = theme::kText,
           .bold = true,
           .align = qe::TextAlign::Left});
    label(gps, "purpose", topLeft(92, 50, 356, 32),
          {.word = "Leaderboardandachievements",
           .size = theme::kSizeTiny,
           .color = theme::kTextSoft,
           .align = qe::TextAlign::Left});
    home.gpsLoginButton = gps.object();
}

void topBar(qe::Object& panel, frontend::HOME& home, frontend::UIManager& ui) {
    soundButton(panel, topLeft(24, 24, 96, 96));
    home.infobutton =
        roundButton(panel, "infobutton", topRight(24, 24, 96, 96), art::kInfo, home, "infos")
            .object();
    // Starts hidden and, unlike its neighbour, is bound to `ui`. Its offset of 132 is the info
    // button's 24 + 96 plus a gap of 12.
    home.privatebutton = hidden(roundButton(panel, "privatebutton", topRight(132, 24, 96, 96),
                                            art::kShield, ui, "OnUserClickAdsSettings"))
                             .object();
}

struct Page {
    const char* title;
    const char* text;
    const char* picture;
};
// The order here is the page order, and infoPanel takes its count from the array, so a page is
// added by adding a row.
constexpr Page kPages[] = {
    {"InfoHowToPlay", "InfoHowToPlayText", art::kBall},
    {"InfoScoring", "InfoScoringText", art::kStar},
    {"InfoTickets", "InfoTicketsText", art::kTrophy},
    {"InfoShop", "InfoShopText", art::kCoin},
};

// The information pages: each page's object is named after its localized title, which the
// paged panel shows.
void infoPanel(qe::Scene& s, frontend::HOME& home) {
    Popup pop = popup(s, "info", {640, 1000}, kOrderScreens);
    qe::Object& card = pop.card;
    // Sits on the card and is handed its parts below: the list whose children are the pages, and
    // the two arrows.
    auto& pages = card.addComponent<frontend::CtrPanel>();
    // The first text of the card: the panel takes it as its title.
    label(card, "title", top(0, 34, 560, 80), {.size = 48, .color = theme::kGold, .bold = true});
    qe::Object& list = panel(card, "pages", top(0, 124, 580, 600)).object();
    pages.panelTransform = list;
    for (size_t i = 0; i < std::size(kPages); ++i) {
        // The title is looked up now, while the scene is being built, so the name is in the
        // language in force at this moment.
        qe::Object& page = panel(list, qe::L10n::text(kPages[i].title), fill()).object();
        tile(page, "tile", fill(), 26);
        icon(page, "picture", top(0, 22, 120, 120), {.texture = kPages[i].picture});
        label(page, "text", top(0, 160, 524, 420),
              {.word = kPages[i].text,
               .size = 30,
               .color = theme::kText,
               .align = qe::TextAlign::Left,
               .valign = qe::TextVAlign::Top});
        // Only the first page starts visible; all of them fill the same area and would otherwise
        // be drawn over each other.
        if (i > 0) hidden(page);
    }
    pages.arrowBack = roundButton(card, "arrowBack", bottom(-230, 150, 100, 100), art::kArrowLeft,
                                  pages, "Click_Prev")
                          .object();
    pages.arrowNext = roundButton(card, "arrowNext", bottom(230, 150, 100, 100), art::kArrowRight,
                                  pages, "Click_Next")
                          .object();
    // Closing goes through the controller's "home" operation, not through the paged panel, which
    // the arrows use.
    themedButton(card, "close", bottom(0, 40, 300, theme::kButtonHeight), theme::kSecondary,
                 "CLOSE", home, "home");
    home.info = hidden(pop.root);
}

void updatePrompt(qe::Scene& s, frontend::HOME& home) {
    Popup pop = popup(s, "UpdatePopup", {600, 600}, kOrderPopups);
    // The component sits on the root it hides, so the later button and the corner cross both close
    // the prompt through one operation.
    auto& dismiss = pop.root.addComponent<Dismiss>();
    dismiss.target = pop.root;
    label(pop.card, "title", top(0, 50, 520, 80),
          {.word = "Update", .size = 56, .color = theme::kGold, .bold = true});
    label(pop.card, "text", top(0, 150, 520, 150),
          {.word = "NewVersionofappdetectedWillyouupdatenow", .size = 34});
    themedButton(pop.card, "UpdateButton", bottom(0, 160, 440, 110), theme::kPrimary, "Update",
                 home, "OpenPopupButton")
        .fontSize = 44;
    // `home` keeps this button and the corner cross as separate objects, so it can reach each one
    // without the rest of the prompt.
    home.UpdateLaterButton = themedButton(pop.card, "UpdateLaterButton", bottom(0, 40, 440, 96),
                                          theme::kQuiet, "Later", dismiss, "close")
                                 .object();
    auto& close = button(pop.card, "UpdateCloseButton", topRight(18, 18, 72, 72), dismiss, "close",
                         {.caption = "✕", .style = theme::kRound});
    close.fontSize = 34;
    home.UpdateCloseButton = close.object();
    home.UpdatePopup = hidden(pop.root);
}

}  // namespace

// Runs first of the home builders, because the others read the controller and the panel it leaves
// in the Hub. The two are separate objects, HOME and Home, and the information pop-up and update
// prompt are built on the scene, not on the panel.
void buildMenu(qe::Scene& s, Hub& hub) {
    // Comes before any button is built, since those refer to their pictures by the art names.
    art::registerMenuArt();
    qe::Object& controller = s.create("HOME");
    auto& home = controller.addComponent<frontend::HOME>();
    // Shares the controller's object with `home`, and must exist before topBar, which binds the
    // ad-settings button to it.
    auto& ui = controller.addComponent<frontend::UIManager>();
    ui.startupScene = kStartupScene;
    controller.addComponent<frontend::RemoteConfigHost>();
    hub.home = &home;

    qe::Object& homePanel = group(s, "Home");
    hub.homePanel = &homePanel;
    topBar(homePanel, home, ui);
    titleBlock(homePanel);
    mainButtons(homePanel, home);
    gamesButtons(homePanel, home);
    infoPanel(s, home);
    updatePrompt(s, home);
}

}  // namespace quillo::scenes::home
