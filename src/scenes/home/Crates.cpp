// The crate screen: the three crates to choose from, the reel that opens one, the won card, and
// the notices for no connection and too few tickets.
#include <string>

#include "crates/CardArt.h"
#include "crates/CrateManager.h"
#include "crates/CrateOpenerManager.h"
#include "engine/anim/Animator.h"
#include "frontend/HomeMenu.h"
#include "scenes/Kit.h"
#include "scenes/Launcher.h"
#include "scenes/home/CrateScreens.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

using namespace kit;
using crates::CrateOpenerManager;

namespace {

// The won slot must stay below the slot count with some to spare. The four slots after it fill the
// right side when the reel stops: slots fade out at 370 pixels and the stop may be 51 off, so
// slots 32 and 33 can show and the strip's end cannot.
constexpr int kReelSlots = 36;
constexpr int kWonSlot = 31;
// Centre to centre, so slots 150 wide stand 20 apart. The layout of the slots and CrateReel's
// `pitch` both use it and must agree.
constexpr float kReelPitch = 170;
constexpr float kSlotW = 150, kSlotH = 210;  // a card picture's shape

// One row per crate. `cost` is a pointer to a member, so the price is kept only in the opener and
// read from there. `op` is both the name of the tile's object and the opener operation its button
// calls.
struct CrateOffer {
    const char* nameWord;
    const char* picture;
    int cards;  // the catalogue crate's cards, the first ones of the twelve
    int CrateOpenerManager::*cost;
    const char* op;
};
// Rows run from the top tile to the bottom one. The names in the last column must match operations
// the opener offers, and a card count must not exceed the number of card ids.
const CrateOffer kOffers[3] = {
    {"CRATEONE", kCratePictures[0], 12, &CrateOpenerManager::OpenCrateOneTicket, "OpenCrate1"},
    {"CRATETWO", kCratePictures[1], 4, &CrateOpenerManager::OpenCrateTwoTicket, "OpenCrate2"},
    {"CRATETHREE", kCratePictures[2], 4, &CrateOpenerManager::OpenCrateThreeTicket, "OpenCrate3"},
};

// A full-screen panel in the night sky's colours.
qe::Panel& screenPanel(qe::Scene& s, const std::string& name, int order) {
    return panel(s, name, fill(),
                 {.color = theme::kSkyBottom, .top = theme::kSkyTop, .order = order});
}

// `back` is the component that gets the press and `op` the name of its operation, so the heading
// needs no knowledge of the screen it closes.
void header(Parent p, const std::string& word, qe::Component& back, const std::string& op) {
    label(p, "title", top(0, 48, 360, 84),
          {.word = word, .size = 56, .color = theme::kAccent, .bold = true});
    button(p, "back", topLeft(30, 42, 96, 96), back, op,
           {.caption = "\u2190", .style = theme::kRound, .size = 52});
}

void offerTile(Parent p, const CrateOffer& offer, float y, CrateOpenerManager& opener) {
    auto& t = panel(p, std::string(offer.op), centre(0, y, 664, 330),
                    {.color = theme::kPanel,
                     .corner = 34,
                     .top = theme::kPanelTop,
                     .border = theme::kPanelBorder,
                     .borderWidth = 3});
    icon(t, "crate", topLeft(14, 8, 224, 210), {.texture = offer.picture});
    // The price on the crate's corner.
    auto& price = panel(t, "price", topLeft(18, 14, 116, 56),
                        {.color = qe::Color::rgb(10, 8, 40, 210), .corner = 28});
    icon(price, "ticket", left(6, 0, 58, 40), {.texture = kTicketPicture});
    // Reads the price through the member pointer once, while the tile is built; a later change to
    // the opener's cost would not reach this label.
    label(price, "cost", left(64, 0, 48, 50),
          {.text = std::to_string(opener.*offer.cost),
           .size = 34,
           .color = theme::kGold,
           .bold = true,
           .align = qe::TextAlign::Left});
    button(t, "open", topLeft(24, 226, 204, 84), opener, offer.op,
           {.word = "OPEN", .style = theme::kPrimary, .size = 38});

    label(t, "name", topLeft(256, 22, 390, 54),
          {.word = offer.nameWord,
           .size = 38,
           .color = theme::kText,
           .bold = true,
           .align = qe::TextAlign::Left});
    label(t, "hint", topLeft(256, 76, 390, 48),
          {.word = "BYOPENINGTHISBOXYOUCANHAVETHEFOLLOWINGCARDS",
           .size = 19,
           .color = theme::kTextSoft,
           .align = qe::TextAlign::Left});
    // The cards inside: two rows of six small ones, or one row of four.
    const bool small = offer.cards > 6;
    // Both sizes fit the 390 wide column beside the crate: six cards of 56 with gaps of 8 take
    // 376, four of 86 with gaps of 11 take 377. The height keeps the slot's proportions, so two
    // small rows end near 297 in a tile 330 high.
    const float w = small ? 56 : 86, h = w * kSlotH / kSlotW, gap = small ? 8 : 11;
    for (int i = 0; i < offer.cards; ++i) {
        // Small cards wrap after six: index 7 lands in column 1 of row 1, at x 320 and y 218.4.
        // Four large ones stay in a single row.
        int col = small ? i % 6 : i, row = small ? i / 6 : 0;
        icon(t, "card" + std::to_string(i + 1),
             topLeft(256 + float(col) * (w + gap), 132 + float(row) * (h + 8), w, h),
             {.texture = crates::kCardIds[size_t(i)]});
    }
}

// A notice over the crate screen: a sign, a heading, a line of advice and its buttons.
qe::Object& notice(qe::Scene& s, const std::string& name, const std::string& headingWord,
                   const std::string& bodyWord, const std::string& sign) {
    // Returns the popup already hidden. buildCrates later finds "heading" and "body" by name under
    // "card", so renaming them here means changing it there.
    Popup pop = popup(s, name, {600, 560}, kOrderNotices);
    // An empty sign chooses the ticket picture; any text is drawn as a mark on a red disc instead.
    if (sign.empty()) {
        icon(pop.card, "sign", top(0, 40, 150, 104), {.texture = kTicketPicture});
    } else {
        auto& disc =
            icon(pop.card, "sign", top(0, 40, 110, 110), {.color = theme::kDanger, .corner = 55});
        label(disc, "mark", fill(), {.text = sign, .size = 70, .bold = true});
    }
    label(pop.card, "heading", top(0, 172, 540, 70),
          {.word = headingWord, .size = 38, .color = theme::kText, .bold = true});
    label(pop.card, "body", top(0, 248, 520, 120),
          {.word = bodyWord, .size = 27, .color = theme::kTextSoft});
    return hidden(pop.root);
}

}  // namespace

