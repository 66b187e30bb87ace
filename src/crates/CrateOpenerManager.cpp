/*
 * Runs the opening of a crate from the button press to the raised card counter. A press starts
 * attempt, which checks the connection and sign-in, reads the balance, pays, and hands the crate
 * to OpenCrate; that fills the reel and starts reveal, which shows the win and stores the new
 * count. The routines share a hold token that marks an opening in progress, and each database read
 * has its own Read object, so an answer that comes too late can be told from the current one.
 * Payment comes before the draw, and the counter is written after a fresh read of the record.
 */
#include "crates/CrateOpenerManager.h"

#include "crates/CrateManager.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "kernel/PrefKeys.h"
#include "kernel/Probe.h"

namespace quillo::crates {

namespace db = kernel::db;
using backend::BackendResult;
using backend::DataSnapshot;

namespace {

// Highest count that reveal writes: a counter of 49 becomes 50, and one of 50 stays.
constexpr int kCounterCap = 50;

void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}

void say(const qe::Ref<qe::Label>& l, const std::string& word) {
    if (!l) return;
    l->wordId = word;
    l->applyWord();
}

// Position of the id in kCardIds, which also indexes the member tables below; -1 for an unknown
// id.
int cardIndex(const std::string& id) {
    for (size_t i = 0; i < kCardIds.size(); ++i)
        if (id == kCardIds[i]) return int(i);
    return -1;
}

// Field names of the per-card fields: "crateOneScore", "crateOneScoreResult", …
struct CardFieldNames {
    std::array<std::string, 12> score, result;
    CardFieldNames() {
        for (size_t i = 0; i < kCardIds.size(); ++i) {
            score[i] = std::string(kCardIds[i]) + "Score";
            result[i] = std::string(kCardIds[i]) + "ScoreResult";
        }
    }
};
// Built once and kept for the life of the process, so the c_str() pointers that describe hands out
// stay valid after it returns.
const CardFieldNames& names() {
    static const CardFieldNames n;
    return n;
}

using M = CrateOpenerManager;
// This table and the two below must keep the order of kCardIds: entry i has to be the same card in
// all of them, or pictures and counts land on the wrong card.
constexpr std::array<std::string M::*, 12> kPictures = {
    &M::crateOne,  &M::crateTwo, &M::crateThree,  &M::crateFour,
    &M::crateFive, &M::crateSix, &M::crateSeven,  &M::crateEight,
    &M::crateNine, &M::crateTen, &M::crateEleven, &M::crateTwelve};
constexpr std::array<int M::*, 12> kScores = {
    &M::crateOneScore,  &M::crateTwoScore, &M::crateThreeScore,  &M::crateFourScore,
    &M::crateFiveScore, &M::crateSixScore, &M::crateSevenScore,  &M::crateEightScore,
    &M::crateNineScore, &M::crateTenScore, &M::crateElevenScore, &M::crateTwelveScore};
constexpr std::array<int M::*, 12> kResults = {
    &M::crateOneScoreResult,   &M::crateTwoScoreResult,    &M::crateThreeScoreResult,
    &M::crateFourScoreResult,  &M::crateFiveScoreResult,   &M::crateSixScoreResult,
    &M::crateSevenScoreResult, &M::crateEightScoreResult,  &M::crateNineScoreResult,
    &M::crateTenScoreResult,   &M::crateElevenScoreResult, &M::crateTwelveScoreResult};

// Returns a shared pointer by value, so the caller's crate survives a rebuild of the catalogue
// while it is in use. Null for an unknown number or an empty slot.
std::shared_ptr<Crate> catalogueCrate(int crate) {
    switch (crate) {
        case 1:
            return CrateManager::crateOne;
        case 2:
            return CrateManager::crateTwo;
        case 3:
            return CrateManager::crateThree;
        default:
            return nullptr;
    }
}

}  // namespace

// One read of the player record, owned jointly by the callback that fills it and the routine that
// waits for it. The waiter sets closed and the callback sets the other flags, so either may finish
// first.
struct CrateOpenerManager::Read {
    std::string uid;         // whose record
    bool done = false;       // the read completed, whatever its outcome
    bool delivered = false;  // and a record came with it
    bool closed = false;     // its reader stopped waiting: what comes later is ignored
    kernel::OyunData record;
};

