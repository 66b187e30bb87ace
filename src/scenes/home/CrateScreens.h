#pragma once
// What the crate and collection screens add to their components: the pictures they draw at run
// time (the three crates, the ticket, the card back, the won card's rays, the reel's marker), the
// motion of the reel and of the won card, and the crate screen's way in and out. The opener only
// fills the reel and sets the animator's "open"; the reel follows it.
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/ui/Widget.h"

namespace quillo::crates {
class CrateOpenerManager;
}

namespace quillo::scenes::home {

// Texture names of the screens' pictures.
inline constexpr const char* kCratePictures[3] = {"crateBoxOne", "crateBoxTwo", "crateBoxThree"};
inline constexpr const char* kTicketPicture = "ticketIcon";
inline constexpr const char* kCardBackPicture = "cardBack";
inline constexpr const char* kRaysPicture = "wonRays";
inline constexpr const char* kMarkerPicture = "reelMarker";

// Draws and registers the pictures above that are not registered yet.
void ensureCrateLooks();

// The reel: while "open" is on it spins from its first slots and slows onto the opener's
// `wonIndex`; when "open" goes off the won card lifts out of the dimmed reel under a glow.
class CrateReel : public qe::ComponentT<CrateReel> {
  public:
    static constexpr const char* kTypeName = "CrateReel";
    qe::Ref<quillo::crates::CrateOpenerManager> opener;
    qe::Ref<qe::Animator> anim;  // whose "open" it follows
    qe::ObjRef strip;            // parent of the slots, which sit `pitch` apart from x = 0
    qe::ObjRef spotlight;        // the won card lifted out: a glow and `spotlightCard`
    qe::Ref<qe::Image> spotlightCard;
    float pitch = 170;         // reference pixels between slot centres
    float spinSeconds = 1.7f;  // from the first slots to the won one
    int startSlot = 2;         // the slot under the marker when the spin starts
    float offset = 0;          // reel position: slot i sits under the marker at i * pitch

    void describe(qe::Fields& f) override;
    void onEnable() override;
    void update() override;

  private:
    void place();
    enum class Phase { Still, Spin, Reveal };
    Phase phase_ = Phase::Still;
    bool wasOpen_ = false;
    float t_ = 0, from_ = 0, to_ = 0, revealFrom_ = 0;
    int underMarker_ = 0;
    unsigned spins_ = 0;
};

// The crate screen's way in from the home menu and out again, and the close buttons of its two
// notices (the opener itself never hides them).
// The ticket balance on the crate choice: what the home card loaded, then what the latest
// opening paid it down to (until the card loads again). Hidden while no balance is known.
class TicketBalance : public qe::ComponentT<TicketBalance> {
  public:
    static constexpr const char* kTypeName = "TicketBalance";
    qe::Ref<qe::Label> loaded;  // the home card's ticket count; found at start when left empty
    qe::Ref<quillo::crates::CrateOpenerManager> opener;
    qe::Ref<qe::Label> shown;
    qe::ObjRef pill;
    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;

  private:
    std::string loadedSeen_;
    int resultSeen_ = 0;
    bool paid_ = false;
};

class CrateScreen : public qe::ComponentT<CrateScreen> {
  public:
    static constexpr const char* kTypeName = "CrateScreen";
    qe::ObjRef home, choose, noInternet, noTicket;

    void describe(qe::Fields& f) override;
    void Open();
    void Close();
    void CloseNotice();
};

// The won card turns over: its back grows in and turns away, then its face turns in, then it
// floats gently. Starts over whenever its object is shown.
class CardFlip : public qe::ComponentT<CardFlip> {
  public:
    static constexpr const char* kTypeName = "CardFlip";
    qe::ObjRef back, face;
    float t = 0;

    void describe(qe::Fields& f) override;
    void onEnable() override;
    void update() override;

  private:
    void pose();
};

}  // namespace quillo::scenes::home
