// The card collection: twelve slots that fill with the cards the player owns, a count badge on
// each card owned more than once, the totals, and the player's id to copy.
#include <string>

#include "crates/CardArt.h"
#include "crates/Collections.h"
#include "crates/CrateManager.h"
#include "frontend/HomeMenu.h"
#include "scenes/Kit.h"
#include "scenes/home/CrateScreens.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

using namespace kit;
using crates::Collections;

namespace {

// One slot's size and the gaps between slots; the grid's size and each slot's place are worked out
// from these four, so a change here moves the whole grid.
constexpr float kCellW = 150, kCellH = 210, kGapX = 14, kGapY = 16;

// A notice inside the view: a sign, a heading, a line and a close button.
qe::Object& notice(qe::Object& view, const std::string& name, const std::string& headingWord,
                   const std::string& bodyWord, bool cardSign, Collections& c) {
    // Order 50 keeps a notice under the loading cover, which is a sibling in the same view with
    // order 60.
    auto& backdrop = panel(view, name, fill(), {.order = 50});
    theme::styleOverlay(backdrop);
    auto& card = panel(backdrop, "card", centre(0, 0, 600, 560));
    theme::styleDialog(card);
    if (cardSign) {
        icon(card, "sign", top(0, 34, 86, 120), {.texture = kCardBackPicture});
    } else {
        auto& disc =
            icon(card, "sign", top(0, 40, 110, 110), {.color = theme::kDanger, .corner = 55});
        label(disc, "mark", fill(), {.text = "!", .size = 70, .bold = true});
    }
    label(card, "heading", top(0, 172, 540, 70),
          {.word = headingWord, .size = 38, .color = theme::kText, .bold = true});
    label(card, "body", top(0, 248, 520, 120),
          {.word = bodyWord, .size = 27, .color = theme::kTextSoft});
    // Closing a notice runs the same operation as the view's back button, so there is no separate
    // way to dismiss just the notice.
    themedButton(card, "close", bottom(0, 40, 320, theme::kButtonHeight), theme::kSecondary,
                 "CLOSE", c, "CloseCollection");
    // Starts hidden; the caller stores the returned object in a field of Collections, which is how
    // the component reaches it later.
    return hidden(backdrop.object());
}

}  // namespace

