#pragma once
// The games service's screens and pop-ups, drawn by the game with UI widgets in the current
// scene, and a small component that shows the client's state to the inspector.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "platform/games/PlayGamesPlatform.h"

namespace qe {
class Object;
}

namespace quillo::games {

// The open leaderboard or achievements screen. Its rows are also kept as text (one line per
// row, fields separated by tabs) for the inspector; "Close" is bound to its close button.
class GamesScreen : public qe::ComponentT<GamesScreen> {
  public:
    static constexpr const char* kTypeName = "GamesScreen";
    std::string kind;                // "leaderboard" or "achievements"
    std::string status = "loading";  // then "ready" or "failed"
    std::string rows;

    void describe(qe::Fields& f) override;
    void Close();
    void showScores(backend::Task<LeaderboardScores> task);
    void showAchievements(backend::Task<std::vector<Achievement>> task);

  private:
    qe::Routine fillScores(backend::Task<LeaderboardScores> task);
    qe::Routine fillAchievements(backend::Task<std::vector<Achievement>> task);
    void setStatus(const std::string& status, const std::string& message);
    qe::Object& addRow(int index, bool highlight);
};

// A short notice (an achievement unlocked) that removes itself after `remaining` seconds of
// unscaled time, so a paused game does not keep it.
class GamesPopup : public qe::ComponentT<GamesPopup> {
  public:
    static constexpr const char* kTypeName = "GamesPopup";
    std::string text;
    float remaining = 3;

    void describe(qe::Fields& f) override;
    void update() override;
};

// The client's state for the inspector and the automation driver: activation, sign-in,
// pop-up position and the reports made so far ("kind id value" per line).
class PlayGamesStatus : public qe::ComponentT<PlayGamesStatus> {
  public:
    static constexpr const char* kTypeName = "PlayGames";
    void describe(qe::Fields& f) override;

  private:
    bool activated_ = false, authenticated_ = false;
    std::string userName_, gravity_, reports_;
    int reportCount_ = 0;
};

// Opens a screen in the active scene, closing one already open; nullptr without a scene.
GamesScreen* openScreen(const std::string& kind);
// Shows a pop-up in the active scene at the given place.
void showPopup(const std::string& text, Gravity gravity, float seconds);

}  // namespace quillo::games
