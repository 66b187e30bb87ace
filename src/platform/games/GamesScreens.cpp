/*
 * Builds the leaderboard and achievements screens and the short notices from UI widgets in the
 * active scene, and fills an inspector view of the client. openScreen lays out a panel with a
 * title, a status line, an empty row area and a close button. The caller then passes a backend
 * task to the screen, whose routine waits for it, adds one row per result and replaces the loading
 * message. Each row is written twice, as widgets for the player and as a line of text for the
 * inspector.
 */
#include "platform/games/GamesScreens.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Build.h"

namespace quillo::games {

namespace {
constexpr const char* kScreenName = "PlayGamesScreen";
constexpr const char* kPopupName = "PlayGamesPopup";
constexpr float kRowHeight = 68, kRowGap = 10;
constexpr int kMaxRows = 11;  // what fits between the title and the close button
// Opaque: the screen beneath must not show through between the rows.
const qe::Color kBackdrop = qe::Color::rgb(12, 16, 40);
const qe::Color kRowColor = qe::Color::rgb(255, 255, 255, 24);
const qe::Color kOwnRowColor = qe::Color::rgb(255, 184, 0, 70);
const qe::Color kUnlocked = qe::Color::rgb(255, 184, 0);
const qe::Color kLocked = qe::Color::rgb(110, 110, 130);
const qe::Color kSocket = qe::Color::rgb(255, 255, 255, 30);
const qe::Color kStarOnGold = qe::Color::rgb(120, 60, 0);

// Row texts: one line, left or right in their box.
qe::Label& rowText(qe::Object& row, const char* name, qe::UiRect rect, float size,
                   qe::TextAlign align) {
    return qe::ui::label(row, name, rect, {.size = size, .align = align});
}

// Whole values print without decimals and others with two: 3 gives "3", 2.5 gives "2.50". The
// bound keeps the cast inside the range of long long; infinities and NaN go to snprintf.
std::string number(double v) {
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18)
        return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}
}  // namespace

// ---- screen

void GamesScreen::describe(qe::Fields& f) {
    f.field("kind", kind);
    f.field("status", status);
    f.field("rows", rows);
    f.op("Close", [this] { Close(); });
}

void GamesScreen::Close() {
    // Title, rows and button are children of this object, so they go with it.
    qe::destroy(&object());
}

// Takes a state for the inspector and a word key for the player. An empty key hides the line,
// which is how "Loading" disappears once there are rows to show.
void GamesScreen::setStatus(const std::string& s, const std::string& messageWord) {
    status = s;
    if (auto* o = object().child("Status")) {
        auto* l = o->getComponent<qe::Label>();
        l->wordId = messageWord;
        if (!messageWord.empty()) l->applyWord();
        o->setActive(!messageWord.empty());
    }
}

qe::Object& GamesScreen::addRow(int index, bool highlight) {
    // openScreen creates "Rows" before any task is handed over, so the child is expected to exist
    // here.
    qe::Object* rowsParent = object().child("Rows");
    // Rows sit 78 units apart, height plus gap: index 0 starts at 0 and index 2 at 156.
    return qe::ui::panel(*rowsParent, "Row" + std::to_string(index),
                         qe::ui::top(0, index * (kRowHeight + kRowGap), 640, kRowHeight),
                         {.color = highlight ? kOwnRowColor : kRowColor, .corner = 12})
        .object();
}

void GamesScreen::showScores(backend::Task<LeaderboardScores> task) {
    startRoutine(fillScores(std::move(task)));
}

void GamesScreen::showAchievements(backend::Task<std::vector<Achievement>> task) {
    startRoutine(fillAchievements(std::move(task)));
}

