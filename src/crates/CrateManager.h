#pragma once
// The crate catalogue: builds the game's three crates before the first frame of its scene and
// keeps them in class-wide slots, where the crate opening takes them. Each build replaces the
// crates of the previous one; a holder of an older crate keeps it alive until it lets go.
#include <array>
#include <memory>
#include <string>

#include "crates/Crate.h"
#include "engine/core/Component.h"

namespace quillo::crates {

// The twelve card ids, in catalogue order: names of the cards, their pictures and their
// counters in the player record.
inline constexpr std::array<const char*, 12> kCardIds = {
    "crateOne",   "crateTwo",   "crateThree", "crateFour", "crateFive",   "crateSix",
    "crateSeven", "crateEight", "crateNine",  "crateTen",  "crateEleven", "crateTwelve"};

class CrateManager : public qe::ComponentT<CrateManager> {
  public:
    static constexpr const char* kTypeName = "CrateManager";

    static std::shared_ptr<Crate> crateOne;    // "Crate One": all twelve cards
    static std::shared_ptr<Crate> crateTwo;    // "Crate Two": the first four
    static std::shared_ptr<Crate> crateThree;  // "Crate Three": the same four as "Crate Two"

    void awake() override { build(); }

    // Fills the three slots anew.
    static void build();
    // Empties the slots (process-state reset between tests).
    static void resetStatics();
};

}  // namespace quillo::crates
