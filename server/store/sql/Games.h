/*
 * Keeps players, their best score per leaderboard and their progress on achievements. A score row
 * holds one player's highest result, and ranks are worked out when scores are read rather than
 * stored. Progress likewise only moves upwards, and an unlock time of 0 stands for still locked.
 * Players are joined in when scores are listed, so a score shows the player's current display
 * name, and a player must be created before a score is submitted.
 */
#pragma once
// The games service: players, leaderboards and achievements.
#include <algorithm>
#include <stdexcept>

#include "server/store/sql/SqlStore.h"

namespace quillo::server {

// The owner is not written here, even if the argument carries one; setGamesPlayerOwner links the
// player to an account afterwards.
template <class D>
void SqlStore<D>::createGamesPlayer(const GamesPlayer& p) {
    db_.write([&](Connection& c) {
        c.q("INSERT INTO games_players(player_id, display_name, secret_hash, created_at) "
            "VALUES(?,?,?,?)")
            .bind(p.playerId)
            .bind(p.displayName)
            .bind(p.secretHash)
            .bind(p.createdAt)
            .run();
    });
}

template <class D>
std::optional<GamesPlayer> SqlStore<D>::gamesPlayer(std::string_view playerId) {
    return db_.read([&](Connection& c) -> std::optional<GamesPlayer> {
        auto q =
            c.q("SELECT player_id, display_name, secret_hash, created_at, owner_uid "
                "FROM games_players WHERE player_id = ?");
        if (!q.bind(playerId).step()) return std::nullopt;
        return GamesPlayer{q.text(0), q.text(1), q.text(2), q.integer(3), q.text(4)};
    });
}

template <class D>
bool SqlStore<D>::setGamesPlayerOwner(std::string_view playerId, std::string_view ownerUid) {
    bool found = false;
    db_.write([&](Connection& c) {
        found = c.q("UPDATE games_players SET owner_uid = ? WHERE player_id = ?")
                    .bind(ownerUid)
                    .bind(playerId)
                    .changes() > 0;
    });
    return found;
}

template <class D>
std::vector<GamesPlayer> SqlStore<D>::gamesPlayersOf(std::string_view ownerUid) {
    static const std::string sql =
        std::string(
            "SELECT player_id, display_name, secret_hash, created_at, owner_uid FROM "
            "games_players WHERE owner_uid = ? ORDER BY created_at, player_id") +
        D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<GamesPlayer> out;
        // Without this, an empty uid would list the players whose stored owner is the empty
        // string, as if they shared one owner.
        if (ownerUid.empty()) return out;
        auto q = c.q(sql.c_str());
        q.bind(ownerUid);
        while (q.step()) out.push_back({q.text(0), q.text(1), q.text(2), q.integer(3), q.text(4)});
        return out;
    });
}

// The result comes from the lookup, not from the update's row count, so giving a player the name
// it already has still reports true.
template <class D>
bool SqlStore<D>::renameGamesPlayer(std::string_view playerId, std::string_view displayName) {
    bool found = false;
    db_.write([&](Connection& c) {
        {
            auto q = c.q("SELECT 1 FROM games_players WHERE player_id = ?");
            found = q.bind(playerId).step();
        }
        if (!found) return;
        c.q("UPDATE games_players SET display_name = ? WHERE player_id = ?")
            .bind(displayName)
            .bind(playerId)
            .run();
    });
    return found;
}

namespace sql {
// The rank is one more than the number of strictly higher scores on the same leaderboard, so
// scores of 90, 80, 80 and 70 rank 1, 2, 2 and 4.
inline const char* kPlayerScoreSql =
    "SELECT s.player_id, p.display_name, s.score, s.achieved_at, "
    "(SELECT COUNT(*) FROM games_scores b WHERE b.leaderboard = s.leaderboard "
    "AND b.score > s.score) + 1 "
    "FROM games_scores s JOIN games_players p ON p.player_id = s.player_id "
    "WHERE s.leaderboard = ? AND s.player_id = ?";

template <class C>
std::optional<ScoreEntry> playerScoreOn(C& c, std::string_view leaderboard,
                                        std::string_view playerId) {
    auto q = c.q(kPlayerScoreSql);
    if (!q.bind(leaderboard).bind(playerId).step()) return std::nullopt;
    // The query yields the time before the rank but ScoreEntry takes them the other way round,
    // hence column 4 ahead of column 3.
    return ScoreEntry{q.text(0), q.text(1), q.integer(2), q.integer(4), q.integer(3)};
}
}  // namespace sql