void CrateOpenerManager::describe(qe::Fields& f) {
    f.field("UIChoose", UIChoose);
    f.field("UIOpen", UIOpen);
    f.field("UIWon", UIWon);
    f.field("NoInternet", NoInternet);
    f.field("NoTicket", NoTicket);
    f.field("Loading", Loading);
    f.field("NoInternetHeading", NoInternetHeading);
    f.field("NoInternetBody", NoInternetBody);
    f.field("anim", anim);
    f.field("images", images);
    f.field("wonIndex", wonIndex);
    f.field("spriteOnWon", spriteOnWon);
    for (size_t i = 0; i < kCardIds.size(); ++i) f.field(kCardIds[i], picture(i));
    f.field("wonItem", wonItem);
    f.field("OpenCrateOneTicket", OpenCrateOneTicket);
    f.field("OpenCrateTwoTicket", OpenCrateTwoTicket);
    f.field("OpenCrateThreeTicket", OpenCrateThreeTicket);
    f.field("ticketmain", ticketmain);
    f.field("ticketResult", ticketResult);
    for (size_t i = 0; i < kCardIds.size(); ++i) f.field(names().score[i].c_str(), score(i));
    for (size_t i = 0; i < kCardIds.size(); ++i) f.field(names().result[i].c_str(), scoreResult(i));
    f.field("HMO", HMO);
    f.field("counterReadBound", counterReadBound);
    f.op("OpenCrate1", [this] { OpenCrate1(); });
    f.op("OpenCrate2", [this] { OpenCrate2(); });
    f.op("OpenCrate3", [this] { OpenCrate3(); });
    f.op("CardsCheckCount", [this] { CardsCheckCount(); });
    f.op("takeIt", [this] { takeIt(); });
}

std::string& CrateOpenerManager::picture(size_t card) {
    return this->*kPictures[card];
}

int& CrateOpenerManager::score(size_t card) {
    return this->*kScores[card];
}

int& CrateOpenerManager::scoreResult(size_t card) {
    return this->*kResults[card];
}

// The pictures are copied into sprites here, under their card ids. A picture field changed later
// does not reach the reel until awake runs again.
void CrateOpenerManager::awake() {
    if (!HMO && objectPtr() && object().scene())
        HMO = object().scene()->findComponent<frontend::HOME>();
    cloud.auth = &backend::Auth::defaultInstance();
    sprites.clear();
    for (size_t i = 0; i < kCardIds.size(); ++i) sprites[kCardIds[i]] = picture(i);
}

void CrateOpenerManager::onDisable() {
    // The routines stop with the object; their holds go with them.
    counters_.reset();
}

// running_ merely observes the token, while the routines own it. It therefore expires by itself
// when the last of them ends or is destroyed, with no flag to clear on the many early exits.
CrateOpenerManager::Hold CrateOpenerManager::hold() {
    Hold h = std::make_shared<int>(0);
    running_ = h;
    return h;
}

void CrateOpenerManager::press(qe::Routine (CrateOpenerManager::*numerator)()) {
    // One attempt at a time: a second press would pay twice and fill the reel under the first.
    if (busy()) {
        qe::Log::info("a crate is already being opened; press ignored");
        return;
    }
    // Taken anew for each accepted press, before the routine starts, since the reads and writes
    // that follow go through it.
    cloud.reference = backend::Database::defaultInstance().rootReference();
    startRoutine((this->*numerator)());
}

void CrateOpenerManager::OpenCrate1() {
    press(&CrateOpenerManager::OpenCrateOneNumerator);
}
void CrateOpenerManager::OpenCrate2() {
    press(&CrateOpenerManager::OpenCrateTwoNumerator);
}
void CrateOpenerManager::OpenCrate3() {
    press(&CrateOpenerManager::OpenCrateThreeNumerator);
}

// An ordinary function, not a coroutine: hold() runs as soon as press calls it, so the token
// exists before the attempt takes its first step. The same goes for the two below; the third
// allows 2 seconds for the balance instead of 1.
qe::Routine CrateOpenerManager::OpenCrateOneNumerator() {
    return attempt(1, OpenCrateOneTicket, 1.0f, hold());
}
qe::Routine CrateOpenerManager::OpenCrateTwoNumerator() {
    return attempt(2, OpenCrateTwoTicket, 1.0f, hold());
}
qe::Routine CrateOpenerManager::OpenCrateThreeNumerator() {
    return attempt(3, OpenCrateThreeTicket, 2.0f, hold());
}

