// The ball shop: the skin on display drawn large in the middle, bouncing in a short preview,
// arrows to page, its price or "owned", the player's credits, and one of buy, play or watch a
// video below. The skins are copies of the round's skin templates, children of the "shop"
// object in their order; their prices and video counts are the skins' own data.
#include <cmath>

#include "ads/RewardedVideos.h"
#include "engine/core/Object.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/render/Effects.h"
#include "engine/render/Shape.h"
#include "frontend/BallShop.h"
#include "platform/l10n/L10n.h"
#include "round/BallManager.h"
#include "round/Homebutton.h"
#include "scenes/Kit.h"
#include "scenes/Scenes.h"
#include "scenes/ShopUi.h"
#include "scenes/SoundButton.h"

namespace quillo::scenes {

using namespace kit;

namespace {
constexpr float kSkinScale = 5.0f;  // the round's ball, five times over
constexpr float kHop = 0.9f;        // preview hop height in world units
constexpr float kHopSeconds = 1.1f;
}  // namespace

// ---- preview and price tag

void ShopPreview::describe(qe::Fields& f) {
    f.field("Shop", Shop);
    f.field("t", t);
}

void ShopPreview::update() {
    if (!Shop || !Shop->current) return;
    qe::Object* skin = Shop->current.get();
    if (skin != last_) {
        t = 0;
        last_ = skin;
    }
    // Unscaled, so the preview plays whatever the time scale; a hop and a turn, like a kick.
    t += qe::Time::unscaledDeltaTime();
    float phase = std::fmod(t, kHopSeconds) / kHopSeconds;
    float lift = kHop * 4 * phase * (1 - phase);
    skin->setLocalPosition({0, lift / kSkinScale, 0});
    skin->setLocalRotation(-t * 120);
    if (shadow) {
        float s = 1 - 0.35f * lift / kHop;
        shadow->setLocalScale({s, s});
    }
}

void PriceTag::describe(qe::Fields& f) {
    f.field("source", source);
    f.field("shown", shown);
    f.field("coin", coin);
}

void PriceTag::update() {
    if (!source || !shown) return;
    const std::string& t = source->text;
    bool owned = t == "owned";
    if (owned) {
        if (shown->wordId != "OWNED") {
            shown->wordId = "OWNED";
            shown->applyWord();
        }
    } else {
        shown->wordId.clear();
        shown->text = t;
    }
    shown->color = owned ? theme::kSuccess : theme::kGold;
    shown->object().setActive(!t.empty());
    if (coin) coin->setActive(!t.empty() && !owned);
}

// ---- the scene

namespace {

// The stage the skin stands on: a glow behind it and a soft shadow below.
qe::Object& stage(qe::Scene& s) {
    qe::Object& glow = s.create("glow");
    auto& g = glow.addComponent<qe::Glow>();
    g.color = qe::Color::rgb(255, 236, 179, 90);
    g.radius = 3.6f;
    qe::Object& shadow = s.create("shadow");
    shadow.setPosition({0, -1.75f, 0});
    auto& look = shadow.addComponent<qe::ShapeRenderer>();
    look.kind = qe::ShapeKind::RoundRect;
    look.size = {2.6f, 0.32f};
    look.radius = 0.16f;
    look.color = qe::Color::rgb(0, 0, 20, 120);
    look.sortingLayer = 1;
    return shadow;
}

frontend::shop& skins(qe::Scene& s) {
    qe::Object& holder = s.create("shop");
    holder.setLocalScale({kSkinScale, kSkinScale});
    // The shop object's children are the skins, and nothing else.
    for (const qe::ObjRef& t : qe::Templates::loadAll("balls")) {
        if (!t) continue;
        auto copy = qe::cloneTree(*t, &s, &holder);
        copy->setLocalPosition({0, 0, 0});
    }
    return holder.addComponent<frontend::shop>();
}

void topBar(qe::Scene& s, frontend::shop& sh) {
    label(s, "title", top(0, 48, 420, 90),
          {.word = "BALLS", .size = theme::kSizeTitle, .color = theme::kAccent, .bold = true});
    auto& home = s.create("Homebutton").addComponent<round::Homebutton>();
    button(s, "home", topLeft(24, 52, 170, 80), home, "home",
           {.word = "Home", .style = theme::kSecondary, .size = 26});
    auto& pill = panel(s, "credits", topRight(24, 52, 170, 80), {.color = kTile, .corner = 40});
    icon(pill, "coinIcon", left(14, 0, 44, 44), {.color = theme::kGold, .corner = 22});
    icon(pill, "coinInner", left(25, 0, 22, 22),
         {.color = qe::Color::rgb(230, 150, 0), .corner = 11});
    sh.credit = label(pill, "credit", centre(22, 0, 100, 60),
                      {.size = 36, .color = theme::kGold, .bold = true});
}

void arrows(qe::Scene& s, frontend::shop& sh) {
    sh.prevs = button(s, "prev", left(24, 0, 104, 104), sh, "prev",
                      {.caption = "<", .style = theme::kRound, .size = 56})
                   .object();
    sh.nextb = button(s, "next", right(24, 0, 104, 104), sh, "next",
                      {.caption = ">", .style = theme::kRound, .size = 56})
                   .object();
}

void priceLine(qe::Scene& s, frontend::shop& sh) {
    auto& tag = s.create("PriceTag").addComponent<PriceTag>();
    // The shop writes the plain text; the tag shows it with a coin, or "owned" in words.
    sh.price = hidden(label(s, "price", centre(0, -260, 300, 70), {.size = 48}));
    tag.source = sh.price;
    tag.coin =
        icon(s, "priceCoin", centre(-96, -260, 46, 46), {.color = theme::kGold, .corner = 23})
            .object();
    tag.shown = label(s, "priceShown", centre(16, -260, 240, 70),
                      {.size = 52, .color = theme::kGold, .bold = true});
}

void actions(qe::Scene& s, frontend::shop& sh, ads::adsshop& videos) {
    qe::UiRect slot = bottom(0, 170, 460, 120);
    sh.buy = themedButton(s, "buy", slot, theme::kPrimary, "BUY", sh, "buying").object();
    sh.play = themedButton(s, "play", slot, theme::kPositive, "PLAY", sh, "playing").object();
    auto& watch =
        button(s, "watchb", slot, videos, "ShowRewardedVideo", {.style = theme::kPositive});
    label(watch, "watchAd", top(0, 14, 300, 40),
          {.word = "WATCHAD", .size = 30, .color = theme::kText, .bold = true});
    sh.adst = label(watch, "adst", top(0, 56, 300, 50),
                    {.size = 40, .color = qe::Color::rgb(225, 255, 235), .bold = true});
    icon(watch, "playSign", left(36, 0, 54, 54), {.color = theme::kText, .corner = 27});
    icon(watch, "playSignInner", left(51, 0, 24, 24), {.color = theme::kSuccess, .corner = 4});
    sh.watchb = hidden(watch.object());
    sh.buy->setActive(false);
    // Between the price and the buy button: how many credits the skin on display still needs.
    auto& notice = panel(s, "ShortNotice", bottom(0, 298, 560, 46),
                         {.color = qe::Color::rgb(60, 14, 30, 220), .corner = 23});
    sh.ShortText =
        label(notice, "ShortText", fill(4),
              {.size = theme::kSizeSmall, .color = qe::Color::rgb(255, 170, 170), .bold = true});
    sh.ShortNotice = hidden(notice.object());
}

}  // namespace

void buildShop(qe::Scene& s) {
    skyCamera(s);
    qe::Object& shadow = stage(s);
    frontend::shop& sh = skins(s);
    sh.addBall = true;
    auto& videos = s.create("adsshop").addComponent<ads::adsshop>();
    videos.Shop = sh;
    auto& preview = s.create("ShopPreview").addComponent<ShopPreview>();
    preview.Shop = sh;
    preview.shadow = shadow;

    topBar(s, sh);
    soundButton(s, topRight(24, 150, 88, 88));  // under the credits
    arrows(s, sh);
    priceLine(s, sh);
    actions(s, sh, videos);
    pushBanner(s, 100);
}

}  // namespace quillo::scenes
