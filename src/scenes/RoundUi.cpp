#include "scenes/RoundUi.h"

#include "platform/engine/Object.h"
#include "platform/l10n/L10n.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Widget.h"
#include "round/PauseMenu.h"
#include "scenes/StandIns.h"

namespace quillo::scenes {
namespace {

using round::gameManager;
namespace theme = qe::theme;

const qe::Color kTile = qe::Color::rgb(255, 255, 255, 22);
const qe::Color kDivider = qe::Color::rgb(255, 255, 255, 40);

// A box hanging from the top of its parent: x from the parent's centre, y down from its top.
qe::UiRect fromTop(float x, float y, float w, float h) {
    return qe::UiRect::at({0.5f, 1}, {0.5f, 1}, {x, -y}, {w, h});
}

qe::Object& child(qe::Object& parent, const char* name) {
    return parent.scene()->create(name, &parent);
}

qe::Label& text(qe::Object& parent, const char* name, qe::UiRect r, float size, qe::Color color,
                bool bold = false, qe::TextAlign align = qe::TextAlign::Center) {
    auto& l = child(parent, name).addComponent<qe::Label>();
    l.rect = r;
    l.fontSize = size;
    l.color = color;
    l.bold = bold;
    l.align = align;
    return l;
}

qe::Label& caption(qe::Object& parent, const char* name, qe::UiRect r, const char* wordId,
                   qe::TextAlign align = qe::TextAlign::Center) {
    auto& l = text(parent, name, r, theme::kSizeTiny + 4, theme::kTextSoft, true, align);
    l.wordId = wordId;
    return l;
}

qe::Object& tile(qe::Object& parent, const char* name, qe::UiRect r) {
    qe::Object& o = child(parent, name);
    auto& p = o.addComponent<qe::Panel>();
    p.rect = r;
    p.color = kTile;
    p.cornerRadius = 22;
    return o;
}

qe::Image& icon(qe::Object& parent, const char* name, qe::UiRect r, qe::Color color, float corner) {
    auto& img = child(parent, name).addComponent<qe::Image>();
    img.rect = r;
    img.color = color;
    img.cornerRadius = corner;
    img.raycastTarget = false;  // presses go to the button or panel beneath
    return img;
}

qe::Button& button(qe::Object& parent, const char* name, qe::UiRect r,
                   const theme::ButtonStyle& style, const char* wordId, qe::Component& target,
                   const char* op) {
    auto& b = child(parent, name).addComponent<qe::Button>();
    b.rect = r;
    theme::style(b, style);
    if (wordId) b.captionWordId = wordId;
    b.bind(target, op);
    return b;
}

qe::Ref<qe::Label> ref(qe::Label& l) {
    return qe::Ref<qe::Label>(&l);
}

// Two upright bars.
void pauseIcon(qe::Object& parent, float barW, float barH, float y, qe::Color color) {
    icon(parent, "barLeft", fromTop(-barW * 0.9f, y, barW, barH), color, barW / 4);
    icon(parent, "barRight", fromTop(barW * 0.9f, y, barW, barH), color, barW / 4);
}

void scoreTiles(qe::Object& card, gameManager& gm) {
    struct Column {
        const char* name;
        const char* word;
        float x;
        qe::Color color;
        qe::Ref<qe::Label>* shown;
        qe::Ref<qe::Label>* source;
        const char* sourceName;
        const char* shownName;
    } columns[] = {
        {"scoreTile", "SCORE", -152, theme::kText, &gm.SCOREVALUE, &gm.scrm, "scrm", "SCOREVALUE"},
        {"bestTile", "BESTSCORE", 152, theme::kGold, &gm.BESTSCOREVALUE, &gm.bscr, "bscr",
         "BESTSCOREVALUE"},
    };
    for (auto& c : columns) {
        qe::Object& t = tile(card, c.name, fromTop(c.x, 124, 292, 160));
        caption(t, "caption", fromTop(0, 14, 270, 34), c.word);
        auto& shown = text(t, c.shownName, fromTop(0, 50, 270, 96), 80, c.color, true);
        shown.rich = true;
        *c.shown = ref(shown);
        // The plain source the mirror above follows every frame.
        auto& source = text(t, c.sourceName, fromTop(0, 50, 270, 96), 80, c.color, true);
        source.object().setActive(false);
        *c.source = ref(source);
    }
}

void credits(qe::Object& card, gameManager& gm) {
    auto& pill = child(card, "credits").addComponent<qe::Panel>();
    pill.rect = fromTop(0, 296, 250, 56);
    pill.color = kTile;
    pill.cornerRadius = 28;
    qe::Object& p = pill.object();
    icon(p, "coinIcon", qe::UiRect::at({0, 0.5f}, {0, 0.5f}, {12, 0}, {38, 38}), theme::kGold, 19);
    icon(p, "coinInner", qe::UiRect::at({0, 0.5f}, {0, 0.5f}, {21, 0}, {20, 20}),
         qe::Color::rgb(230, 150, 0), 10);
    gm.coin = ref(text(p, "coin", qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {22, 0}, {170, 50}),
                       34, theme::kGold, true));
}

void tickets(qe::Object& card, gameManager& gm) {
    qe::Object& t = tile(card, "ticketTile", fromTop(0, 368, 600, 140));
    caption(t, "caption", fromTop(-150, 14, 280, 34), "TOTALTICKET");
    auto& balance = text(t, "TicketValue", fromTop(-150, 50, 280, 76), 60, theme::kGold, true);
    balance.rich = true;
    gm.TicketValue = ref(balance);
    icon(t, "divider", qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {2, 100}), kDivider, 1);
    // Either what the round earned, a message, or the rule for earning: one at a time.
    auto& earned = text(t, "EarnTicket", fromTop(150, 20, 270, 100), 32, theme::kText, true);
    earned.rich = true;
    gm.EarnTicket = ref(earned);
    auto& rule = text(t, "NoTicket", fromTop(150, 20, 270, 100), 26, theme::kTextSoft);
    rule.rich = true;
    rule.wordId = "Towinticketyoumustscore50ormore";
    rule.object().setActive(false);
    gm.NoTicket = ref(rule);
}