// Starts a read and returns at once; the caller watches done and delivered. Null means nobody is
// signed in. With counters set, the answer fills the score fields, otherwise ticketmain.
std::shared_ptr<CrateOpenerManager::Read> CrateOpenerManager::readRecord(bool counters) {
    const backend::User* user = cloud.signedInUser();
    if (!user) return nullptr;
    auto read = std::make_shared<Read>();
    read->uid = user->uid;
    // The ticket read fails silently: its attempt ends as for too few tickets.
    kernel::FaultLog log = counters ? kernel::FaultLog::Logged : kernel::FaultLog::Quiet;
    cloud.readRecord(
        weak_from_this(),
        [this, read, counters](const kernel::RecordRead& r) {
            // Set before the test below, so that a failed read also ends the wait in reveal.
            read->done = true;
            if (read->closed || !r.delivered()) return;
            read->record = r.record;
            read->delivered = true;
            if (!counters) {
                ticketmain = read->record.ticket;
                return;
            }
            // The counters only: the rest of the record is the player's own (their e-mail, name,
            // age, number), and the log is no place for it.
            std::string counters = "card counters read:";
            for (size_t i = 0; i < kCardIds.size(); ++i) {
                // The dereference relies on crateCounter knowing each id in kCardIds; a card added
                // there needs a counter in the record as well.
                score(i) = *read->record.crateCounter(kCardIds[i]);
                counters += std::string(" ") + kCardIds[i] + " " + std::to_string(score(i));
            }
            qe::Log::info(counters);
        },
        log);
    return read;
}

// Waits count scaled game time, as every routine of the game does.
qe::Routine CrateOpenerManager::attempt(int crate, int cost, float balanceWait, Hold hold) {
    (void)hold;  // held to the end, so presses meanwhile are ignored
    show(Loading, true);
    if (HMO)
        HMO->internetcontrol();
    else
        startRoutine(kernel::probe(*this));
    co_await qe::Wait(2.0f);

    show(Loading, false);
    // Whatever the preference holds after the two seconds decides; the attempt does not ask
    // whether the probe has finished.
    const bool online = kernel::prefInt(kernel::pref::InternetControl) == 1;
    if (!online || !cloud.signedInUser()) {
        say(NoInternetHeading, online ? "Logintoopencrates" : "Networkconnectionfailed");
        say(NoInternetBody,
            online ? "Logintoopencratesbody" : "Pleasecheckyourcellularorconnectionandretry");
        show(NoInternet, true);
        co_return;
    }
    ticketmain = 0;  // only this attempt's read may fill it
    std::shared_ptr<Read> balance = readRecord(false);
    show(Loading, true);
    co_await qe::Wait(balanceWait);

    show(Loading, false);
    // From here on a late answer changes neither the record nor ticketmain, so the decision below
    // rests on settled values.
    if (balance) balance->closed = true;
    // Only this attempt's own reading of the balance may be spent from, and only for the player
    // it was read for.
    const backend::User* user = cloud.signedInUser();
    // A failed read, a late one and a change of player all end like too few tickets. A balance
    // equal to the cost is enough: 3 tickets at a cost of 3 leave 0.
    if (!balance || !balance->delivered || !user || user->uid != balance->uid ||
        balance->record.ticket < cost) {
        show(NoTicket, true);
        co_return;
    }
    // Tested before the payment, because without a crate there would be nothing to open for the
    // tickets.
    if (!catalogueCrate(crate)) {
        qe::Log::error("the crate catalogue has not been built; nothing is spent");
        co_return;
    }
    // Worked out from this attempt's record and not from the ticketmain field, which is open to
    // change from outside. The result is stored as text, so 7 tickets less 3 is written as "4".
    ticketResult = balance->record.ticket - cost;
    cloud.root()
        .child(db::kPlayers)
        .child(balance->uid)
        .child(kernel::field::ticket)
        .setValueAsync(std::to_string(ticketResult));
    co_await qe::Wait(0.5f);

    // The catalogue's crate as it is now: a catalogue built again meanwhile gives its own.
    if (std::shared_ptr<Crate> c = catalogueCrate(crate)) OpenCrate(*c);
}

