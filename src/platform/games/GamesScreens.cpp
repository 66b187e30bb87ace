#include "platform/games/GamesScreens.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/ui/Widget.h"

namespace quillo::games {

namespace {
constexpr const char* kScreenName = "PlayGamesScreen";
constexpr const char* kPopupName = "PlayGamesPopup";
constexpr float kRowHeight = 68, kRowGap = 10;
constexpr int kMaxRows = 11;  // what fits between the title and the close button
const qe::Color kBackdrop = qe::Color::rgb(12, 16, 40, 235);
const qe::Color kRowColor = qe::Color::rgb(255, 255, 255, 24);
const qe::Color kOwnRowColor = qe::Color::rgb(255, 184, 0, 70);
const qe::Color kUnlocked = qe::Color::rgb(255, 184, 0);
const qe::Color kLocked = qe::Color::rgb(110, 110, 130);
const qe::Color kSocket = qe::Color::rgb(255, 255, 255, 30);

qe::Label& label(qe::Object& parent, const char* name, qe::UiRect rect, float fontSize,
                 qe::TextAlign align = qe::TextAlign::Center) {
    qe::Object& o = parent.scene()->create(name, &parent);
    auto& l = o.addComponent<qe::Label>();
    l.rect = rect;
    l.fontSize = fontSize;
    l.align = align;
    return l;
}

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
    qe::destroy(&object());
}

void GamesScreen::setStatus(const std::string& s, const std::string& message) {
    status = s;
    if (auto* o = object().child("Status")) {
        o->getComponent<qe::Label>()->text = message;
        o->setActive(!message.empty());
    }
}

qe::Object& GamesScreen::addRow(int index, bool highlight) {
    qe::Object* rowsParent = object().child("Rows");
    qe::Object& row = object().scene()->create("Row" + std::to_string(index), rowsParent);
    auto& p = row.addComponent<qe::Panel>();
    p.rect = qe::UiRect::at({0.5f, 1}, {0.5f, 1}, {0, -index * (kRowHeight + kRowGap)},
                            {640, kRowHeight});
    p.color = highlight ? kOwnRowColor : kRowColor;
    p.cornerRadius = 12;
    return row;
}

void GamesScreen::showScores(backend::Task<LeaderboardScores> task) {
    startRoutine(fillScores(std::move(task)));
}

void GamesScreen::showAchievements(backend::Task<std::vector<Achievement>> task) {
    startRoutine(fillAchievements(std::move(task)));
}

qe::Routine GamesScreen::fillScores(backend::Task<LeaderboardScores> task) {
    auto r = co_await task;
    if (!r.isCompleted()) {
        setStatus("failed", "The leaderboard could not be loaded");
        co_return;
    }
    const LeaderboardScores& s = r.value;
    std::string own = s.player ? s.player->playerId : "";
    int index = 0;
    auto add = [&](const LeaderboardEntry& e) {
        qe::Object& row = addRow(index++, e.playerId == own);
        label(row, "Rank", qe::UiRect::at({0, 0.5f}, {0, 0.5f}, {16, 0}, {80, 60}), 30,
              qe::TextAlign::Left)
            .text = std::to_string(e.rank);
        label(row, "Name", qe::UiRect::at({0, 0.5f}, {0, 0.5f}, {100, 0}, {340, 60}), 30,
              qe::TextAlign::Left)
            .text = e.displayName;
        label(row, "Score", qe::UiRect::at({1, 0.5f}, {1, 0.5f}, {-16, 0}, {180, 60}), 30,
              qe::TextAlign::Right)
            .text = std::to_string(e.score);
        rows += std::to_string(e.rank) + "\t" + e.displayName + "\t" + std::to_string(e.score) +
                (e.playerId == own ? "\tyou" : "") + "\n";
    };
    bool ownShown = false;
    for (auto& e : s.entries) {
        if (index >= kMaxRows - 1) break;
        add(e);
        ownShown = ownShown || e.playerId == own;
    }
    // The player's own rank stays in view below the top entries.
    if (s.player && !ownShown) add(*s.player);
    setStatus("ready", s.entries.empty() ? "No scores yet" : "");
}

qe::Routine GamesScreen::fillAchievements(backend::Task<std::vector<Achievement>> task) {
    auto r = co_await task;
    if (!r.isCompleted()) {
        setStatus("failed", "The achievements could not be loaded");
        co_return;
    }
    int index = 0;
    for (auto& a : r.value) {
        if (index >= kMaxRows) break;
        qe::Object& row = addRow(index++, false);
        // A dim disc under the progress fill, so an untouched achievement still shows one.
        qe::Object& socket = object().scene()->create("IconBack", &row);
        auto& back = socket.addComponent<qe::Image>();
        back.rect = qe::UiRect::at({0, 0.5f}, {0, 0.5f}, {14, 0}, {52, 52});
        back.cornerRadius = 26;
        back.color = kSocket;
        qe::Object& icon = object().scene()->create("Icon", &row);
        auto& img = icon.addComponent<qe::Image>();
        img.rect = qe::UiRect::at({0, 0.5f}, {0, 0.5f}, {14, 0}, {52, 52});
        img.cornerRadius = 26;
        img.radial = true;
        img.fillAmount = a.unlocked     ? 1.f
                         : a.target > 0 ? qe::clamp01(float(a.progress / a.target))
                                        : 0.f;
        img.color = a.unlocked ? kUnlocked : kLocked;
        label(row, "Name", qe::UiRect::at({0, 0.5f}, {0, 0.5f}, {84, 0}, {330, 60}), 30,
              qe::TextAlign::Left)
            .text = a.title.empty() ? a.id : a.title;
        std::string state = a.unlocked
                                ? "UNLOCKED"
                                : number(std::min(a.progress, a.target)) + " / " + number(a.target);
        label(row, "State", qe::UiRect::at({1, 0.5f}, {1, 0.5f}, {-16, 0}, {210, 60}), 28,
              qe::TextAlign::Right)
            .text = state;
        rows += a.id + "\t" + (a.unlocked ? "unlocked" : "locked") + "\t" + number(a.progress) +
                "\t" + number(a.target) + "\n";
    }
    setStatus("ready", r.value.empty() ? "No achievements" : "");
}

GamesScreen* openScreen(const std::string& kind) {
    if (!qe::SceneManager::hasActive()) return nullptr;
    qe::Scene& scene = qe::SceneManager::active();
    for (auto& root : scene.roots())
        if (root->name == kScreenName && !root->pendingDestroy()) qe::destroy(root.get());

    qe::Object& o = scene.create(kScreenName);
    auto& backdrop = o.addComponent<qe::Panel>();
    backdrop.rect = qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {720, 1280});
    backdrop.color = kBackdrop;
    backdrop.order = 100;  // above the scene's own UI
    auto& screen = o.addComponent<GamesScreen>();
    screen.kind = kind;