// Keeps the better of the stored and the submitted score, and returns the kept one with its rank.
// With 50 stored at time 100, submitting 50 at time 200 changes nothing, so the earlier time still
// counts in ties, while 60 at time 300 replaces both score and time.
template <class D>
ScoreEntry SqlStore<D>::submitScore(std::string_view leaderboard, std::string_view playerId,
                                    int64_t score, int64_t now) {
    ScoreEntry entry;
    db_.write([&](Connection& c) {
        c.q("INSERT INTO games_scores(leaderboard, player_id, score, achieved_at) "
            "VALUES(?,?,?,?) ON CONFLICT(leaderboard, player_id) DO UPDATE SET "
            "score = excluded.score, achieved_at = excluded.achieved_at "
            "WHERE excluded.score > games_scores.score")
            .bind(leaderboard)
            .bind(playerId)
            .bind(score)
            .bind(now)
            .run();
        // Read back in the same write, because the submitted score may have lost to the stored
        // one. No row comes back when the join finds no such player.
        auto e = sql::playerScoreOn(c, leaderboard, playerId);
        if (!e) throw std::runtime_error("store: the games player does not exist");
        entry = *e;
    });
    return entry;
}

template <class D>
std::vector<ScoreEntry> SqlStore<D>::topScores(std::string_view leaderboard, int limit) {
    // Among equal scores the one reached first is listed first, and the player id settles what is
    // left.
    static const std::string sql =
        std::string(
            "SELECT s.player_id, p.display_name, s.score, s.achieved_at "
            "FROM games_scores s JOIN games_players p ON p.player_id = s.player_id "
            "WHERE s.leaderboard = ? ORDER BY s.score DESC, s.achieved_at, s.player_id") +
        D::kByteOrder + " LIMIT ?";
    return db_.read([&](Connection& c) {
        std::vector<ScoreEntry> out;
        auto q = c.q(sql.c_str());
        q.bind(leaderboard).bind(int64_t(limit));
        while (q.step()) {
            // Follows the ranking rule of kPlayerScoreSql without a count per row: after 90, 80
            // and 80, a 70 finds three entries in the list and gets rank 4.
            ScoreEntry e{q.text(0), q.text(1), q.integer(2), 0, q.integer(3)};
            // Equal scores share the rank of the first of them.
            e.rank = !out.empty() && out.back().score == e.score ? out.back().rank
                                                                 : int64_t(out.size()) + 1;
            out.push_back(std::move(e));
        }
        return out;
    });
}

template <class D>
std::optional<ScoreEntry> SqlStore<D>::playerScore(std::string_view leaderboard,
                                                   std::string_view playerId) {
    return db_.read([&](Connection& c) { return sql::playerScoreOn(c, leaderboard, playerId); });
}

template <class D>
int64_t SqlStore<D>::scoreCount(std::string_view leaderboard) {
    return db_.read([&](Connection& c) {
        auto q = c.q("SELECT COUNT(*) FROM games_scores WHERE leaderboard = ?");
        return q.bind(leaderboard).step() ? q.integer(0) : 0;
    });
}

template <class D>
std::vector<LeaderboardInfo> SqlStore<D>::leaderboards() {
    // The left join keeps leaderboards without scores. Counting s.player_id rather than rows gives
    // them 0, and their missing maximum becomes 0 too, so the count is what tells an empty
    // leaderboard from one whose best score is 0.
    static const std::string sql =
        std::string(
            "SELECT l.id, COUNT(s.player_id), COALESCE(MAX(s.score), 0) FROM games_leaderboards l "
            "LEFT JOIN games_scores s ON s.leaderboard = l.id GROUP BY l.id ORDER BY l.id") +
        D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<LeaderboardInfo> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back({q.text(0), q.integer(1), q.integer(2)});
        return out;
    });
}

template <class D>
bool SqlStore<D>::leaderboardKnown(std::string_view id) {
    return db_.read([&](Connection& c) {
        return c.q("SELECT 1 FROM games_leaderboards WHERE id = ?").bind(id).step();
    });
}

// Returns false when the id is already there; its first creation time is kept.
template <class D>
bool SqlStore<D>::addLeaderboard(std::string_view id, int64_t now) {
    bool added = false;
    db_.write([&](Connection& c) {
        added = c.q("INSERT INTO games_leaderboards(id, created_at) VALUES(?,?) "
                    "ON CONFLICT(id) DO NOTHING")
                    .bind(id)
                    .bind(now)
                    .changes() > 0;
    });
    return added;
}

// The result speaks for the leaderboard row alone, so scores under an id that is not listed are
// deleted even though false is returned.
template <class D>
bool SqlStore<D>::removeLeaderboard(std::string_view id) {
    bool removed = false;
    db_.write([&](Connection& c) {
        c.q("DELETE FROM games_scores WHERE leaderboard = ?").bind(id).run();
        removed = c.q("DELETE FROM games_leaderboards WHERE id = ?").bind(id).changes() > 0;
    });
    return removed;
}

