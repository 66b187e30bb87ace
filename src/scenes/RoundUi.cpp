/*
 * Builds the round's lose panel, rewarded offer, loading indicator and pause panel, and keeps two
 * of their parts current each frame. The build functions store refs to the labels and panels they
 * make in gameManager. Rows of the lose card sit at fixed distances from its top, and the offer's
 * position and the card's compact form depend on those numbers. At run time RecordHolderView swaps
 * the record tile's contents, while LoseOffer shows or hides the offer and resizes the card.
 */
#include "scenes/RoundUi.h"

#include "ads/RewardedVideos.h"
#include "ads/Rewardedinterstitial.h"
#include "engine/core/Object.h"
#include "platform/l10n/L10n.h"
#include "round/PauseMenu.h"
#include "scenes/Kit.h"
#include "scenes/Scenes.h"

namespace quillo::scenes {
namespace {

using round::gameManager;
using namespace kit;
using qe::TextAlign;

// Each row of the table points at the two gameManager refs its tile fills, so one loop builds both
// columns. At x = ±152 and 292 wide, the tiles leave a gap of 12 between them.
void scoreTiles(qe::Object& card, gameManager& gm) {
    struct Column {
        const char* name;
        const char* word;
        float x;
        qe::Color color;
        const char* shownName;
        qe::Ref<qe::Label>* shown;
        const char* sourceName;
        qe::Ref<qe::Label>* source;
    } columns[] = {
        {"scoreTile", "SCORE", -152, theme::kText, "SCOREVALUE", &gm.SCOREVALUE, "scrm", &gm.scrm},
        {"bestTile", "BESTSCORE", 152, theme::kGold, "BESTSCOREVALUE", &gm.BESTSCOREVALUE, "bscr",
         &gm.bscr},
    };
    for (auto& c : columns) {
        auto& t = tile(card, c.name, top(c.x, 124, 292, 160));
        caption(t, "caption", top(0, 14, 270, 34), c.word);
        *c.shown = richLabel(t, c.shownName, top(0, 50, 270, 96),
                             {.size = 80, .color = c.color, .bold = true});
        // The plain source the mirror above follows every frame.
        *c.source = hidden(label(t, c.sourceName, top(0, 50, 270, 96),
                                 {.size = 80, .color = c.color, .bold = true}));
    }
}

void credits(qe::Object& card, gameManager& gm) {
    auto& pill = tile(card, "credits", top(0, 296, 250, 56), 28);
    // The coin is two concentric discs: a corner of half the size makes a circle, and the inner
    // one starts at 12 + (38 - 20) / 2 = 21.
    icon(pill, "coinIcon", left(12, 0, 38, 38), {.color = theme::kGold, .corner = 19});
    icon(pill, "coinInner", left(21, 0, 20, 20),
         {.color = qe::Color::rgb(230, 150, 0), .corner = 10});
    // Shifted 22 right of the middle to clear the coin: the text box starts at 125 + 22 - 85 = 62,
    // while the coin ends at 50.
    gm.coin = label(pill, "coin", centre(22, 0, 170, 50),
                    {.size = 34, .color = theme::kGold, .bold = true});
}

void tickets(qe::Object& card, gameManager& gm) {
    auto& t = tile(card, "ticketTile", top(0, 368, 600, 140));
    caption(t, "caption", top(-150, 14, 280, 34), "TOTALTICKET");
    gm.TicketValue = richLabel(t, "TicketValue", top(-150, 50, 280, 76),
                               {.size = 60, .color = theme::kGold, .bold = true});
    divider(t, "divider", centre(0, 0, 2, 100));
    // Either what the round earned, a message, or the rule for earning: one at a time.
    gm.EarnTicket = richLabel(t, "EarnTicket", top(150, 20, 270, 100),
                              {.size = 32, .color = theme::kText, .bold = true});
    // Starts hidden because it has the same rectangle as EarnTicket; showing both would draw one
    // over the other.
    gm.NoTicket = hidden(richLabel(
        t, "NoTicket", top(150, 20, 270, 100),
        {.word = "Towinticketyoumustscore50ormore", .size = 26, .color = theme::kTextSoft}));
}

void recordHolder(qe::Object& card, gameManager& gm) {
    auto& t = tile(card, "recordTile", top(0, 522, 600, 180));
    caption(t, "ownerCaption", top(-90, 14, 400, 34), "RECORDOWNER", TextAlign::Left);
    // Names come from other players: shown as written, never read as markup.
    // Room for a long name on two lines.
    gm.RecordOwner =
        label(t, "RecordOwner", top(-90, 50, 400, 78),
              {.size = 34, .color = theme::kText, .bold = true, .align = TextAlign::Left});
    gm.RecordCountryandCity =
        label(t, "RecordCountryandCity", top(-90, 130, 400, 40),
              {.size = 26, .color = theme::kTextSoft, .align = TextAlign::Left});
    auto& line = divider(t, "divider", centre(108, 0, 2, 140));
    auto& recordCaption = caption(t, "recordCaption", top(204, 14, 176, 34), "RECORD");
    gm.RecordValue = richLabel(t, "RecordValue", top(204, 56, 176, 96),
                               {.size = 56, .color = theme::kGold, .bold = true});
    auto& view = t.object().addComponent<RecordHolderView>();
    view.owner = gm.RecordOwner;
    view.place = gm.RecordCountryandCity;
    view.value = gm.RecordValue;
    view.holderOnly = {qe::ObjRef(line.object()), qe::ObjRef(recordCaption.object())};
    view.none = hidden(label(t, "NoRecordYet", top(0, 56, 560, 96),
                             {.word = "Norecordyet", .size = 32, .color = theme::kTextSoft}));
}

void activities(qe::Object& card, gameManager& gm) {
    auto& t = tile(card, "activitiesTile", top(0, 716, 600, 100));
    caption(t, "caption", top(0, 8, 560, 30), "Activities");
    gm.ActivitiesDesc =
        richLabel(t, "ActivitiesDesc", top(0, 38, 560, 56), {.size = 26, .color = theme::kText});
}

// The signed-in player's profile texts, loaded with the record and written when they become
// the record holder; never shown.
void profileTexts(qe::Object& card, gameManager& gm) {
    qe::Object& holder = hidden(group(card, "profile"));
    struct {
        const char* name;
        qe::Ref<qe::Label>* into;
    } fields[] = {{"Name", &gm.Name},
                  {"Surname", &gm.Surname},
                  {"Country", &gm.Country},
                  {"City", &gm.City},
                  {"EarnTicketEmpty", &gm.EarnTicketEmpty}};
    for (auto& f : fields)
        *f.into = label(holder, f.name, top(0, 0, 10, 10),
                        {.size = theme::kSizeSmall, .color = theme::kText});
    // Must follow the loop, which is what sets this ref.
    gm.EarnTicketEmpty->text = qe::L10n::text("TicketWon") + ": ";
}

// Returns only the two buttons of the last row, which LoseOffer moves; the revive button is
// reached through gm.revivedb instead.
std::vector<qe::Ref<qe::Button>> buttons(qe::Object& card, gameManager& gm, ads::ads& video) {
    auto& revive = button(card, "revivedb", top(0, 836, 600, 100), video, "ShowRewardedVideo",
                          {.style = theme::kPositive});
    label(revive, "watchAd", top(0, 10, 560, 30),
          {.word = "WATCHAD", .size = 22, .color = qe::Color::rgb(225, 255, 235), .bold = true});
    label(revive, "continue", top(0, 42, 560, 48),
          {.word = "CONTINUEGAME", .size = 38, .color = theme::kText, .bold = true});
    gm.revivedb = revive.object();
    auto& replay = themedButton(card, "replay", top(-152, 956, 296, 100), theme::kPrimary,
                                "RESTART", gm, "relpay");
    auto& home =
        themedButton(card, "home", top(152, 956, 296, 100), theme::kSecondary, "Home", gm, "home");
    return {qe::Ref<qe::Button>(&replay), qe::Ref<qe::Button>(&home)};
}

}  // namespace

LoseCard buildLosePanel(qe::Scene& s, gameManager& gm) {
    // The last row ends at 956 + 100 = 1056 of the card's 1090. The revive row at 836 and the last
    // row at 956 are 120 apart, which is LoseOffer::kReviveRow, and buildRewardOffer repeats the
    // 1090 and 836, so a change to these sizes has to be made in all three places.
    Popup panel = popup(s, "loseMenu", {660, 1090}, kOrderLosePanel);
    gm.loseMenu = panel.root;
    qe::Object& card = panel.card;
    label(card, "title", top(0, 28, 600, 80),
          {.word = "GAMEOVER", .size = 60, .color = theme::kGold, .bold = true});

    scoreTiles(card, gm);
    credits(card, gm);
    tickets(card, gm);
    recordHolder(card, gm);
    activities(card, gm);
    profileTexts(card, gm);

    // The revive button shows a rewarded video; its reward revives.
    auto& video = s.create("ads").addComponent<ads::ads>();
    video.gm = gm;
    // `video` has to exist by now, since `buttons` binds the revive button to it.
    LoseCard out{qe::Ref<qe::Panel>(card.getComponent<qe::Panel>()), buttons(card, gm, video)};
    hidden(panel.root);
    return out;
}

// The card's top is 1090 / 2 = 545 above the middle of the screen, the slot starts 836 below that
// and half its height is 50, so the offer's centre lies at y = -341.
qe::Object& buildRewardOffer(qe::Scene& s, gameManager& gm) {
    // Over the lose card's revive slot (the card is centred, 1090 tall; the slot is 836 down).
    auto& offer = panel(s, "showRewardPanel", centre(0, 545 - 836 - 50, 600, 100),
                        {.color = theme::kPanelTop,
                         .corner = 24,
                         .border = theme::kGold,
                         .borderWidth = 3,
                         .order = kOrderRewardOffer});
    label(offer, "TimetoAdOpening", left(20, 18, 240, 40),
          {.word = "TimetoAdOpening",
           .size = 26,
           .color = theme::kTextSoft,
           .align = TextAlign::Left});
    label(offer, "Thegamewillcontinue", left(20, -22, 240, 40),
          {.word = "Thegamewillcontinuewheretheballburst",
           .size = 18,
           .color = theme::kTextSoft,
           .align = TextAlign::Left});
    auto& offerer = offer.object().addComponent<ads::Rewardedinterstitial>();
    offerer.gm = gm;
    offerer.showRewardPanel = offer.object();
    icon(offer, "countRing", centre(10, 0, 76, 76), {.color = theme::kGold, .ring = 6});
    offerer.timerChanceText = label(offer, "timerChanceText", centre(10, 0, 70, 70),
                                    {.size = 44, .color = theme::kGold, .bold = true});
    button(offer, "NoThanks", right(12, 0, 236, 72), offerer, "NoThanksButton",
           {.word = "NOTHANKS", .style = theme::kSecondary, .size = 24});
    return offer.object();
}

void RecordHolderView::describe(qe::Fields& f) {
    f.field("none", none);
}

// Decides from the label texts alone. A value of "0" with an owner that is empty or only spaces
// counts as no record; "0" with a name, or "25" without one, still shows the holder.
void RecordHolderView::update() {
    if (!owner || !value || !none) return;
    bool blank = owner->text.find_first_not_of(' ') == std::string::npos;
    bool empty = value->text == "0" && blank;
    none->object().setActive(empty);
    // The labels are disabled rather than cleared, since their texts are what the next frame
    // tests.
    for (auto* l : {owner.get(), place.get(), value.get()})
        if (l) l->setEnabled(!empty);
    for (auto& o : holderOnly)
        if (o) o->setActive(!empty);
}

void LoseOffer::describe(qe::Fields& f) {
    f.field("loseMenu", loseMenu);
    f.field("revivedb", revivedb);
    f.field("offer", offer);
    f.field("interstitial", interstitial);
    f.field("compact", compact);
}

// The shifts are relative, so the early return matters: update calls this every frame, and without
// it the card would shrink by 120 each time. Compact, the card goes from 1090 to 970 high and the
// lower row from 956 to 836 below its top, where the revive button was; switching back undoes
// both.
void LoseOffer::setCompact(bool on) {
    if (on == compact) return;
    compact = on;
    float d = on ? kReviveRow : -kReviveRow;
    if (card) card->rect.size.y -= d;
    for (auto& b : lowerRow)
        if (b) b->rect.pos.y += d;  // top-anchored: up is towards 0
}

void LoseOffer::update() {
    bool open = loseMenu && loseMenu->activeInHierarchy();
    // Acts only on the frame the panel opens, so an offer declined while the panel stays open does
    // not come back, and an ad that becomes ready later does not bring one up.
    if (open && !wasOpen_) {
        // One revive offer at a time: the countdown only where the video is not offered, and
        // only with an ad to show at its end.
        bool videoOffered = revivedb && revivedb->activeSelf();
        bool adHeld = interstitial && interstitial->rewardedInterstitialAd;
        if (!videoOffered && adHeld && offer) offer->setActive(true);
    }
    // The offer is a root widget of its own, not a child of the lose panel, so it has to be
    // switched off separately.
    if (!open && offer && offer->activeSelf()) offer->setActive(false);
    wasOpen_ = open;
    // Read after the offer may have been switched on or off above, so the card gets its matching
    // height in the same frame. A closed panel returns to full height.
    bool reviveShown = (revivedb && revivedb->activeSelf()) || (offer && offer->activeSelf());
    setCompact(open && !reviveShown);
}

// Sits 160 below the middle, and its order of 30 lets the lose panel at 40 draw over it.
void buildLoading(qe::Scene& s, gameManager& gm) {
    gm.Loading = hidden(loadingOverlay(s, "Loading", -160, kOrderLoading));
}

// The PauseMenu component comes first because the pause button and both panel buttons bind to it.
// The panel's order of 60 puts its backdrop over the pause button at 10, so that button takes no
// press while the panel is open.
void buildPause(qe::Scene& s) {
    auto& menu = s.create("PauseMenu").addComponent<round::PauseMenu>();
    menu.homeScene = kHomeScene;

    auto& pause = button(s, "pauseButton", topLeft(24, 24, 96, 96), menu, "Pause",
                         {.style = theme::kRound, .order = kOrderPauseButton});
    pauseSign(pause, 12, 40, 28, theme::kText);

    Popup panel = popup(s, "pauseMenu", {520, 500}, kOrderPausePanel);
    pauseSign(panel.card, 30, 100, 50, theme::kGold);
    themedButton(panel.card, "resume", top(0, 210, 400, 104), theme::kPrimary, "Continue", menu,
                 "Resume");
    themedButton(panel.card, "home", top(0, 344, 400, 104), theme::kSecondary, "Home", menu,
                 "Home");
    menu.pauseMenu = hidden(panel.root);
}

}  // namespace quillo::scenes