qe::Routine GamesScreen::fillScores(backend::Task<LeaderboardScores> task) {
    // The routine is suspended here until the backend task has a result; the screen keeps showing
    // its loading message meanwhile.
    auto r = co_await task;
    if (!r.isCompleted()) {
        setStatus("failed", "Leaderboardcouldnotbeloaded");
        co_return;
    }
    const LeaderboardScores& s = r.value;
    // Stays empty when the reply names no player; otherwise it decides which row is highlighted
    // and marked "you".
    std::string own = s.player ? s.player->playerId : "";
    int index = 0;
    // Adds one entry to both the widgets and the text, so the two hold the same rows in the same
    // order. It also advances index, which the loop below checks against the limit.
    auto add = [&](const LeaderboardEntry& e) {
        qe::Object& row = addRow(index++, e.playerId == own);
        rowText(row, "Rank", qe::ui::left(16, 0, 80, 60), 30, qe::TextAlign::Left).text =
            std::to_string(e.rank);
        rowText(row, "Name", qe::ui::left(100, 0, 340, 60), 30, qe::TextAlign::Left).text =
            e.displayName;
        rowText(row, "Score", qe::ui::right(16, 0, 180, 60), 30, qe::TextAlign::Right).text =
            std::to_string(e.score);
        rows += std::to_string(e.rank) + "\t" + e.displayName + "\t" + std::to_string(e.score) +
                (e.playerId == own ? "\tyou" : "") + "\n";
    };
    bool ownShown = false;
    for (auto& e : s.entries) {
        // Stops after ten of the eleven places, which leaves one free for the player's own row.
        // With the player ranked 42nd, ten top entries are drawn and rank 42 takes the last place.
        if (index >= kMaxRows - 1) break;
        add(e);
        ownShown = ownShown || e.playerId == own;
    }
    // The player's own rank stays in view below the top entries.
    if (s.player && !ownShown) add(*s.player);
    setStatus("ready", s.entries.empty() ? "Noscoresyet" : "");
}

qe::Routine GamesScreen::fillAchievements(backend::Task<std::vector<Achievement>> task) {
    auto r = co_await task;
    if (!r.isCompleted()) {
        setStatus("failed", "Achievementscouldnotbeloaded");
        co_return;
    }
    int index = 0;
    for (auto& a : r.value) {
        // No place is held back here, as the list has no separate row for the player: all eleven
        // can be achievements.
        if (index >= kMaxRows) break;
        qe::Object& row = addRow(index++, false);
        // A medal: gold with a dark star once unlocked; before, a socket with a grey star and
        // a ring that fills with the progress.
        float progress = a.unlocked     ? 1.f
                         : a.target > 0 ? qe::clamp01(float(a.progress / a.target))
                                        : 0.f;
        qe::ui::icon(row, "IconBack", qe::ui::left(14, 0, 52, 52),
                     {.color = a.unlocked ? kUnlocked : kSocket, .corner = 26});
        // Progress 3 of a target of 4 fills the ring to 0.75. A target of zero or less gives an
        // empty ring instead of a division by it, and progress beyond the target is clamped to a
        // full one.
        if (!a.unlocked)
            qe::ui::icon(row, "Icon", qe::ui::left(14, 0, 52, 52),
                         {.color = kUnlocked, .radial = true, .fill = progress, .ring = 5});
        qe::ui::label(row, "Star", qe::ui::left(14, 0, 52, 52),
                      {.text = "\u2605",
                       .size = 32,
                       .color = a.unlocked ? kStarOnGold : kLocked,
                       .shadow = false});
        // An achievement without a title is shown by its identifier, so the row is not left blank.
        rowText(row, "Name", qe::ui::left(84, 0, 330, 60), 30, qe::TextAlign::Left).text =
            a.title.empty() ? a.id : a.title;
        auto& state =
            rowText(row, "State", qe::ui::right(16, 0, 210, 60), 28, qe::TextAlign::Right);
        if (a.unlocked) {
            state.wordId = "UNLOCKED";
            state.applyWord();
        } else {
            // The shown progress is capped at the target, so 12 of 10 reads "10 / 10". The text
            // for the inspector below keeps the uncapped 12.
            state.text = number(std::min(a.progress, a.target)) + " / " + number(a.target);
        }
        rows += a.id + "\t" + (a.unlocked ? "unlocked" : "locked") + "\t" + number(a.progress) +
                "\t" + number(a.target) + "\n";
    }
    setStatus("ready", r.value.empty() ? "Noachievements" : "");
}