void recordHolder(qe::Object& card, gameManager& gm) {
    qe::Object& t = tile(card, "recordTile", fromTop(0, 522, 600, 180));
    const auto left = qe::TextAlign::Left;
    caption(t, "ownerCaption", fromTop(-90, 14, 400, 34), "RECORDOWNER", left);
    // Names come from other players: shown as written, never read as markup.
    // Room for a long name on two lines.
    gm.RecordOwner =
        ref(text(t, "RecordOwner", fromTop(-90, 50, 400, 78), 34, theme::kText, true, left));
    gm.RecordCountryandCity = ref(text(t, "RecordCountryandCity", fromTop(-90, 130, 400, 40), 26,
                                       theme::kTextSoft, false, left));
    icon(t, "divider", qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {108, 0}, {2, 140}), kDivider, 1);
    caption(t, "recordCaption", fromTop(204, 14, 176, 34), "RECORD");
    auto& best = text(t, "RecordValue", fromTop(204, 56, 176, 96), 56, theme::kGold, true);
    best.rich = true;
    gm.RecordValue = ref(best);
}

void activities(qe::Object& card, gameManager& gm) {
    qe::Object& t = tile(card, "activitiesTile", fromTop(0, 716, 600, 100));
    caption(t, "caption", fromTop(0, 8, 560, 30), "Activities");
    auto& desc = text(t, "ActivitiesDesc", fromTop(0, 38, 560, 56), 26, theme::kText);
    desc.rich = true;
    gm.ActivitiesDesc = ref(desc);
}

// The signed-in player's profile texts, loaded with the record and written when they become
// the record holder; never shown.
void profileTexts(qe::Object& card, gameManager& gm) {
    qe::Object& holder = child(card, "profile");
    holder.setActive(false);
    struct {
        const char* name;
        qe::Ref<qe::Label>* into;
    } fields[] = {{"Name", &gm.Name},
                  {"Surname", &gm.Surname},
                  {"Country", &gm.Country},
                  {"City", &gm.City},
                  {"EarnTicketEmpty", &gm.EarnTicketEmpty}};
    for (auto& f : fields)
        *f.into = ref(text(holder, f.name, fromTop(0, 0, 10, 10), theme::kSizeSmall, theme::kText));
    gm.EarnTicketEmpty->text = qe::L10n::text("TicketWon") + ": ";
}

