/*
 * Shows how many of each of the twelve cards the signed-in player holds, and copies a label's text
 * to the clipboard. Each time the view is enabled, load() blanks it, probes the connection, and
 * then goes offline, signed-out or on to the player record. The record's counters go into labels
 * first, and CardsCheckCounts() parses those labels back into numbers that decide which tiles and
 * badges appear, so CardsCheckCount() has to be answered before it. The shared read_ marks which
 * request belongs to the current showing. CopyPaste stands apart and keeps its own short
 * confirmation.
 */
#include "crates/Collections.h"

#include "crates/CrateManager.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "kernel/PrefKeys.h"
#include "kernel/Probe.h"
#include "platform/clipboard/Clipboard.h"

namespace quillo::crates {

namespace db = kernel::db;
using backend::BackendResult;
using backend::DataSnapshot;

namespace {

// An unbound reference is skipped, here and in setText(), so a scene may leave out parts of the
// view.
void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
void setText(const qe::Ref<qe::Label>& l, const std::string& text) {
    if (l) l->text = text;
}

using C = Collections;
// This table and the four below are indexed alike: entry i must belong to the card at kCardIds[i],
// or a count would land on another card's tile.
constexpr std::array<qe::Ref<qe::Label> C::*, 12> kLabels = {
    &C::crateOneScoreResult,   &C::crateTwoScoreResult,    &C::crateThreeScoreResult,
    &C::crateFourScoreResult,  &C::crateFiveScoreResult,   &C::crateSixScoreResult,
    &C::crateSevenScoreResult, &C::crateEightScoreResult,  &C::crateNineScoreResult,
    &C::crateTenScoreResult,   &C::crateElevenScoreResult, &C::crateTwelveScoreResult};
constexpr std::array<qe::ObjRef C::*, 12> kTiles = {
    &C::crateOneScoreResultObject,     &C::crateTwoScoreResultObject,
    &C::crateThreeScoreResultObject,   &C::cratefFourScoreResultObject,
    &C::cratefFiveScoreResultObject,   &C::cratefSixScoreResultObject,
    &C::cratefSevenScoreResultObject,  &C::cratefEightScoreResultObject,
    &C::cratefNineScoreResultObject,   &C::cratefTenScoreResultObject,
    &C::cratefElevenScoreResultObject, &C::cratefTwelveScoreResultObject};
constexpr std::array<qe::ObjRef C::*, 12> kBadges = {
    &C::crateOneScoreResultCountObject,     &C::crateTwoScoreResultCountObject,
    &C::crateThreeScoreResultCountObject,   &C::cratefFourScoreResultCountObject,
    &C::cratefFiveScoreResultCountObject,   &C::cratefSixScoreResultCountObject,
    &C::cratefSevenScoreResultCountObject,  &C::cratefEightScoreResultCountObject,
    &C::cratefNineScoreResultCountObject,   &C::cratefTenScoreResultCountObject,
    &C::cratefElevenScoreResultCountObject, &C::cratefTwelveScoreResultCountObject};
constexpr std::array<qe::Ref<qe::Label> C::*, 12> kCounts = {
    &C::crateOneScoreVaule,   &C::crateTwoScoreVaule,    &C::crateThreeScoreVaule,
    &C::crateFourScoreVaule,  &C::crateFiveScoreVaule,   &C::crateSixScoreVaule,
    &C::crateSevenScoreVaule, &C::crateEightScoreVaule,  &C::crateNineScoreVaule,
    &C::crateTenScoreVaule,   &C::crateElevenScoreVaule, &C::crateTwelveScoreVaule};
constexpr std::array<int C::*, 12> kValues = {
    &C::crateOneScoreResultValue,    &C::crateTwoScoreResultValue,
    &C::crateThreeScoreResultValue,  &C::crateFourScoreResultValue,
    &C::crateFiveScoreResultValue,   &C::crateSixScoreResultValue,
    &C::crateSevenScoreResultValue,  &C::crateEightScoreResultValue,
    &C::crateNineScoreResultValue,   &C::crateTenScoreResultValue,
    &C::crateElevenScoreResultValue, &C::crateTwelveScoreResultValue};

// The names the fields are bound by, in card order (from the fourth card on, tiles and badges
// carry "cratef").
struct FieldNames {
    std::array<std::string, 12> label, tile, badge, count, value;
    FieldNames() {
        for (size_t i = 0; i < kCardIds.size(); ++i) {
            std::string id = kCardIds[i];
            // The first three cards keep their id and later ones swap the five letters "crate" for
            // "cratef": index 3, "crateFour", gives "cratefFourScoreResultObject" for its tile,
            // while its label stays "crateFourScoreResult".
            std::string f = i < 3 ? id : "cratef" + id.substr(5);
            label[i] = id + "ScoreResult";
            tile[i] = f + "ScoreResultObject";
            badge[i] = f + "ScoreResultCountObject";
            count[i] = id + "ScoreVaule";
            value[i] = id + "ScoreResultValue";
        }
    }
};
// Built once and kept until the program ends, so the c_str() pointers that describe() hands out
// stay valid.
const FieldNames& names() {
    static const FieldNames n;
    return n;
}

}  // namespace

// State of one record request, shared by its callback and the load() that waits on it. `done`
// means an answer came, whatever it was; `delivered` means it also brought a record and was still
// the current request.
struct Collections::Read {
    bool done = false;
    bool delivered = false;
};

void Collections::describe(qe::Fields& f) {
    const FieldNames& n = names();
    for (size_t i = 0; i < kCardIds.size(); ++i) f.field(n.label[i].c_str(), label(i));
    for (size_t i = 0; i < kCardIds.size(); ++i) f.field(n.tile[i].c_str(), tile(i));
    for (size_t i = 0; i < kCardIds.size(); ++i) f.field(n.badge[i].c_str(), badge(i));
    for (size_t i = 0; i < kCardIds.size(); ++i) f.field(n.count[i].c_str(), count(i));
    f.field("TotalTicket", TotalTicket);
    f.field("TotalCards", TotalCards);
    f.field("PlayerId", PlayerId);
    f.field("Loading", Loading);
    f.field("Nointernet", Nointernet);
    f.field("Collectionss", Collectionss);
    f.field("Home", Home);
    f.field("GameCardss", GameCardss);
    for (size_t i = 0; i < kCardIds.size(); ++i) f.field(n.value[i].c_str(), value(i));
    f.field("TotalCardsValue", TotalCardsValue);
    f.field("readBound", readBound);
    f.op("OpenCollection", [this] { OpenCollection(); });
    f.op("CloseCollection", [this] { CloseCollection(); });
    f.op("CardsCheckCount", [this] { CardsCheckCount(); });
    f.op("CardsCheckCounts", [this] { startRoutine(CardsCheckCounts()); });
    f.op("internetcontrol", [this] { internetcontrol(); });
}

// Like the four accessors after it, takes a card's index in kCardIds, which must be below 12 as
// nothing checks it.
qe::Ref<qe::Label>& Collections::label(size_t card) {
    return this->*kLabels[card];
}
qe::ObjRef& Collections::tile(size_t card) {
    return this->*kTiles[card];
}
qe::ObjRef& Collections::badge(size_t card) {
    return this->*kBadges[card];
}
qe::Ref<qe::Label>& Collections::count(size_t card) {
    return this->*kCounts[card];
}
int& Collections::value(size_t card) {
    return this->*kValues[card];
}

void Collections::awake() {
    cloud.auth = &backend::Auth::defaultInstance();
}

void Collections::onEnable() {
    startRoutine(load());
}

// Dropping the current read makes an answer that arrives after hiding fail the comparison in
// CardsCheckCount(), so it writes no labels.
void Collections::onDisable() {
    read_.reset();
}

void Collections::OpenCollection() {
    show(Home, false);
    show(Nointernet, false);
    show(GameCardss, false);
    show(Collectionss, true);
    // Shown again from hidden, so the load runs afresh even if the view was left open.
    object().setActive(false);
    object().setActive(true);
}

void Collections::CloseCollection() {
    object().setActive(false);
    show(Home, true);
}

void Collections::internetcontrol() {
    startRoutine(internetcontrolDetect());
}

qe::Routine Collections::internetcontrolDetect() {
    return kernel::probe(*this);
}

qe::Routine Collections::load() {
    cloud.reference = backend::Database::defaultInstance().rootReference();
    // Nothing of an earlier showing may pass for this one's.
    read_.reset();
    for (size_t i = 0; i < kCardIds.size(); ++i) {
        setText(label(i), "");
        show(tile(i), false);
        show(badge(i), false);
    }
    setText(TotalTicket, "");
    setText(TotalCards, "");
    setText(PlayerId, "");
    show(Loading, true);
    // The probe has to finish before the InternetControl preference is read below, since that
    // value picks the branch.
    co_await internetcontrolDetect();

    if (kernel::prefInt(kernel::pref::InternetControl) == 1) {
        const backend::User* user = cloud.signedInUser();
        if (user) {
            setText(PlayerId, user->uid);
            CardsCheckCount();
            // A copy of its own keeps this routine watching the request it started, even if read_
            // is reset or replaced meanwhile. It is null when CardsCheckCount() found no user and
            // returned early.
            std::shared_ptr<Read> read = read_;
            co_await qe::Wait(1.0f);
            if (read && !read->done) {
                // The bound starts after the fixed second above, so a readBound of 10 gives up
                // about 11 seconds after the request.
                const double until = qe::Time::timeExact() + readBound;
                // Named: g++ 12 mishandles a braced awaitable that is a temporary.
                qe::WaitUntil answered{
                    [read, until] { return read->done || qe::Time::timeExact() >= until; }};
                co_await answered;
                if (!read->done)
                    qe::Log::warning(
                        "the player record has not arrived; the collection stays empty");
            }
            // Tiles are worked out only from a delivered record; after a failed read or a timeout
            // they stay hidden as set at the start.
            if (read && read->delivered) co_await CardsCheckCounts();
            co_await qe::Wait(0.5f);
            show(Loading, false);
        } else {
            // Nobody is signed in: GameCardss comes up before Collectionss is hidden.
            show(GameCardss, true);
            co_await qe::Wait(0.2f);
            show(Loading, false);
            co_await qe::Wait(0.2f);
            show(Collectionss, false);
            co_await qe::Wait(0.5f);
            show(Loading, false);
        }
    } else {
        show(Nointernet, true);
        show(Home, true);
        co_await qe::Wait(0.2f);
        show(Loading, false);
        show(Collectionss, false);
        co_await qe::Wait(0.5f);
        show(Loading, false);
    }
}

void Collections::CardsCheckCount() {
    if (!cloud.signedInUser()) return;
    auto read = std::make_shared<Read>();
    read_ = read;
    // The lambda holds a plain `this`, so the weak pointer goes along to let the reader tell
    // whether the component still exists.
    cloud.readRecord(weak_from_this(), [this, read](const kernel::RecordRead& r) {
        // Set before the check below, so that a failed or outdated answer also ends the wait in
        // load() at once.
        read->done = true;
        // A read of an earlier showing never fills this one's labels.
        if (read != read_ || !r.delivered()) return;
        const kernel::OyunData& record = r.record;
        read->delivered = true;
        for (size_t i = 0; i < kCardIds.size(); ++i)
            setText(label(i), std::to_string(*record.crateCounter(kCardIds[i])));
        setText(TotalTicket, std::to_string(record.ticket));
    });
}

qe::Routine Collections::CardsCheckCounts() {
    for (size_t i = 0; i < kCardIds.size(); ++i) {
        int32_t v = 0;
        // A missing label or a text that does not parse counts as 0 cards.
        value(i) = label(i) && kernel::parseDecimal(label(i)->text, v) ? v : 0;
    }
    co_await qe::Wait(0.5f);

    // Summed in 64 bits because twelve ints can exceed one: two counts of 2,000,000,000 make
    // 4,000,000,000, which is clamped to 2,147,483,647.
    int64_t total = 0;
    for (size_t i = 0; i < kCardIds.size(); ++i) total += value(i);
    TotalCardsValue = int(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    for (size_t i = 0; i < kCardIds.size(); ++i) {
        int v = value(i);
        // A count of 1 shows the bare tile, 3 adds a badge reading "3", and 0 or less hides the
        // tile. The total counts copies, so 3 and 1 give 4.
        if (v >= 1) {
            show(tile(i), true);
            show(badge(i), v >= 2);
            if (v >= 2) setText(count(i), std::to_string(v));
        } else {
            show(tile(i), false);
        }
    }
    setText(TotalCards, std::to_string(TotalCardsValue));
}

void CopyPaste::describe(qe::Fields& f) {
    f.field("CopyText", CopyText);
    f.field("Copyded", Copyded);
    f.op("CopyToClipboard", [this] { CopyToClipboard(); });
}

// Hides the confirmation here too, as the view may be closed before copyded() reaches its own
// hiding step.
void CopyPaste::onDisable() {
    if (Copyded) Copyded->setActive(false);
}

void CopyPaste::CopyToClipboard() {
    // A press during the confirmation starts it over.
    stopAllRoutines();
    startRoutine(copyded());
}

qe::Routine CopyPaste::copyded() {
    bool copied = CopyText && qe::Clipboard::setText(CopyText->text);
    co_await qe::Wait(0.1f);
    // Only a copy that happened is confirmed.
    if (!copied) co_return;
    show(Copyded, true);
    co_await qe::Wait(2.0f);
    show(Copyded, false);
}

}  // namespace quillo::crates
