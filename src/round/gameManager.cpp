/*
 * Keeps a falling ball supplied with segments. opening sorts the templates into four tiers, places
 * the first four segments and sets the counters; update then watches the ball's height and runs
 * one streamStep when it passes currentPosition, which draws a template, shifts the live segments
 * up one slot and destroys the top one. The cool-down counters sit on the templates, not on the
 * placed copies, so every draw reads and changes the same records. awake supplies the cloud
 * sign-in object and the two URLs. score, combo and credit are statics shared by all instances.
 */
#include "round/gameManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "kernel/PrefKeys.h"
#include "round/obstacle.h"

namespace quillo::round {

int gameManager::score = 0;
// 1 means no combo: showCombo clears the text and both flames for 1 or less.
int gameManager::combo = 1;
int gameManager::credit = 0;

namespace {
// The round statics live for the process; tests start each case from their program-start values.
[[maybe_unused]] const bool kReset =
    qe::ProcessState::onReset(qe::ResetStage::GameStatics, "round statics", [] {
        gameManager::score = 0;
        gameManager::combo = 1;
        gameManager::credit = 0;
    });
}  // namespace

namespace {
// Null for an empty reference as well as for an object without an obstacle, so opening and
// streamStep test for both at once.
obstacle* counters(const qe::ObjRef& t) {
    return t ? t->getComponent<obstacle>() : nullptr;
}
void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
}  // namespace

void gameManager::describe(qe::Fields& f) {
    f.field("obstacles", obstacles);
    f.field("first", first);
    f.field("second", second);
    f.field("third", third);
    f.field("last", last);
    f.field("ball", ball);
    f.field("flame1", flame1);
    f.field("flame2", flame2);
    f.field("loseMenu", loseMenu);
    f.field("explosionBall", explosionBall);
    f.field("revivedb", revivedb);
    f.field("light", light);
    f.field("Loading", Loading);
    f.field("currentPosition", currentPosition);
    f.field("tmp", tmp);
    f.field("scr", scr);
    f.field("cmb", cmb);
    f.field("scrm", scrm);
    f.field("coin", coin);
    f.field("bscr", bscr);
    f.field("level1", level1);
    f.field("level2", level2);
    f.field("level3", level3);
    f.field("level4", level4);
    f.field("sound", sound);
    f.field("ScoreMain", ScoreMain);
    f.field("iteration", iteration);
    f.field("BESTSCOREVALUE", BESTSCOREVALUE);
    f.field("SCOREVALUE", SCOREVALUE);
    f.field("TicketValue", TicketValue);
    f.field("EarnTicket", EarnTicket);
    f.field("NoTicket", NoTicket);
    f.field("RecordValue", RecordValue);
    f.field("RecordOwner", RecordOwner);
    f.field("RecordCountryandCity", RecordCountryandCity);
    f.field("ActivitiesDesc", ActivitiesDesc);
    f.field("TicketValueArttir", TicketValueArttir);
    f.field("RecordMainValue", RecordMainValue);
    f.field("Name", Name);
    f.field("Surname", Surname);
    f.field("Country", Country);
    f.field("City", City);
    f.field("EarnTicketEmpty", EarnTicketEmpty);
    f.field("EarnTicketCount", EarnTicketCount);
    f.field("BASE_URL", BASE_URL);
    f.field("BASE_URL_Email", BASE_URL_Email);
    f.field("UserId", UserId);
    f.field("EarnTicketValue", EarnTicketValue);
    f.field("TotalTicketValue", TotalTicketValue);
    f.field("Emaill", Emaill);
    f.field("Emailsr", Emailsr);
    f.field("CountryCode", CountryCode);
    f.field("TokenMessage", TokenMessage);
    f.statics([&] {
        f.field("score", score);
        f.field("combo", combo);
        f.field("credit", credit);
    });
    f.op("loseMenus", [this] { loseMenus(); });
    f.op("revive", [this] { revive(); });
    f.op("relpay", [this] { relpay(); });
    f.op("home", [this] { home(); });
    f.op("DatabaseCheck", [this] { DatabaseCheck(); });
    f.op("GameRecord", [this] { GameRecord(); });
    f.op("GameBosVeriOlustur", [this] { GameBosVeriOlustur(); });
    f.op("internetcontrol", [this] { internetcontrol(); });
}

void gameManager::awake() {
    cloud.auth = &quillo::backend::Auth::defaultInstance();
    BASE_URL = qe::Settings::text("BASE_URL");
    BASE_URL_Email = qe::Settings::text("BASE_URL_Email");
}

void gameManager::start() {
    opening();
}

void gameManager::opening() {
    kernel::setPrefInt(kernel::pref::ReviveButton, 0);
    // Cleared first because the templates are appended below; leftovers would be listed twice.
    level1.clear();
    level2.clear();
    level3.clear();
    level4.clear();
    // A consumable copy of the easiest tier: the opening erases from it while level1 stays whole
    // for later draws.
    std::vector<qe::ObjRef> pool;
    for (const auto& t : obstacles) {
        obstacle* o = counters(t);
        if (!o) {
            qe::Log::error("segment template without obstacle: " + (t ? t->name : "(none)"));
            continue;
        }
        switch (o->difficulty) {
            case 0:
                level1.push_back(t);
                pool.push_back(t);
                break;
            case 1:
                level2.push_back(t);
                break;
            case 2:
                level3.push_back(t);
                break;
            case 3:
                level4.push_back(t);
                break;
            default:
                break;
        }
    }
    qe::Log::info(std::to_string(level1.size()) + " | " + std::to_string(level2.size()) + " | " +
                  std::to_string(level3.size()) + " | " + std::to_string(level4.size()) +
                  " tmp : " + std::to_string(pool.size()));

    ball = qe::ObjRef(qe::find("ball"));
    show(flame1, false);
    show(flame2, false);

    // The first segment is always the same easy one; three distinct others follow.
    qe::ObjRef* slots[] = {&first, &second, &third, &last};
    float y = -5;
    // With enough templates the segments land at y -5, -15, -25 and -35; the erase keeps a pool
    // entry from being placed twice.
    for (int k = 0; k < 4 && !pool.empty(); ++k) {
        size_t i = k == 0 ? 0 : size_t(qe::Random::range(0, int(pool.size())));
        if (k > 0) y -= 10;
        *slots[k] = qe::ObjRef(qe::instantiate(pool[i], {0, y, 0}));
        // Counted on the template, so the opening segments are already cooling when streaming
        // begins.
        counters(pool[i])->appearance += 1;
        pool.erase(pool.begin() + long(i));
    }
    // candidates compares this count with 9 and 13, so it starts at the four segments of the
    // opening.
    iteration = 4;
    credit = kernel::prefInt(kernel::pref::Credit, 0);
}

void gameManager::update() {
    // At most one segment per frame. With the starting limit of -15, a ball at -15.1 triggers a
    // step and moves the limit to -25; a longer fall is caught up over the next frames.
    if (ball && ball->position().y < currentPosition) streamStep();
    if (BESTSCOREVALUE && bscr) BESTSCOREVALUE->text = bscr->text;
    if (SCOREVALUE && scrm) SCOREVALUE->text = scrm->text;
}

std::vector<qe::ObjRef> gameManager::candidates() const {
    // iteration is 4 at the first draw, so level3 joins at the sixth draw (iteration 9) and level4
    // at the tenth (13).
    std::vector<const std::vector<qe::ObjRef>*> tiers{&level1, &level2};
    if (iteration >= 9) tiers.push_back(&level3);
    if (iteration >= 13) tiers.push_back(&level4);
    std::vector<qe::ObjRef> out;
    // A template listed more than once is kept once, so repetition in the scene's list does not
    // raise its odds.
    for (const auto* tier : tiers)
        for (const auto& t : *tier)
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

void gameManager::streamStep() {
    auto list = candidates();
    generate(list);
    qe::Log::info("count : " + std::to_string(list.size()) +
                  " iteration : " + std::to_string(iteration));
    iteration += 1;
    // Runs after generate, so the template just placed is stepped along with the others.
    for (const auto& t : obstacles)
        if (obstacle* o = counters(t)) o->iterate();
    currentPosition -= 10;
}

void gameManager::generate(const std::vector<qe::ObjRef>& candidates) {
    if (candidates.empty()) {
        qe::Log::error("no segment to draw from");
        return;
    }
    // The top segment is parked in tmp because its slot is overwritten here; it is destroyed only
    // after the new one is placed.
    tmp = first;
    first = second;
    second = third;
    third = last;

    int n = int(candidates.size());
    int i = qe::Random::range(0, n);
    // A cooling template gets one more draw; with a single candidate there is nothing else to
    // draw, so it is used as it is.
    if (counters(candidates[size_t(i)])->appearance > 0 && n > 1) {
        int j = i;
        // Only the index has to differ: the second pick may itself be cooling. The n > 1 check
        // above is what lets this loop end.
        while (j == i) {
            qe::Log::info("how many times ?");
            j = qe::Random::range(0, n);
        }
        i = j;
    }
    qe::Log::info("random : " + std::to_string(i) + " | " + std::to_string(n));

    const qe::ObjRef& chosen = candidates[size_t(i)];
    // third now holds the former last, so the first draw after the opening finds -35 here and
    // places the new segment at -45.
    float y = third->position().y;
    last = qe::ObjRef(qe::instantiate(chosen, {0, y - 10, 0}));
    obstacle* o = counters(chosen);
    o->appearance += 1;
    qe::Log::info("this object appeared : " + std::to_string(o->appearance) +
                  " time with index : " + chosen->name);
    qe::destroy(tmp);
}

void gameManager::showScore(int s) {
    if (scr) scr->text = std::to_string(s);
}

void gameManager::showCombo(int s) {
    if (s <= 1) {
        if (cmb) cmb->text = "";
        show(flame1, false);
        show(flame2, false);
        return;
    }
    if (cmb) cmb->text = "+ " + std::to_string(s);
    // flame1 stands for a combo of exactly 2 and flame2 for 3 and up, so this pair of calls lights
    // just one.
    show(flame1, s == 2);
    show(flame2, s >= 3);
    if (sound) sound->play();
}

}  // namespace quillo::round
