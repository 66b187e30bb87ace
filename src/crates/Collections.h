#pragma once
// The card collection: which of the twelve cards the signed-in player owns and how many of
// each, the number of cards and the ticket balance, read from the player record every time the
// view is shown. The counters land in text labels first and are parsed back from them; tiles
// show for owned cards, count badges for two or more.
//
// Counts shown as this showing's come from this showing's read: the labels are emptied when the
// view opens, and a read that is late is waited for (up to a bound) and then drawn when it comes.
//
// CopyPaste copies a label's text (the player's user id) to the system clipboard and flashes a
// confirmation.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"
#include "kernel/PlayerCloud.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"

namespace quillo::crates {

class Collections : public qe::ComponentT<Collections> {
  public:
    static constexpr const char* kTypeName = "Collections";

    // Per card, first to twelfth: the counter as text, its tile, its badge and the badge's count.
    qe::Ref<qe::Label> crateOneScoreResult, crateTwoScoreResult, crateThreeScoreResult,
        crateFourScoreResult, crateFiveScoreResult, crateSixScoreResult, crateSevenScoreResult,
        crateEightScoreResult, crateNineScoreResult, crateTenScoreResult, crateElevenScoreResult,
        crateTwelveScoreResult;
    qe::ObjRef crateOneScoreResultObject, crateTwoScoreResultObject, crateThreeScoreResultObject,
        cratefFourScoreResultObject, cratefFiveScoreResultObject, cratefSixScoreResultObject,
        cratefSevenScoreResultObject, cratefEightScoreResultObject, cratefNineScoreResultObject,
        cratefTenScoreResultObject, cratefElevenScoreResultObject, cratefTwelveScoreResultObject;
    qe::ObjRef crateOneScoreResultCountObject, crateTwoScoreResultCountObject,
        crateThreeScoreResultCountObject, cratefFourScoreResultCountObject,
        cratefFiveScoreResultCountObject, cratefSixScoreResultCountObject,
        cratefSevenScoreResultCountObject, cratefEightScoreResultCountObject,
        cratefNineScoreResultCountObject, cratefTenScoreResultCountObject,
        cratefElevenScoreResultCountObject, cratefTwelveScoreResultCountObject;
    qe::Ref<qe::Label> crateOneScoreVaule, crateTwoScoreVaule, crateThreeScoreVaule,
        crateFourScoreVaule, crateFiveScoreVaule, crateSixScoreVaule, crateSevenScoreVaule,
        crateEightScoreVaule, crateNineScoreVaule, crateTenScoreVaule, crateElevenScoreVaule,
        crateTwelveScoreVaule;
    qe::Ref<qe::Label> TotalTicket, TotalCards;
    // The player's user id, the text worth copying.
    qe::Ref<qe::Label> PlayerId;
    qe::ObjRef Loading, Nointernet, Collectionss, Home, GameCardss;

    int crateOneScoreResultValue = 0, crateTwoScoreResultValue = 0, crateThreeScoreResultValue = 0,
        crateFourScoreResultValue = 0, crateFiveScoreResultValue = 0, crateSixScoreResultValue = 0,
        crateSevenScoreResultValue = 0, crateEightScoreResultValue = 0,
        crateNineScoreResultValue = 0, crateTenScoreResultValue = 0,
        crateElevenScoreResultValue = 0, crateTwelveScoreResultValue = 0;
    int TotalCardsValue = 0;

    kernel::PlayerCloud cloud;  // the database root is taken when the view loads

    // How long the view waits past its usual second for a late record before it draws.
    float readBound = 4;

    void describe(qe::Fields& f) override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;

    // Opens the view from the home menu (the collection button): hides the home panel and
    // shows the view, which loads afresh. CloseCollection goes back.
    void OpenCollection();
    void CloseCollection();

    // The load routine, run whenever the view is shown.
    qe::Routine load();
    // Starts the record read that fills the labels.
    void CardsCheckCount();
    // Turns the labels into tiles, badges and totals.
    qe::Routine CardsCheckCounts();

    // The view's own connectivity probe.
    void internetcontrol();
    qe::Routine internetcontrolDetect();

    // The fields of the card with index `card` (0 = "crateOne"): its label, tile, badge, the
    // badge's count and the parsed value.
    qe::Ref<qe::Label>& label(size_t card);
    qe::ObjRef& tile(size_t card);
    qe::ObjRef& badge(size_t card);
    qe::Ref<qe::Label>& count(size_t card);
    int& value(size_t card);

  private:
    struct Read;

    std::shared_ptr<Read> read_;  // this showing's
};

class CopyPaste : public qe::ComponentT<CopyPaste> {
  public:
    static constexpr const char* kTypeName = "CopyPaste";
    qe::Ref<qe::Label> CopyText;
    qe::ObjRef Copyded;

    void describe(qe::Fields& f) override;
    void onDisable() override;
    // The copy button.
    void CopyToClipboard();
    qe::Routine copyded();
};

}  // namespace quillo::crates
