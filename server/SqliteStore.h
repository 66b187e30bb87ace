/*
 * Declares a database-backed Store in which changes and lookups take separate routes. A change is
 * wrapped in a function and given to write(), which passes it through queue_ to writerThread_,
 * where writerLoop() runs it on writer_. Lookups go through read() and the connections in
 * readers_. Each route has its own mutex, and the thread must have ended before the object goes.
 */
#pragma once
// The SQLite store: WAL mode, one writer thread that commits queued writes in groups (one sync
// for many requests), and a pool of reader connections.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "server/Store.h"

struct sqlite3;

namespace quillo::server {

class SqliteStore : public Store {
  public:
    // Creates the file (mode 0600) and its tables when missing.
    SqliteStore(const std::string& path, bool fullSync);
    // Defined out of line because the unique_ptr members can delete a Conn only where its full
    // type is known. writerThread_ has to be joined here: destroying a joinable std::thread calls
    // std::terminate.
    ~SqliteStore() override;

    bool createUser(const UserRecord& user) override;
    std::optional<UserRecord> userById(std::string_view uid) override;
    std::optional<UserRecord> userByEmail(std::string_view email) override;
    void saveUser(const UserRecord& user) override;
    std::vector<UserRecord> users() override;

    void createSession(const SessionRecord& session) override;
    std::optional<SessionRecord> sessionById(std::string_view sid) override;
    std::optional<SessionRecord> sessionByRefreshHash(std::string_view hash) override;
    void setSessionAuthTime(std::string_view sid, int64_t authTime) override;
    void revokeSession(std::string_view sid) override;
    void revokeUserSessions(std::string_view uid) override;

    void createActionCode(std::string_view hash, std::string_view uid, std::string_view kind,
                          int64_t expiresAt) override;
    std::optional<std::string> consumeActionCode(std::string_view hash, std::string_view kind,
                                                 int64_t now) override;

    FailureState failures(std::string_view key) override;
    FailureState recordFailure(std::string_view key, int64_t now, int64_t windowSeconds,
                               int maxFailures, int64_t lockSeconds) override;
    void clearFailures(std::string_view key) override;

    std::optional<std::string> readNode(std::string_view key) override;
    // fn works out the new state from the current one, so a caller need not pair readNode with a
    // later write, between which another request could change the node.
    std::string updateNode(
        std::string_view key,
        const std::function<NodeUpdate(const std::optional<std::string>&)>& fn) override;

    void setConfig(const ConfigEntry& entry) override;
    bool deleteConfig(std::string_view key) override;
    ConfigSnapshot config() override;

    void addFormRow(const FormRow& row) override;
    std::vector<FormRow> formRows(std::string_view form) override;

    int64_t addMail(const Mail& mail) override;
    void markMailSent(int64_t id, int64_t when) override;
    std::vector<Mail> mails() override;

    void createGamesPlayer(const GamesPlayer& player) override;
    std::optional<GamesPlayer> gamesPlayer(std::string_view playerId) override;
    ScoreEntry submitScore(std::string_view leaderboard, std::string_view playerId, int64_t score,
                           int64_t now) override;
    std::vector<ScoreEntry> topScores(std::string_view leaderboard, int limit) override;
    std::optional<ScoreEntry> playerScore(std::string_view leaderboard,
                                          std::string_view playerId) override;
    int64_t scoreCount(std::string_view leaderboard) override;
    std::vector<LeaderboardInfo> leaderboards() override;
    void addAchievements(const std::vector<AchievementDef>& defs) override;
    void setAchievementTarget(std::string_view id, double target, int64_t now) override;
    std::vector<AchievementInfo> achievements() override;
    std::optional<AchievementState> reportProgress(std::string_view id, std::string_view playerId,
                                                   double progress, int64_t now) override;
    std::vector<AchievementState> playerAchievements(std::string_view playerId) override;

    class Conn;

  private:
    using WriteFn = std::function<void(Conn&)>;
    // Runs fn on the writer connection inside the next group commit; rethrows its failure.
    void write(WriteFn fn);
    // The return type is deduced from the body, so calls compile only after the definition has
    // been seen.
    template <class F>
    auto read(F&& fn);
    // Runs on writerThread_. A queued function must not call write() itself: it would wait for a
    // job that only the thread now running it can take up.
    void writerLoop();

    std::string path_;
    bool fullSync_;
    std::unique_ptr<Conn> writer_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Conn>> readers_;

    struct Pending;
    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    // Holds plain pointers and deletes nothing, so a Pending must stay alive until the writer has
    // finished with it.
    std::deque<Pending*> queue_;
    // Not atomic, so it is read and set under queueMutex_. Set without the lock, it could change
    // between the writer's check and its wait, and the wake-up would be lost.
    bool stopping_ = false;
    std::thread writerThread_;
};

}  // namespace quillo::server
