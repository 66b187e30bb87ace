#pragma once
// The home scene is the game's hub: the menu, and the account, crate and collection screens that
// open from it. Each screen has its own builder file here; buildHome runs them in the order
// below, and they hand each other the objects they share through the Hub. Components find the
// components of other screens themselves when they awake (the whole scene exists by then).
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/ui/Theme.h"

namespace quillo::frontend {
class HOME;
}

namespace quillo::scenes::home {

// Where the home panel's parts go (reference pixels of the 720 × 1280 canvas; a taller screen
// adds its extra height between the bands): the menu's top bar and title down to 260 from the
// top, the account cards (Membership.cpp) from 285 to 505, the menu's play and shop buttons and
// its games-service row from there to 340 below the centre, and the entries' buttons along the
// bottom edge.
//
// Draw orders of the home scene's layers, bottom to top.
inline constexpr int kOrderMenu = 0;       // the home panel and its buttons
inline constexpr int kOrderScreens = 100;  // full screens opened from the menu
inline constexpr int kOrderPopups = 200;   // forms and prompts over a screen
inline constexpr int kOrderNotices = 300;  // error and no-internet notices
inline constexpr int kOrderLoading = 400;  // loading overlays
inline constexpr int kOrderConsole = 500;  // the account console
inline constexpr int kOrderTop = 600;      // over everything (cross-promotion)
inline constexpr int kOrderBanner = 700;   // a push message's banner

// A button on the home panel that opens a screen: `op` of `target` runs when pressed. When
// `placed` is set, the button's object is stored there once it is laid out: the crate screen's
// entry goes to &hub.home->giveawayButton and the collection's to &hub.home->CollectionsButton,
// so remote configuration ("giveaway_is_active") shows and hides them.
struct Entry {
    std::string name;
    std::string word;
    qe::Component* target;
    std::string op;
    qe::ObjRef* placed = nullptr;
    const qe::theme::ButtonTheme* style = nullptr;  // the entries' own when left out
};

struct Hub {
    // Filled by buildMenu.
    qe::Object* homePanel = nullptr;  // the home panel: the menu's buttons and the entries
    // The home menu's controller, on its own object that is never hidden (its start-up routine
    // must survive screens that hide the home panel). Screens that need the probe keep a
    // qe::Ref<frontend::HOME> to it and call internetcontrol(); HomeNews is its news line.
    frontend::HOME* home = nullptr;
    // Filled by buildCollection.
    qe::Object* gameCards = nullptr;  // the card collection panel
    // Filled by buildMembership.
    qe::Object* userInformation = nullptr;  // the signed-in player's card on the home panel
    // Buttons that open the other screens, laid out on the home panel at the end.
    std::vector<Entry> entries;
};

// In build order. Each may leave out what its screen does not have yet.
void buildMenu(qe::Scene& s, Hub& hub);        // the home menu and its information pages
void buildCollection(qe::Scene& s, Hub& hub);  // the card collection
void buildCrates(qe::Scene& s, Hub& hub);      // the crate screen
void buildMembership(qe::Scene& s, Hub& hub);  // sign-up, sign-in, the player's information
void buildProfile(qe::Scene& s, Hub& hub);     // the profile editor
void buildGoogle(qe::Scene& s, Hub& hub);      // Google and phone sign-in
void buildConsole(qe::Scene& s, Hub& hub);     // the account console
// Places the entries' buttons on the home panel.
void layoutEntries(qe::Scene& s, Hub& hub);

}  // namespace quillo::scenes::home