// Builds every panel up front, hides it, and hands it to the opener, the screen or both, which
// show and hide it from then on. Pictures are prepared first because the panels below refer to
// them by name. Nothing here is visible until the hub entry calls "Open".
void buildCrates(qe::Scene& s, Hub& hub) {
    crates::ensureCardPictures();
    ensureCrateLooks();
    // The catalogue builds the three crates as the scene comes to life.
    s.create("CrateManager").addComponent<crates::CrateManager>();

    // On an object of its own that is never hidden, so an opening outlives the screens it moves
    // between.
    auto& opener = s.create("CrateOpener").addComponent<CrateOpenerManager>();
    auto& screen = s.create("CrateScreen").addComponent<CrateScreen>();
    // The screen switches between this panel and the choice, so the hub's home panel has to be set
    // before this runs.
    screen.home = hub.homePanel;
    // The twelve pictures are named by card id (empty for one that could not be drawn).
    for (size_t i = 0; i < crates::kCardIds.size(); ++i)
        opener.picture(i) = crates::cardPicture(crates::kCardIds[i]);

    // The choice.
    auto& choose = screenPanel(s, "UIChoose", kOrderScreens);
    header(choose, "CRATES", screen, "Close");
    // The balance the crates are paid from, across from the back button.
    auto& balance = panel(choose, "balance", topRight(24, 52, 150, 76),
                          {.color = qe::Color::rgb(10, 8, 40, 210), .corner = 38});
    icon(balance, "ticket", left(10, 0, 58, 40), {.texture = kTicketPicture});
    // Sits on the choice panel and not on the pill, because it switches the pill on and off and
    // must keep running while the pill is hidden. Its `loaded` label is left empty here, so
    // start() looks it up.
    auto& mirror = choose.object().addComponent<TicketBalance>();
    mirror.opener = opener;
    mirror.pill = balance.object();
    mirror.shown =
        label(balance, "tickets", left(70, 0, 70, 56),
              {.size = 34, .color = theme::kGold, .bold = true, .align = qe::TextAlign::Left});
    // Starts hidden, so no blank pill shows before the first update has found a balance.
    hidden(balance.object());
    // Tile centres fall at 330, -20 and -370; tiles 330 high at steps of 350 leave a gap of 20.
    for (int i = 0; i < 3; ++i) offerTile(choose, kOffers[i], 330 - float(i) * 350, opener);
    opener.UIChoose = hidden(choose.object());
    // The opener and the screen hold the same panel, so either can show or hide it.
    screen.choose = opener.UIChoose;

    // The opening: the reel spins under the marker and slows onto the won slot.
    auto& open = panel(s, "UIOpen", fill(),
                       {.color = qe::Color::rgb(6, 6, 24),
                        .top = qe::Color::rgb(36, 22, 84),
                        .order = kOrderScreens + 10});
    label(open, "title", centre(0, 330, 640, 80),
          {.word = "BoxOpening", .size = 48, .color = theme::kText, .bold = true});
    auto& frame = panel(open, "reel", centre(0, 0, 720, 300));
    auto& anim = frame.object().addComponent<qe::Animator>();
    // The fade and the scale follow the same "open" flag that CrateReel reads, so one switch
    // drives both the frame's look and the reel's motion.
    anim.addFade("open", 0.35f, 1, 0.3f);
    anim.addScale("open", {1, 0.92f}, {1, 1}, 0.35f);
    panel(frame, "band", centre(0, 0, 2400, 280), {.color = qe::Color::rgb(0, 0, 10, 150)});
    for (float y : {141.f, -141.f})
        icon(frame, y > 0 ? "edgeTop" : "edgeBottom", centre(0, y, 2400, 4),
             {.color = qe::Color::rgb(255, 205, 50, 200)});
    auto& strip = panel(frame, "strip", centre(0, 0, kSlotW, kSlotH));
    // Slot i is placed at i times the pitch and pushed in that order, which CrateReel::place
    // counts on when it works out positions from indexes alone.
    for (int i = 0; i < kReelSlots; ++i)
        opener.images.push_back(icon(strip, "slot" + std::to_string(i),
                                     centre(float(i) * kReelPitch, 0, kSlotW, kSlotH))
                                    .object());
    icon(frame, "marker", centre(0, 0, 64, 340), {.texture = kMarkerPicture}).order = 5;
    // From the reel's default start at slot 2 this makes a spin of 29 slots, 4930 pixels.
    opener.wonIndex = kWonSlot;
    opener.anim = anim;

    // The size of a slot and centred where the marker stands, so it covers the won card once the
    // reel has settled. It belongs to the opening panel and not to the frame, so the frame's fade
    // and scale leave it alone.
    auto& lift = panel(open, "spotlight", centre(0, 0, kSlotW, kSlotH));
    icon(lift, "glow", centre(0, 0, 520, 520),
         {.color = qe::Color::rgb(255, 214, 90, 150), .texture = kRaysPicture});
    auto& liftCard = icon(lift, "card", fill());
    // Placed on the opening panel itself, so showing the panel runs onEnable and puts the reel
    // back on its first slots.
    auto& reel = open.object().addComponent<CrateReel>();
    reel.opener = opener;
    reel.anim = anim;
    reel.strip = strip.object();
    reel.spotlight = hidden(lift.object());
    reel.spotlightCard = liftCard;
    reel.pitch = kReelPitch;
    opener.UIOpen = hidden(open.object());

    // The won card turns over under turning rays.
    auto& won = screenPanel(s, "UIWon", kOrderScreens + 20);
    label(won, "title", centre(0, 420, 640, 90),
          {.word = "NEWCARD", .size = 66, .color = theme::kGold, .bold = true});
    auto& rays = icon(won, "rays", centre(0, 30, 820, 820),
                      {.color = qe::Color::rgb(255, 200, 80, 235), .texture = kRaysPicture});
    // One turn takes a little over 16 seconds.
    rays.object().addComponent<Spinner>().degreesPerSecond = 22;
    // 360 by 504 keeps the 5 to 7 shape of the 150 by 210 slots, so the card is not stretched.
    auto& card = panel(won, "card", centre(0, 30, 360, 504));
    // On the card inside the won panel, so the turn plays afresh each time that panel is shown.
    auto& flip = card.object().addComponent<CardFlip>();
    flip.back = icon(card, "back", fill(), {.texture = kCardBackPicture}).object();
    auto& face = icon(card, "face", fill());
    flip.face = face.object();
    // The flip and the opener share this face: the flip shows and scales its object, while the
    // opener holds the image.
    opener.spriteOnWon = face;
    button(won, "takeIt", centre(0, -400, 420, 112), opener, "takeIt",
           {.word = "COLLECT", .style = theme::kPrimary, .size = 42});
    opener.UIWon = hidden(won.object());

    // Notices; the scene's own buttons close them.
    opener.NoInternet = notice(s, "NoInternet", "Networkconnectionfailed",
                               "Pleasecheckyourcellularorconnectionandretry", "!");
    // These lookups are dereferenced unchecked, so the names must stay the same as those the
    // notice was built with.
    qe::Object& offline = *opener.NoInternet->child("card");
    opener.NoInternetHeading = *offline.child("heading")->getComponent<qe::Label>();
    opener.NoInternetBody = *offline.child("body")->getComponent<qe::Label>();
    themedButton(offline, "close", bottom(0, 40, 320, theme::kButtonHeight), theme::kSecondary,
                 "CLOSE", screen, "CloseNotice");
    // The empty last argument gives this notice the ticket picture as its sign.
    opener.NoTicket = notice(s, "NoTicket", "YOURTICKETSAREINSUFFICIENT",
                             "FORMORETICKETSSTARTTHEGAMEIMMEDIATELYANDMAKEHIGHSCORES", "");
    qe::Object& ticketCard = *opener.NoTicket->child("card");
    auto& launcher = ticketCard.addComponent<Launcher>();
    launcher.scene = "main";
    // Offsets of 134 either way with a width of 250 leave 18 between the two buttons and 41 to
    // each side of the 600 wide card.
    themedButton(ticketCard, "play", bottom(-134, 40, 250, theme::kButtonHeight), theme::kPrimary,
                 "PLAY", launcher, "play");
    themedButton(ticketCard, "close", bottom(134, 40, 250, theme::kButtonHeight), theme::kSecondary,
                 "CLOSE", screen, "CloseNotice");
    // The same two notices the opener holds, handed to the screen so that CloseNotice can put away
    // either one.
    screen.noInternet = opener.NoInternet;
    screen.noTicket = opener.NoTicket;

    // Waiting for the probe and the balance: the screen dims and takes no presses.
    auto& wait = panel(s, "CrateLoading", fill(),
                       {.color = qe::Color::rgb(6, 8, 26, 120), .order = kOrderLoading});
    // Made a child of the dimming panel, so the opener has a single object to show or hide for
    // both.
    loadingOverlay(s, "pill", 0, 0).setParent(&wait.object(), false);
    opener.Loading = hidden(wait.object());

    // The menu may be absent, so the address of its button field is taken only when `hub.home` is
    // set and is null otherwise.
    hub.entries.push_back({"cratesButton", "CRATES", &screen, "Open",
                           hub.home ? &hub.home->giveawayButton : nullptr});
}

}  // namespace quillo::scenes::home