// Each slot gets its own independent draw, but the one at wonIndex alone decides the win; the
// others are there to be seen. The flag is cleared first, so an index outside the reel or a draw
// without an item cannot pass off an earlier win as this one.
void CrateOpenerManager::fillReel(const Crate& c) {
    wonThisOpening_ = false;
    if (wonIndex < 0 || size_t(wonIndex) >= images.size())
        qe::Log::error("wonIndex " + std::to_string(wonIndex) + " names no slot of the reel");
    for (size_t i = 0; i < images.size(); ++i) {
        CrateItemPtr item = c.getReward();
        std::string picture;
        if (item) {
            auto it = sprites.find(item->id);
            if (it != sprites.end()) picture = it->second;
        }
        // A card without a picture leaves its slot empty rather than a blank box.
        auto put = [&picture](qe::Image* image) {
            if (!image) return;
            image->texture = picture;
            image->setEnabled(!picture.empty());
        };
        put(images[i] ? images[i]->getComponent<qe::Image>() : nullptr);
        if (int(i) != wonIndex) continue;
        // The win panel shows the very picture that was put in the winning slot.
        put(spriteOnWon.get());
        if (item) {
            wonItem = item->id;
            wonThisOpening_ = true;
        } else {
            wonItem.clear();
        }
    }
}

void CrateOpenerManager::OpenCrate(const Crate& c) {
    // Called from attempt, this takes over the token while attempt still holds it, so no press can
    // slip in between payment and reveal. Called on its own, it makes a new one.
    Hold h = running_.lock();
    if (!h) h = hold();
    fillReel(c);
    show(UIChoose, false);
    show(UIOpen, true);
    if (anim) anim->setBool("open", true);
    startRoutine(reveal(std::move(h)));
}

// Gives the reveal without filling the reel, so it shows what the last fillReel left. The caller
// has to start the routine.
qe::Routine CrateOpenerManager::ShowCrateOpening() {
    Hold h = running_.lock();
    return reveal(h ? h : hold());
}

// The earlier read is closed first, so its late answer cannot overwrite the scores of the new one.
void CrateOpenerManager::CardsCheckCount() {
    if (counters_) counters_->closed = true;
    counters_ = readRecord(true);
}

qe::Routine CrateOpenerManager::reveal(Hold hold) {
    (void)hold;
    // Started before the animation so that its 3.5 seconds also serve as waiting time for the
    // record.
    CardsCheckCount();
    // A copy of its own, since counters_ may be replaced or emptied during the waits; the
    // comparison further down detects that.
    std::shared_ptr<Read> read = counters_;
    co_await qe::Wait(2.0f);

    if (anim) anim->setBool("open", false);
    co_await qe::Wait(1.5f);

    show(UIWon, true);
    show(UIOpen, false);
    if (!wonThisOpening_ || wonItem.empty()) co_return;
    int card = cardIndex(wonItem);
    if (card < 0) co_return;
    if (read && !read->done) {
        // Extra time for an unanswered read, counted from the end of the animation and limited by
        // counterReadBound.
        const double until = qe::Time::timeExact() + counterReadBound;
        // Named: g++ 12 mishandles a braced awaitable that is a temporary.
        qe::WaitUntil answered{
            [read, until] { return read->done || qe::Time::timeExact() >= until; }};
        co_await answered;
    }
    if (read) read->closed = true;
    // A counter this reveal has not read may be older than the stored one: leave it alone.
    const backend::User* user = cloud.signedInUser();
    // When read differs from counters_, CardsCheckCount has run again meanwhile and the scores may
    // no longer belong to this read.
    if (!read || !read->delivered || read != counters_ || !user || user->uid != read->uid) {
        qe::Log::warning("the counter of " + wonItem +
                         " was not read in this opening; it is left as it is");
        co_return;
    }
    // score keeps the count as read and scoreResult takes the raised one: 12 read gives 13 in
    // scoreResult and "13" in the record, under the card's id.
    int counter = score(size_t(card));
    if (counter >= kCounterCap) co_return;
    scoreResult(size_t(card)) = counter + 1;
    cloud.root()
        .child(db::kPlayers)
        .child(read->uid)
        .child(wonItem)
        .setValueAsync(std::to_string(counter + 1));
}

// Swaps the panels and nothing more; storing the won card is the work of reveal.
void CrateOpenerManager::takeIt() {
    show(UIChoose, true);
    show(UIWon, false);
}

}  // namespace quillo::crates