void buttons(qe::Object& card, gameManager& gm, ReviveStandIn& video) {
    auto& revive = button(card, "revivedb", fromTop(0, 836, 600, 100), theme::kPositive, nullptr,
                          video, "Revive");
    qe::Object& r = revive.object();
    text(r, "watchAd", fromTop(0, 10, 560, 30), 22, qe::Color::rgb(225, 255, 235), true).wordId =
        "WATCHAD";
    text(r, "continue", fromTop(0, 42, 560, 48), 38, theme::kText, true).wordId = "CONTINUEGAME";
    gm.revivedb = qe::ObjRef(r);
    button(card, "replay", fromTop(-152, 956, 296, 100), theme::kPrimary, "RESTART", gm, "relpay");
    button(card, "home", fromTop(152, 956, 296, 100), theme::kSecondary, "Home", gm, "home");
}

}  // namespace

void buildLosePanel(qe::Scene& s, gameManager& gm) {
    qe::Object& panel = s.create("loseMenu");
    auto& backdrop = panel.addComponent<qe::Panel>();
    theme::styleOverlay(backdrop);
    backdrop.order = kOrderLosePanel;
    gm.loseMenu = qe::ObjRef(panel);

    qe::Object& card = s.create("card", &panel);
    auto& dialog = card.addComponent<qe::Panel>();
    theme::styleDialog(dialog);
    dialog.rect = qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {660, 1090});

    auto& title = text(card, "title", fromTop(0, 28, 600, 80), 60, theme::kGold, true);
    theme::styleTitle(title);
    title.fontSize = 60;
    title.color = theme::kGold;
    title.wordId = "GAMEOVER";

    scoreTiles(card, gm);
    credits(card, gm);
    tickets(card, gm);
    recordHolder(card, gm);
    activities(card, gm);
    profileTexts(card, gm);

    // Until the rewarded video arrives, the revive button grants its reward at once.
    auto& video = s.create("rewardedVideo").addComponent<ReviveStandIn>();
    video.gm = qe::Ref<gameManager>(&gm);
    buttons(card, gm, video);
    panel.setActive(false);
}

void buildLoading(qe::Scene& s, gameManager& gm) {
    qe::Object& o = s.create("Loading");
    auto& pill = o.addComponent<qe::Panel>();
    pill.rect = qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -160}, {340, 96});
    pill.color = qe::Color::rgb(6, 8, 26, 200);
    pill.cornerRadius = 48;
    pill.order = kOrderLoading;
    auto& ring = child(o, "spinner").addComponent<qe::Image>();
    ring.rect = qe::UiRect::at({0, 0.5f}, {0.5f, 0.5f}, {52, 0}, {56, 56});
    ring.ringThickness = 8;
    ring.radial = true;
    ring.fillAmount = 0.7f;
    ring.color = theme::kAccent;
    ring.raycastTarget = false;
    ring.object().addComponent<Spinner>();
    text(o, "label", qe::UiRect::at({0, 0.5f}, {0, 0.5f}, {100, 0}, {220, 60}), 32, theme::kText,
         true, qe::TextAlign::Left)
        .wordId = "Loading";
    o.setActive(false);
    gm.Loading = qe::ObjRef(o);
}

void buildPause(qe::Scene& s) {
    auto& menu = s.create("PauseMenu").addComponent<round::PauseMenu>();
    menu.homeScene = 1;

    auto& pause = s.create("pauseButton").addComponent<qe::Button>();
    pause.rect = qe::UiRect::at({0, 1}, {0, 1}, {24, -24}, {96, 96});
    theme::style(pause, theme::kRound);
    pause.order = kOrderPauseButton;
    pause.bind(menu, "Pause");
    pauseIcon(pause.object(), 12, 40, 28, theme::kText);

    qe::Object& panel = s.create("pauseMenu");
    auto& backdrop = panel.addComponent<qe::Panel>();
    theme::styleOverlay(backdrop);
    backdrop.order = kOrderPausePanel;
    qe::Object& card = s.create("card", &panel);
    auto& dialog = card.addComponent<qe::Panel>();
    theme::styleDialog(dialog);
    dialog.rect = qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {520, 500});
    pauseIcon(card, 30, 100, 50, theme::kGold);
    button(card, "resume", fromTop(0, 210, 400, 104), theme::kPrimary, "Continue", menu, "Resume");
    button(card, "home", fromTop(0, 344, 400, 104), theme::kSecondary, "Home", menu, "Home");
    panel.setActive(false);
    menu.pauseMenu = qe::ObjRef(panel);
}

}  // namespace quillo::scenes