// Gives back a screen that still says "loading"; the caller must follow with showScores or
// showAchievements to fill it. The pointer is borrowed, since the component belongs to an object
// in the scene.
GamesScreen* openScreen(const std::string& kind) {
    if (!qe::SceneManager::hasActive()) return nullptr;
    qe::Scene& scene = qe::SceneManager::active();
    // A root already marked for destruction can still be listed, so it is passed over instead of
    // being destroyed again.
    for (auto& root : scene.roots())
        if (root->name == kScreenName && !root->pendingDestroy()) qe::destroy(root.get());

    // Over the whole screen and the scene's own UI, which it keeps from presses.
    auto& backdrop =
        qe::ui::panel(scene, kScreenName, qe::ui::fill(), {.color = kBackdrop, .order = 100});
    qe::Object& o = backdrop.object();
    auto& screen = o.addComponent<GamesScreen>();
    screen.kind = kind;

    // Below the games service's notices, which sit in a slim bar at the top or the bottom.
    qe::ui::label(
        o, "Title", qe::ui::top(0, 94, 640, 74),
        {.word = kind == "leaderboard" ? "LEADERBOARD" : "ACHIEVEMENTS", .size = 52, .bold = true});
    qe::ui::label(o, "Status", qe::ui::centre(0, 0, 640, 60), {.word = "Loading", .size = 32});
    // Sized for the full eleven rows: 11 times 78 is 858 units, starting 176 from the top.
    qe::ui::panel(o, "Rows", qe::ui::top(0, 176, 640, kMaxRows * (kRowHeight + kRowGap)));
    // The button finds its action by name, so "Close" must match the operation registered in
    // GamesScreen::describe.
    qe::ui::button(o, "CloseButton", qe::ui::bottom(0, 104, 320, 90), screen, "Close",
                   {.word = "CLOSE"});
    return &screen;
}

// ---- pop-up

void GamesPopup::describe(qe::Fields& f) {
    f.field("text", text);
    f.field("remaining", remaining);
}

void GamesPopup::update() {
    // Counts down by frame time: with 3 seconds left and frames of 0.02 s, the notice goes after
    // about 150 updates.
    remaining -= qe::Time::unscaledDeltaTime();
    if (remaining <= 0 && !object().pendingDestroy()) qe::destroy(&object());
}

void showPopup(const std::string& text, Gravity gravity, float seconds) {
    // Without an active scene there is nowhere to draw, and the notice is dropped instead of kept
    // for later.
    if (!qe::SceneManager::hasActive()) return;
    qe::Scene& scene = qe::SceneManager::active();
    // The newest notice replaces the one on screen, as they share one place.
    for (auto& root : scene.roots())
        if (root->name == kPopupName && !root->pendingDestroy()) qe::destroy(root.get());
    // A slim bar at the edge: at the top it stays above the round's lose card and its title.
    qe::UiRect place = gravity == Gravity::Top      ? qe::ui::top(0, 8, 640, 78)
                       : gravity == Gravity::Bottom ? qe::ui::bottom(0, 8, 640, 78)
                                                    : qe::ui::centre(0, 0, 640, 78);
    // Order 200 places the notice above an open games screen, which uses 100.
    auto& panel =
        qe::ui::panel(scene, kPopupName, place,
                      {.color = qe::Color::rgb(20, 24, 48, 230), .corner = 20, .order = 200});
    qe::Object& o = panel.object();
    auto& popup = o.addComponent<GamesPopup>();
    popup.text = text;
    // Replaces the component's default of 3 seconds; update starts counting from this value.
    popup.remaining = seconds;
    qe::ui::label(o, "Text", qe::ui::centre(0, 0, 600, 70), {.text = text, .size = 28});
}

// ---- inspector view

void PlayGamesStatus::describe(qe::Fields& f) {
    f.statics([&] {
        // Activation is read first and guards the lines below, because instance() would create a
        // client. Looking at this view therefore leaves an unused client uncreated, and the fields
        // show empty values.
        activated_ = PlayGamesPlatform::isActivated();
        authenticated_ = activated_ && PlayGamesPlatform::instance().localUser().authenticated();
        userName_ = activated_ ? PlayGamesPlatform::instance().localUser().userName() : "";
        gravity_ = activated_ ? gravityName(PlayGamesPlatform::instance().gravityForPopups()) : "";
        reports_ = PlayGamesPlatform::reportsText();
        reportCount_ = int(PlayGamesPlatform::reports().size());
        f.field("activated", activated_);
        f.field("authenticated", authenticated_);
        f.field("userName", userName_);
        f.field("popupGravity", gravity_);
        f.field("reports", reports_);
        f.field("reportCount", reportCount_);
    });
}

}  // namespace quillo::games
