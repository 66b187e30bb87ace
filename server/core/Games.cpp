/*
 * Checks the identifiers, numbers and display names of the games service, and seeds a store with
 * its default leaderboard and achievements. The validators are pure functions that touch no store;
 * the seeding functions and the leaderboard lookup work on the store they are given.
 */
#include "server/core/Games.h"

#include <cmath>

namespace quillo::server::games {

bool validId(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdBytes) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // can yield for bytes above 0x7f.
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

bool validTarget(double target) {
    // isfinite turns away NaN and the infinities.
    return std::isfinite(target) && target > 0 && target <= kMaxProgress;
}

bool validProgress(double progress) {
    return std::isfinite(progress) && progress >= 0 && progress <= kMaxProgress;
}

bool validDisplayName(std::string_view name) {
    size_t chars = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) return false;
        // C1 controls are U+0080..U+009F, encoded C2 80..C2 9F.
        if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xa0)
            return false;
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so code points are counted, not bytes:
        // "é" is C3 A9 and adds 1.
        if ((c & 0xc0) != 0x80) ++chars;
    }
    return chars >= 1 && chars <= kMaxDisplayNameChars;
}

const std::vector<AchievementDef>& defaultAchievements() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<AchievementDef> defs = {
        {"achievement_prospect", "Prospect", 25},
        {"achievement_challanger", "Challenger", 50},
        {"achievement_risingstar", "Rising Star", 100},
        {"achievement_shootingstar", "Shooting Star", 150},
        {"achievement_allstar", "All-Star", 250},
        {"achievement_superstar", "Superstar", 500},
        {"achievement_grandchampion", "Grand Champion", 1000},
    };
    return defs;
}

void addDefaultLeaderboards(Store& store, int64_t now) {
    store.addLeaderboard(kGameLeaderboard, now);
}

std::optional<Refusal> unknownLeaderboard(GamesStore& store, std::string_view id) {
    if (store.leaderboardKnown(id)) return std::nullopt;
    return refuse(Refusal::Kind::notFound, "LEADERBOARD_NOT_FOUND",
                  "there is no leaderboard " + std::string(id));
}

void addDefaultAchievements(Store& store) {
    store.addAchievements(defaultAchievements());
}

}  // namespace quillo::server::games
