#pragma once
// The ball shop: the skins are the shop object's children, shown one at a time. The player pages
// through them, buys one with credits, unlocks a video skin by watching its number of rewarded
// videos, and starts a round with the skin on display. The owned list lives in the preference
// "own" (an integer array), the videos still needed for skin N in "watch<N>".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"

namespace quillo::round {
class ball;
}

namespace quillo::frontend {

class shop : public qe::ComponentT<shop> {
  public:
    static constexpr const char* kTypeName = "shop";

    std::vector<qe::ObjRef> ball;
    std::vector<int32_t> owned;
    qe::ObjRef current;
    qe::ObjRef nextb, prevs;
    qe::ObjRef buy, play, watchb;
    qe::Ref<round::ball> b;
    qe::Ref<qe::Label> price, credit, adst;
    bool addBall = true;
    int crd = 0;
    // Shown for a while when the credits do not reach the price: how many more are needed.
    qe::ObjRef ShortNotice;
    qe::Ref<qe::Label> ShortText;
    float shortNoticeSeconds = 2.5f;

    void describe(qe::Fields& f) override;
    void start() override;

    void next();
    void prev();
    void buying();
    void playing();
    // One earned video for the skin on display.
    void watch();
    // One earned video for skin `number` (the one on display when the video started).
    void watchFor(int number);

    // The number of the skin on display; -1 without skins.
    int currentNumber() const;
    // Whether skin i is owned; false for any i the owned list does not hold.
    bool isOwned(int i) const;

  private:
    qe::Routine sayCreditsShort(int missing);
    round::ball* skinAt(int i) const;
    void showSkin(int i);
    void own(int i);
    void setText(const qe::Ref<qe::Label>& l, const std::string& text);
    std::string ownedText_;  // for the inspector: "1,0,0"
    int shortSaid_ = 0;      // the notice's latest showing; an older one does not hide it
};

}  // namespace quillo::frontend
