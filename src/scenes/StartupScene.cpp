// The start-up scene: the game's title over a loading ring while the country is looked up, and
// the consent question where the player's country needs it.
#include "frontend/Loading.h"
#include "frontend/LoadingEffects.h"
#include "scenes/Art.h"
#include "scenes/Kit.h"
#include "scenes/Scenes.h"

namespace quillo::scenes {

namespace {

using namespace kit;

// Draw orders of the start-up scene.
constexpr int kOrderTitle = 0;
constexpr int kOrderConsent = 100;

// The seconds before the home scene loads: past the consent check at 2 s, so an open question
// holds the home menu until it is answered (game time stands still meanwhile).
constexpr float kLoadingDelay = 3;

void title(qe::Scene& s) {
    auto& block = group(s, "Title");
    icon(block, "ball", top(0, 190, 280, 280), {.texture = art::kBall});
    label(block, "title", top(0, 480, 680, 120),
          {.text = "QUILLOMAR",
           .size = 92,
           .color = theme::kAccent,
           .bold = true,
           .order = kOrderTitle});
}

void indicator(qe::Scene& s, frontend::LoadingEffects& fx) {
    auto& ring = group(s, "Progress");
    qe::Object& area = panel(ring, "area", bottom(0, 250, 200, 200)).object();
    icon(area, "track", fill(), {.color = qe::Color::rgb(255, 255, 255, 36), .ring = 14});
    fx.CircleImg = icon(area, "CircleImg", fill(),
                        {.color = theme::kAccent, .radial = true, .fill = 0, .ring = 14});
    // The holder turns with the progress; its spark runs along the ring.
    qe::Object& holder = group(area, "FxHolder");
    panel(holder, "box", fill());
    icon(holder, "spark", top(0, -4, 30, 30), {.color = theme::kGold, .corner = 15});
    fx.FxHolder = holder;
    // The number stays a plain number; its per-cent sign is a label beside it.
    fx.txtProgress = label(area, "txtProgress", centre(-30, 0, 120, 80),
                           {.text = "0",
                            .size = 56,
                            .color = theme::kText,
                            .bold = true,
                            .align = qe::TextAlign::Right});
    label(area, "percent", centre(52, -6, 44, 50),
          {.text = "%",
           .size = 32,
           .color = theme::kText,
           .bold = true,
           .align = qe::TextAlign::Left});
    label(ring, "loading", bottom(0, 180, 400, 56),
          {.word = "Loading", .size = 32, .color = theme::kTextSoft, .bold = true});
}

void consent(qe::Scene& s, frontend::Loading& loading) {
    Popup pop = popup(s, "GDPR_Popup", {640, 980}, kOrderConsent);
    qe::Object& card = pop.card;
    icon(card, "shield", top(0, 36, 110, 110), {.texture = art::kShield});
    label(card, "title", top(0, 150, 580, 70),
          {.word = "DATAPRIVACY", .size = 50, .color = theme::kGold, .bold = true});
    label(card, "thanks", top(0, 226, 580, 50),
          {.word = "Thanksfordownloadingquillomar", .size = 30, .color = theme::kTextSoft});
    auto& question = tile(card, "question", top(0, 292, 580, 290));
    label(question, "care", top(0, 20, 540, 56),
          {.word = "Wecareaboutyourprivacy", .size = 34, .color = theme::kText, .bold = true});
    label(question, "ask", top(0, 86, 540, 120),
          {.word = "Canwecontinuetouseyourdatatotailoradstoyou", .size = 32});
    label(question, "change", top(0, 212, 540, 64),
          {.word = "Youcanchangeyourselect", .size = 24, .color = theme::kTextSoft});
    themedButton(card, "accept", top(0, 612, 580, 110), theme::kPositive,
                 "Yeskeepseeingrelevantads", loading, "OnUserClickAccept")
        .fontSize = 30;
    themedButton(card, "cancel", top(0, 740, 580, 100), theme::kQuiet, "Noseelessrelevantads",
                 loading, "OnUserClickCancel")
        .fontSize = 28;
    button(
        card, "privacy", top(0, 862, 400, 70), loading, "OnUserClickPrivacyPolicy",
        {.word = "PrivacyPolicy",
         .style = theme::ButtonTheme{qe::Color::rgb(0, 0, 0, 0), qe::Color::rgb(255, 255, 255, 30),
                                     qe::Color::rgb(0, 0, 0, 0), theme::kInfo, 28, 20, 0}});
    loading.GDPR_Popup = hidden(pop.root);
}

}  // namespace

void buildStartup(qe::Scene& s) {
    art::registerMenuArt();
    qe::Object& controller = s.create("Loading");
    auto& loading = controller.addComponent<frontend::Loading>();
    loading.loadingDelay = kLoadingDelay;
    loading.homeScene = kHomeScene;
    auto& fx = controller.addComponent<frontend::LoadingEffects>();
    fx.GameTime = kLoadingDelay;
    title(s);
    indicator(s, fx);
    consent(s, loading);
}

}  // namespace quillo::scenes