void buildCollection(qe::Scene& s, Hub& hub) {
    // Both calls come before the first widget because the icons below refer to their textures by
    // name, the card ids among them.
    crates::ensureCardPictures();
    ensureCrateLooks();
    // The view: shown by Collections.OpenCollection (the home menu's collection button), which
    // loads it afresh each time.
    auto& view = panel(s, "CardCollection", fill(), {.order = kOrderScreens + 30});
    // The component sits on the view itself, above the content panel, the two notices and the
    // loading cover, so it can switch those without switching itself off.
    auto& c = view.object().addComponent<Collections>();
    // Read at build time: the hub's home panel has to be set before this function runs.
    c.Home = hub.homePanel;

    auto& shown =
        panel(view, "Collectionss", fill(), {.color = theme::kSkyBottom, .top = theme::kSkyTop});
    label(shown, "title", top(0, 48, 480, 84),
          {.word = "Inventory", .size = 56, .color = theme::kAccent, .bold = true});
    button(shown, "back", topLeft(30, 42, 96, 96), c, "CloseCollection",
           {.caption = "\u2190", .style = theme::kRound, .size = 52});

    // Totals: cards owned and tickets.
    auto& totals = tile(shown, "totals", top(0, 160, 640, 124), 26);
    caption(totals, "cardsCaption", topLeft(0, 14, 320, 30), "TOTALCARDS");
    c.TotalCards = label(totals, "TotalCards", topLeft(0, 46, 320, 64),
                         {.size = 52, .color = theme::kGold, .bold = true});
    divider(totals, "divider", centre(0, 0, 2, 90));
    caption(totals, "ticketCaption", topRight(0, 14, 320, 30), "TOTALTICKET");
    icon(totals, "ticket", topRight(196, 54, 70, 48), {.texture = kTicketPicture});
    // Left-aligned so that the number starts beside the ticket picture and grows away from it.
    c.TotalTicket =
        label(totals, "TotalTicket", topRight(40, 46, 150, 64),
              {.size = 52, .color = theme::kGold, .bold = true, .align = qe::TextAlign::Left});

    // Twelve slots, four by three: an empty slot shows a card's back until the card is owned.
    auto& grid = panel(shown, "grid", top(0, 310, 4 * kCellW + 3 * kGapX, 3 * kCellH + 2 * kGapY));
    auto& data = group(shown, "counters");
    for (size_t i = 0; i < crates::kCardIds.size(); ++i) {
        const std::string id = crates::kCardIds[i];
        // Slots fill row by row: i = 5 is column 1, row 1, so x = 164 and y = 226.
        float x = float(i % 4) * (kCellW + kGapX), y = float(i / 4) * (kCellH + kGapY);
        auto& cell = panel(grid, id, topLeft(x, y, kCellW, kCellH));
        // The card's back is inset by 6 while the owned card fills the cell, so the card covers
        // the back and the back need not be hidden.
        icon(cell, "empty", fill(6),
             {.color = qe::Color::rgb(120, 120, 170, 90), .texture = kCardBackPicture});
        label(cell, "number", bottom(0, 18, 80, 34),
              {.text = std::to_string(i + 1),
               .size = 26,
               .color = qe::Color::rgb(200, 200, 240, 140),
               .bold = true});
        // The card's id doubles as its texture name.
        auto& card = icon(cell, "card", fill(), {.texture = id});
        // The tile, count, badge and label are stored by slot index, so they follow the order of
        // kCardIds.
        c.tile(i) = hidden(card.object());
        // The badge is a child of the card, so it disappears with it; a badge shows only when both
        // have been switched on. The negative insets let it overhang the corner by 6.
        auto& badge = panel(card, "badge", topRight(-6, -6, 56, 56),
                            {.color = theme::kAccentDeep,
                             .corner = 28,
                             .border = qe::Color::rgb(255, 255, 255),
                             .borderWidth = 3});
        c.count(i) =
            label(badge, "count", fill(), {.size = 28, .color = theme::kText, .bold = true});
        c.badge(i) = hidden(badge.object());
        c.label(i) = label(data, id + "ScoreResult", centre(0, 0, 10, 10));
    }
    // Hides the per-card ScoreResult labels together: they carry text for the component and are
    // not part of the picture.
    hidden(data);

    // The player's id, worth copying to tell someone who you are.
    auto& idRow = tile(shown, "playerId", top(0, 1000, 640, 120), 26);
    caption(idRow, "idCaption", topLeft(24, 14, 400, 30), "PLAYERID", qe::TextAlign::Left);
    c.PlayerId = label(idRow, "PlayerId", topLeft(24, 50, 380, 50),
                       {.size = 24, .color = theme::kText, .align = qe::TextAlign::Left});
    // The copy component works from the same label that shows the id, so what is displayed is also
    // its source for copying.
    auto& copy = idRow.object().addComponent<crates::CopyPaste>();
    copy.CopyText = c.PlayerId;
    button(idRow, "copy", right(18, 0, 204, 76), copy, "CopyToClipboard",
           {.word = "COPY", .style = theme::kSecondary, .size = 30});
    // Shares the copy button's inset and width. Their centres are 74 apart and their half heights
    // add up to 38 + 25 = 63, so the two do not overlap.
    auto& copied =
        panel(idRow, "Copyded", right(18, 74, 204, 50), {.color = theme::kSuccess, .corner = 25});
    label(copied, "text", fill(), {.word = "COPYED", .size = 24, .bold = true});
    copy.Copyded = hidden(copied.object());
    c.Collectionss = shown.object();

    c.GameCardss = notice(view.object(), "GameCardss", "LOGin", "Logintoseeyourcards", true, c);
    c.Nointernet = notice(view.object(), "Nointernet", "Networkconnectionfailed",
                          "Pleasecheckyourcellularorconnectionandretry", false, c);

    // Covers content and notices alike while shown.
    auto& wait =
        panel(view, "Loading", fill(), {.color = qe::Color::rgb(6, 8, 26, 120), .order = 60});
    // The overlay is built on the scene and then moved under the cover, so hiding the cover hides
    // both.
    loadingOverlay(s, "pill", 0, 0).setParent(&wait.object(), false);
    c.Loading = hidden(wait.object());

    // The hub keeps a plain pointer to the view, usable only while the view's object exists.
    hub.gameCards = &hidden(view.object());
    // The last value is the address of a field inside the home menu, so it is taken only when the
    // hub has one; otherwise it is null.
    hub.entries.push_back({"collectionButton", "Inventory", &c, "OpenCollection",
                           hub.home ? &hub.home->CollectionsButton : nullptr});
}

}  // namespace quillo::scenes::home