// Definitions already stored win: a repeated id keeps its title and target, so a target set by
// setAchievementTarget survives adding the same list again.
template <class D>
void SqlStore<D>::addAchievements(const std::vector<AchievementDef>& defs) {
    db_.write([&](Connection& c) {
        for (auto& d : defs)
            c.q("INSERT INTO games_achievements(id, title, target) VALUES(?,?,?) "
                "ON CONFLICT(id) DO NOTHING")
                .bind(d.id)
                .bind(d.title)
                .bind(d.target)
                .run();
    });
}

// An achievement not stored before is created with its id as the title; a known one keeps its
// title.
template <class D>
void SqlStore<D>::setAchievementTarget(std::string_view id, double target, int64_t now) {
    db_.write([&](Connection& c) {
        c.q("INSERT INTO games_achievements(id, title, target) VALUES(?,?,?) "
            "ON CONFLICT(id) DO UPDATE SET target = excluded.target")
            .bind(id)
            .bind(id)
            .bind(target)
            .run();
        // Lowering the target can unlock players who had stopped short: with the target moved from
        // 10 to 5, progress 7 is unlocked now and progress 3 is not. Raising it locks nobody
        // again, since rows with an unlock time are left alone.
        c.q("UPDATE games_progress SET unlocked_at = ? "
            "WHERE achievement = ? AND unlocked_at = 0 AND progress >= ?")
            .bind(now)
            .bind(id)
            .bind(target)
            .run();
    });
}

template <class D>
std::vector<AchievementInfo> SqlStore<D>::achievements() {
    static const std::string sql =
        std::string(
            "SELECT a.id, a.title, a.target, (SELECT COUNT(*) FROM games_progress p WHERE "
            "p.achievement = a.id AND p.unlocked_at > 0) FROM games_achievements a "
            "ORDER BY ") +
        D::kAchievementOrder;
    return db_.read([&](Connection& c) {
        std::vector<AchievementInfo> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back({{q.text(0), q.text(1), q.real(2)}, q.integer(3)});
        return out;
    });
}

// Progress is an absolute value, not an increment, and the highest reported one is kept: after 7,
// a report of 3 leaves 7. An unknown achievement gives nullopt and writes nothing.
template <class D>
std::optional<AchievementState> SqlStore<D>::reportProgress(std::string_view id,
                                                            std::string_view playerId,
                                                            double progress, int64_t now) {
    std::optional<AchievementState> state;
    db_.write([&](Connection& c) {
        state.reset();
        AchievementState s;
        {
            auto q = c.q("SELECT id, title, target FROM games_achievements WHERE id = ?");
            if (!q.bind(id).step()) return;
            s.def = {q.text(0), q.text(1), q.real(2)};
        }
        {
            auto q =
                c.q("SELECT progress, unlocked_at FROM games_progress "
                    "WHERE achievement = ? AND player_id = ?");
            if (q.bind(id).bind(playerId).step()) {
                s.progress = q.real(0);
                s.unlockedAt = q.integer(1);
            }
        }
        s.progress = std::max(s.progress, progress);
        // An achievement unlocks once. With a target of 10, the report that first reaches 10 sets
        // newlyUnlocked, and later reports keep the first unlock time.
        if (!s.unlockedAt && s.progress >= s.def.target) {
            // At least 1, because 0 would read as still locked.
            s.unlockedAt = std::max<int64_t>(now, 1);
            s.newlyUnlocked = true;
        }
        c.q("INSERT INTO games_progress(achievement, player_id, progress, unlocked_at) "
            "VALUES(?,?,?,?) ON CONFLICT(achievement, player_id) DO UPDATE SET "
            "progress = excluded.progress, unlocked_at = excluded.unlocked_at")
            .bind(id)
            .bind(playerId)
            .bind(s.progress)
            .bind(s.unlockedAt)
            .run();
        state = s;
    });
    return state;
}

template <class D>
std::vector<AchievementState> SqlStore<D>::playerAchievements(std::string_view playerId) {
    // The player is matched in the join condition, not in a WHERE clause, so achievements the
    // player has not started are still listed, with progress 0 and unlock time 0.
    static const std::string sql =
        std::string(
            "SELECT a.id, a.title, a.target, COALESCE(p.progress, 0), "
            "COALESCE(p.unlocked_at, 0) FROM games_achievements a LEFT JOIN "
            "games_progress p ON p.achievement = a.id AND p.player_id = ? ORDER BY ") +
        D::kAchievementOrder;
    return db_.read([&](Connection& c) {
        std::vector<AchievementState> out;
        auto q = c.q(sql.c_str());
        q.bind(playerId);
        while (q.step()) {
            AchievementState s;
            s.def = {q.text(0), q.text(1), q.real(2)};
            s.progress = q.real(3);
            s.unlockedAt = q.integer(4);
            out.push_back(std::move(s));
        }
        return out;
    });
}

}  // namespace quillo::server
