#pragma once
// The games-service identifiers the game reports to. Each is a setting whose value is the
// identifier the backend knows; the defaults are the backend's own names.
namespace quillo::games {

inline constexpr const char* kLeaderboardChampionsLeague = "leaderboard_champions_league";
inline constexpr const char* kAchievementProspect = "achievement_prospect";
inline constexpr const char* kAchievementChallanger = "achievement_challanger";
inline constexpr const char* kAchievementRisingstar = "achievement_risingstar";
inline constexpr const char* kAchievementShootingstar = "achievement_shootingstar";
inline constexpr const char* kAchievementAllstar = "achievement_allstar";
inline constexpr const char* kAchievementSuperstar = "achievement_superstar";
inline constexpr const char* kAchievementGrandchampion = "achievement_grandchampion";

inline constexpr const char* kIdentifierSettings[] = {
    kLeaderboardChampionsLeague, kAchievementProspect,      kAchievementChallanger,
    kAchievementRisingstar,      kAchievementShootingstar,  kAchievementAllstar,
    kAchievementSuperstar,       kAchievementGrandchampion,
};

// Registers the eight defaults (configured values win). Safe to call more than once.
void registerSettingDefaults();

}  // namespace quillo::games
