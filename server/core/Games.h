#pragma once
// Rules of the games service shared by its routes and the admin command: what a leaderboard or
// achievement identifier, a score, a progress value and a display name may be, and the
// achievements every store starts with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/Result.h"
#include "server/store/Store.h"

namespace quillo::server::games {

constexpr size_t kMaxIdBytes = 64;
// 2^53 - 1: every JSON reader holds it exactly.
constexpr int64_t kMaxScore = 9007199254740991;
constexpr double kMaxProgress = 9007199254740991.0;
constexpr size_t kMaxDisplayNameChars = 32;
constexpr int kDefaultTop = 10;
constexpr int kMaxTop = 100;

// 1 to 64 of A-Z a-z 0-9 _ - .
bool validId(std::string_view id);
// A finite number of at most kMaxProgress; targets must also be above 0, progress at least 0.
bool validTarget(double target);
bool validProgress(double progress);
// Printable UTF-8 (no control characters), 1 to 32 characters.
bool validDisplayName(std::string_view name);

// The game's own leaderboard, which every store knows.
constexpr const char* kGameLeaderboard = "leaderboard_champions_league";
void addDefaultLeaderboards(Store& store, int64_t now);
// Scores go only to a leaderboard the store knows: nullopt then, else the refusal.
std::optional<Refusal> unknownLeaderboard(GamesStore& store, std::string_view id);

// The best-score thresholds of the game's achievement table.
const std::vector<AchievementDef>& defaultAchievements();
void addDefaultAchievements(Store& store);

}  // namespace quillo::server::games
