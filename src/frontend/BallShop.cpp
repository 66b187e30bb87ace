/*
 * Pages through a list of skins rebuilt from the object's children in start(), and keeps the saved
 * ownership, credits and video counts in step with labels and buttons. Paging uses the `number` of
 * the skin on display as an index into `ball` and `owned`, so a skin's number must equal its place
 * among the children. next() and prev() set the arrows and hide the old skin, then showSkin()
 * shows the new one and chooses between play, buy and watch. Buying and the last needed video both
 * end in own().
 */
#include "frontend/BallShop.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "kernel/PrefKeys.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"
#include "round/BallManager.h"

namespace quillo::frontend {

namespace pref = kernel::pref;
using kernel::prefInt;
using kernel::setPrefInt;

namespace {
void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
std::string watchKey(int number) {
    return pref::WatchPrefix + std::to_string(number);
}
}  // namespace

void shop::describe(qe::Fields& f) {
    f.field("ball", ball);
    f.field("current", current);
    f.field("nextb", nextb);
    f.field("prevs", prevs);
    f.field("buy", buy);
    f.field("play", play);
    f.field("watchb", watchb);
    f.field("b", b);
    f.field("price", price);
    f.field("credit", credit);
    f.field("adst", adst);
    f.field("addBall", addBall);
    f.field("crd", crd);
    f.field("ShortNotice", ShortNotice);
    f.field("ShortText", ShortText);
    // The text is rebuilt from the list each time the callback runs; nothing here turns it back
    // into `owned`.
    f.statics([&] {
        ownedText_.clear();
        for (size_t i = 0; i < owned.size(); ++i) {
            if (i) ownedText_ += ',';
            ownedText_ += std::to_string(owned[i]);
        }
        f.field("owned", ownedText_);
    });
    f.op("next", [this] { next(); });
    f.op("prev", [this] { prev(); });
    f.op("buying", [this] { buying(); });
    f.op("playing", [this] { playing(); });
    f.op("watch", [this] { watch(); });
}

void shop::setText(const qe::Ref<qe::Label>& l, const std::string& text) {
    if (l) l->text = text;
}

// Null for an index outside the list or an empty slot, so the -1 of currentNumber() may be passed
// straight in.
round::ball* shop::skinAt(int i) const {
    if (i < 0 || i >= int(ball.size()) || !ball[size_t(i)]) return nullptr;
    return ball[size_t(i)]->getComponent<round::ball>();
}

bool shop::isOwned(int i) const {
    return i >= 0 && i < int(owned.size()) && owned[size_t(i)] == 1;
}

int shop::currentNumber() const {
    auto* s = current ? current->getComponent<round::ball>() : nullptr;
    return s ? s->number : -1;
}

void shop::start() {
    ball.clear();
    for (auto& child : object().children()) ball.push_back(qe::ObjRef(child));
    int n = int(ball.size());

    // Init marks that the list was once written, so this branch runs a single time per saved
    // preferences. Without `addBall` the saved list is taken as it is, neither created nor
    // resized.
    if (prefInt(pref::Init, 0) == 0 && addBall) {
        owned.assign(size_t(n), 0);
        if (n > 0) owned[0] = 1;  // the first skin is owned from the start
        qe::PrefsArray::set(pref::Own, owned);
        setPrefInt(pref::Init, 1);
    } else {
        owned = qe::PrefsArray::get(pref::Own);
    }
    if (addBall) {
        // New skins start as not owned; a longer list loses its tail.
        std::vector<int32_t> sized(size_t(n), 0);
        // Copying the shorter of the two lengths stays within both lists: a saved 1,1 with four
        // skins becomes 1,1,0,0.
        std::copy_n(owned.begin(), std::min(owned.size(), sized.size()), sized.begin());
        owned = std::move(sized);
        qe::PrefsArray::set(pref::Own, owned);
    }

    current = n > 0 ? ball[0] : qe::ObjRef();
    for (int i = 1; i < n; ++i) show(ball[size_t(i)], false);
    b = qe::Ref<round::ball>(skinAt(0));

    crd = prefInt(pref::Credit, 0);
    setText(credit, std::to_string(crd));
    // The first skin is always presented as owned and playable.
    setText(price, "owned");
    show(buy, false);
    show(play, true);
    show(prevs, false);
    show(nextb, n > 1);
}

// Hiding the skin shown before is the caller's part, done while `current` still names it.
void shop::showSkin(int i) {
    round::ball* s = skinAt(i);
    if (!s) return;
    // The notice was about the skin that goes.
    ++shortSaid_;
    show(ShortNotice, false);
    show(ball[size_t(i)], true);
    current = ball[size_t(i)];
    b = qe::Ref<round::ball>(s);
    if (isOwned(i)) {
        show(buy, false);
        show(play, true);
        show(watchb, false);
        setText(price, "owned");
    } else if (s->ads) {
        show(watchb, true);
        show(buy, false);
        show(play, false);
        // A stored 0 means no video has been counted yet, so the label falls back to the skin's
        // full number.
        int r = prefInt(watchKey(s->number), 0);
        setText(adst, "X " + std::to_string(r != 0 ? r : s->numberAds));
        setText(price, "");
    } else {
        show(watchb, false);
        show(buy, true);
        show(play, false);
        setText(price, std::to_string(s->price));
    }
}

void shop::next() {
    int n = int(ball.size());
    round::ball* cur = current ? current->getComponent<round::ball>() : nullptr;
    show(prevs, true);
    if (!cur) return;
    b = qe::Ref<round::ball>(cur);
    if (cur->number < 0 || cur->number >= n - 1) return;
    // The arrow goes when the step lands on the last skin: of four, leaving number 2 gives 2 + 2
    // == 4, and 3 is the end.
    if (cur->number + 2 == n) show(nextb, false);
    show(ball[size_t(cur->number)], false);
    showSkin(cur->number + 1);
}

void shop::prev() {
    round::ball* cur = current ? current->getComponent<round::ball>() : nullptr;
    show(nextb, true);
    if (!cur) return;
    b = qe::Ref<round::ball>(cur);
    if (cur->number <= 0 || cur->number > int(ball.size())) return;
    if (cur->number == 1) show(prevs, false);
    // The check above lets a number equal to the list's size through: it has no entry to hide, but
    // the one before it exists.
    if (cur->number < int(ball.size())) show(ball[size_t(cur->number)], false);
    showSkin(cur->number - 1);
}

// Also makes the skin the chosen one, so a bought or unlocked skin is selected without playing()
// being called.
void shop::own(int i) {
    // A short or missing list (never sized to the skins) grows rather than being written past.
    if (i >= int(owned.size())) owned.resize(size_t(i) + 1, 0);
    owned[size_t(i)] = 1;
    qe::PrefsArray::set(pref::Own, owned);
    setPrefInt(pref::Ball, i);
}

void shop::buying() {
    round::ball* cur = current ? current->getComponent<round::ball>() : nullptr;
    if (!cur) return;
    b = qe::Ref<round::ball>(cur);
    // Credits equal to the price are enough. With 70 credits and a price of 100, the notice names
    // the missing 30 and nothing is saved.
    if (crd < cur->price) {
        qe::Log::info("not enogh money");
        startRoutine(sayCreditsShort(cur->price - crd));
        return;
    }
    own(cur->number);
    crd -= cur->price;
    setPrefInt(pref::Credit, crd);
    setText(credit, std::to_string(crd));
    setText(price, "owned");
    show(play, true);
    show(buy, false);
}

// Each showing takes a number and hides the notice only if that is still the latest. If a second
// press comes 1 s after the first, the first routine wakes at 2.5 s, finds 2 instead of its 1 and
// leaves the notice up until the second ends at 3.5 s. showSkin() raises the counter too, so
// paging retires a waiting routine.
qe::Routine shop::sayCreditsShort(int missing) {
    int mine = ++shortSaid_;
    if (ShortText) ShortText->text = qe::L10n::format("Creditsshort", std::to_string(missing));
    show(ShortNotice, true);
    co_await qe::Wait(shortNoticeSeconds);
    if (mine == shortSaid_) show(ShortNotice, false);
}

void shop::playing() {
    int n = currentNumber();
    if (n < 0) return;
    setPrefInt(pref::Ball, n);
    qe::SceneManager::load("main");
}

void shop::watch() {
    watchFor(currentNumber());
}

void shop::watchFor(int number) {
    round::ball* s = skinAt(number);
    if (!s) return;
    // A skin unlocks once; a late reward for an owned skin counts nothing.
    if (isOwned(number)) {
        qe::Log::info("ball " + std::to_string(number) + " is already owned");
        return;
    }
    std::string key = watchKey(number);
    int stored = prefInt(key, 0);
    // With numberAds 3 the stored count runs 2, 1, 0, and the third video unlocks. The final 0
    // looks like a skin never started; the owned check above keeps it from counting anew.
    int left = (stored != 0 ? stored : s->numberAds) - 1;
    setPrefInt(key, left);
    // The player may have paged on while the video ran: the count and ownership are saved
    // regardless, but labels and buttons belong to the skin now shown.
    bool onDisplay = number == currentNumber();
    if (left != 0) {
        if (onDisplay) setText(adst, "X " + std::to_string(left));
        return;
    }
    own(number);
    if (onDisplay) {
        setText(price, "owned");
        show(play, true);
        show(buy, false);
        show(watchb, false);
    }
}

}  // namespace quillo::frontend
