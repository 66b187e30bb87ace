/*
 * Assembles the home scene: the builders fill a shared Hub, whose queued entries then become a
 * two-column grid of buttons.
 */
#include "scenes/Kit.h"
#include "scenes/Scenes.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes {

void buildHome(qe::Scene& s) {
    home::Hub hub;
    // The menu and collection come before buildMembership, which links its forms to home,
    // homePanel and gameCards only where those are already set.
    home::buildMenu(s, hub);
    home::buildCollection(s, hub);
    home::buildCrates(s, hub);
    home::buildMembership(s, hub);
    home::buildProfile(s, hub);
    home::buildGoogle(s, hub);
    home::buildConsole(s, hub);
    // Runs after every builder that adds entries; one pushed later would get no button.
    home::layoutEntries(s, hub);
    kit::pushBanner(s, home::kOrderBanner);
}

namespace home {

using namespace kit;

void layoutEntries(qe::Scene& s, Hub& hub) {
    if (hub.entries.empty()) return;
    qe::ui::Parent parent = hub.homePanel ? qe::ui::Parent(*hub.homePanel) : qe::ui::Parent(s);
    // Two columns of secondary buttons above the bottom edge, in the order they were added.
    constexpr float kW = 300, kGap = 24;
    const float rowH = theme::kButtonHeight + kGap;
    for (size_t i = 0; i < hub.entries.size(); ++i) {
        const Entry& e = hub.entries[i];
        // Columns centre at -162 and 162; with five entries the last (i = 4) sits alone at 0, in
        // the third row up.
        float x = (i % 2 == 0 ? -1.f : 1.f) * (kW + kGap) / 2;
        if (i + 1 == hub.entries.size() && i % 2 == 0) x = 0;
        float y = 60 + float(i / 2) * rowH;
        auto& b = themedButton(parent, e.name, bottom(x, y, kW, theme::kButtonHeight),
                               e.style ? *e.style : theme::kSecondary, e.word, *e.target, e.op);
        if (e.placed) *e.placed = b.object();
    }
}

}  // namespace home
}  // namespace quillo::scenes