    auto& title = label(o, "Title", qe::UiRect::at({0.5f, 1}, {0.5f, 1}, {0, -60}, {640, 80}), 52);
    title.bold = true;
    title.text = kind == "leaderboard" ? "LEADERBOARD" : "ACHIEVEMENTS";
    label(o, "Status", qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {640, 60}), 32).text =
        "Loading...";
    qe::Object& rows = scene.create("Rows", &o);
    rows.addComponent<qe::Panel>().rect =
        qe::UiRect::at({0.5f, 1}, {0.5f, 1}, {0, -170}, {640, kMaxRows * (kRowHeight + kRowGap)});

    qe::Object& close = scene.create("CloseButton", &o);
    auto& button = close.addComponent<qe::Button>();
    button.rect = qe::UiRect::at({0.5f, 0}, {0.5f, 0}, {0, 60}, {320, 90});
    button.caption = "CLOSE";
    button.bind(screen, "Close");
    return &screen;
}

// ---- pop-up

void GamesPopup::describe(qe::Fields& f) {
    f.field("text", text);
    f.field("remaining", remaining);
}

void GamesPopup::update() {
    remaining -= qe::Time::unscaledDeltaTime();
    if (remaining <= 0 && !object().pendingDestroy()) qe::destroy(&object());
}

void showPopup(const std::string& text, Gravity gravity, float seconds) {
    if (!qe::SceneManager::hasActive()) return;
    qe::Scene& scene = qe::SceneManager::active();
    // The newest notice replaces the one on screen, as they share one place.
    for (auto& root : scene.roots())
        if (root->name == kPopupName && !root->pendingDestroy()) qe::destroy(root.get());
    qe::Object& o = scene.create(kPopupName);
    auto& panel = o.addComponent<qe::Panel>();
    panel.color = qe::Color::rgb(20, 24, 48, 230);
    panel.cornerRadius = 20;
    panel.order = 200;
    qe::Vec2 size{640, 110};
    switch (gravity) {
        case Gravity::Top:
            panel.rect = qe::UiRect::at({0.5f, 1}, {0.5f, 1}, {0, -40}, size);
            break;
        case Gravity::Center:
            panel.rect = qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
            break;
        case Gravity::Bottom:
            panel.rect = qe::UiRect::at({0.5f, 0}, {0.5f, 0}, {0, 40}, size);
            break;
    }
    auto& popup = o.addComponent<GamesPopup>();
    popup.text = text;
    popup.remaining = seconds;
    label(o, "Text", qe::UiRect::at({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 96}), 32).text = text;
}

// ---- inspector view

void PlayGamesStatus::describe(qe::Fields& f) {
    f.statics([&] {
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
