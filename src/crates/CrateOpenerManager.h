#pragma once
// The crate screen: a ticket-paid opening of one of the catalogue's three crates. A press runs
// a fixed, timed attempt: the home menu's connectivity probe, the player's ticket balance, the
// payment, a reel of card pictures drawn from the crate with the won card at `wonIndex`, the
// opening animation (the animator's "open"), the won-card panel, and one more of the won card
// in the player record's counter for it (never above 50).
//
// Everything written comes from reads of the same attempt: a balance that has not arrived by
// the ticket test spends nothing, and a card counter that was not read in this reveal is left
// alone. While an attempt or its reveal runs, further crate presses are ignored.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crates/Crate.h"
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"
#include "frontend/HomeMenu.h"
#include "kernel/PlayerCloud.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"

namespace quillo::crates {

class CrateOpenerManager : public qe::ComponentT<CrateOpenerManager> {
  public:
    static constexpr const char* kTypeName = "CrateOpenerManager";

    // Panels of the screen.
    qe::ObjRef UIChoose, UIOpen, UIWon, NoInternet, NoTicket, Loading;
    // The no-internet notice's words: it also stands for a player who is not signed in, who is
    // told to sign in rather than that the network failed.
    qe::Ref<qe::Label> NoInternetHeading, NoInternetBody;
    qe::Ref<qe::Animator> anim;  // the opening panel's, driven by "open"
    // The reel: objects holding an Image each, slot 0 first.
    std::vector<qe::ObjRef> images;
    int wonIndex = 0;
    qe::Ref<qe::Image> spriteOnWon;
    // The twelve card pictures (texture names), one per card.
    std::string crateOne, crateTwo, crateThree, crateFour, crateFive, crateSix, crateSeven,
        crateEight, crateNine, crateTen, crateEleven, crateTwelve;
    std::map<std::string, std::string> sprites;  // card id → picture, built at awake
    std::string wonItem;                         // card won by the latest opening

    int OpenCrateOneTicket = 1, OpenCrateTwoTicket = 2, OpenCrateThreeTicket = 3;
    int ticketmain = 0;    // balance read by the current attempt
    int ticketResult = 0;  // balance after paying, as written
    // Card counters read at the start of the current reveal.
    int crateOneScore = 0, crateTwoScore = 0, crateThreeScore = 0, crateFourScore = 0,
        crateFiveScore = 0, crateSixScore = 0, crateSevenScore = 0, crateEightScore = 0,
        crateNineScore = 0, crateTenScore = 0, crateElevenScore = 0, crateTwelveScore = 0;
    // The counter value written for the won card.
    int crateOneScoreResult = 0, crateTwoScoreResult = 0, crateThreeScoreResult = 0,
        crateFourScoreResult = 0, crateFiveScoreResult = 0, crateSixScoreResult = 0,
        crateSevenScoreResult = 0, crateEightScoreResult = 0, crateNineScoreResult = 0,
        crateTenScoreResult = 0, crateElevenScoreResult = 0, crateTwelveScoreResult = 0;

    kernel::PlayerCloud cloud;    // the database root is taken at each press
    qe::Ref<frontend::HOME> HMO;  // the home menu, owner of the probe

    // How long the reveal waits past the won panel for its counter read before it leaves the
    // counter alone.
    float counterReadBound = 3;

    void describe(qe::Fields& f) override;
    void awake() override;
    void onDisable() override;

    // The three crate buttons.
    void OpenCrate1();
    void OpenCrate2();
    void OpenCrate3();
    // The attempt routines behind them.
    qe::Routine OpenCrateOneNumerator();
    qe::Routine OpenCrateTwoNumerator();
    qe::Routine OpenCrateThreeNumerator();
    // Fills the reel from `c` and starts the reveal.
    void OpenCrate(const Crate& c);
    qe::Routine ShowCrateOpening();
    // Starts this reveal's read of the player record's card counters.
    void CardsCheckCount();
    // The won panel's button: back to the choice.
    void takeIt();

    // The field holding the picture of the card with index `card` (0 = "crateOne").
    std::string& picture(size_t card);

    // Whether a crate press would be ignored now: an attempt or its reveal is running.
    bool busy() const { return !running_.expired(); }

  private:
    struct Read;  // one read of the player record and what it delivered
    using Hold = std::shared_ptr<const void>;

    Hold hold();
    void press(qe::Routine (CrateOpenerManager::*numerator)());
    qe::Routine attempt(int crate, int cost, float balanceWait, Hold hold);
    void fillReel(const Crate& c);
    qe::Routine reveal(Hold hold);
    std::shared_ptr<Read> readRecord(bool counters);
    int& score(size_t card);
    int& scoreResult(size_t card);

    // Held by the running attempt and its reveal; a stopped routine lets go of it too.
    std::weak_ptr<const void> running_;
    bool wonThisOpening_ = false;
    std::shared_ptr<Read> counters_;  // the current reveal's read
};

}  // namespace quillo::crates
