#pragma once
// The SQLite store (embedded and single host). Most statements are shared with the PostgreSQL
// store (server/sql/); those not yet shared live in their own file beside this one, the tables
// in Schema.cpp; the plumbing is sqlite/Database.h.
#include "server/Store.h"
#include "server/sql/SqlStore.h"
#include "server/sqlite/Dialect.h"

namespace quillo::server {

namespace sqlite {
// The schema's history: each step runs once, in order, and the file records the last one it
// ran (schema_version). A change of tables is a new step at the end, never an edit of one that
// has run. Step 1 is every concern's tables as they were before steps were counted: it creates
// them when missing and brings those of older files up to date.
struct Migration {
    int version;
    const char* what;
    void (*apply)(Connection&);
};
void migrate(Connection& c, const Migration* steps, size_t count);

void createAccountTables(Connection& c);
void createLimitTables(Connection& c);
void createTreeTables(Connection& c);
void createConfigTables(Connection& c);
void createGamesTables(Connection& c);
void createFormTables(Connection& c);
void createOutboxTables(Connection& c);
void createAdTables(Connection& c);
void createIdpTables(Connection& c);
void createMessagingTables(Connection& c);
void createPromoTables(Connection& c);
void migrateTreeToRows(Connection& c);
void createKeyTables(Connection& c);
}  // namespace sqlite

class SqliteStore : public SqlStore<sqlite::Dialect> {
  public:
    // Creates the file and the tables when missing.
    SqliteStore(const std::string& path, bool fullSync, int maxReaders);

    // Accounts.cpp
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
    RefreshUse rotateRefreshToken(std::string_view sid, std::string_view presentedHash,
                                  std::string_view newHash, int64_t now, int64_t graceSeconds,
                                  std::optional<SessionRecord>* session) override;
    void putCode(std::string_view hash, const OneTimeCode& code) override;
    std::optional<OneTimeCode> peekCode(std::string_view hash, std::string_view kind,
                                        int64_t now) override;
    std::optional<OneTimeCode> takeCode(std::string_view hash, std::string_view kind,
                                        int64_t now) override;
    CodeCheck checkCode(std::string_view hash, std::string_view kind, std::string_view secretHash,
                        int64_t now, OneTimeCode* code) override;
    std::optional<std::string> identityOwner(std::string_view provider,
                                             std::string_view subject) override;
    std::vector<std::pair<std::string, std::string>> identitiesOf(std::string_view uid) override;
    std::string createUserWithIdentity(const UserRecord& user, std::string_view provider,
                                       std::string_view subject, int64_t now) override;
    LinkResult linkIdentity(std::string_view provider, std::string_view subject,
                            const UserRecord& user, bool onlyOne, int64_t now) override;
    int64_t purgeAccounts(int64_t now, int limit) override;

    // Limits.cpp
    Admission admitAttempt(const std::vector<AttemptLimit>& limits, int64_t now) override;
    void settleAttempt(const std::vector<std::string>& refund,
                       const std::vector<std::string>& forget) override;
    int64_t purgeAttempts(int64_t now, int limit) override;

    // Tree.cpp
    std::optional<std::string> readTree(std::string_view doc, const std::vector<std::string>& path,
                                        size_t from) override;
    std::string writeTree(std::string_view doc, const std::vector<std::string>& path, size_t from,
                          const Json& value, size_t maxDocBytes) override;
    void writeTreeThen(std::string doc, std::vector<std::string> path, size_t from, Json value,
                       size_t maxDocBytes, TreeDone done) override;

    // Games.cpp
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

    // Messaging.cpp
    MessagingDevice createDevice(std::string_view id, std::string_view tokenHash,
                                 int64_t now) override;
    std::optional<MessagingDevice> deviceByTokenHash(std::string_view tokenHash) override;
    std::vector<MessagingDevice> devices() override;
    void subscribe(std::string_view deviceId, std::string_view topic) override;
    void unsubscribe(std::string_view deviceId, std::string_view topic) override;
    std::vector<std::string> topics(std::string_view deviceId) override;
    int64_t addMessage(const PushMessage& message) override;
    std::vector<PushMessage> messagesFor(std::string_view deviceId, int64_t afterId,
                                         int limit) override;
    int64_t lastMessageId() override;
    void setDelivered(std::string_view deviceId, int64_t messageId) override;
    std::vector<PushMessage> recentMessages(int limit) override;
    int64_t purgeMessages(int64_t before, int limit) override;

  private:
    static void insertUser(sqlite::Connection& c, const UserRecord& u);
    static void updateUser(sqlite::Connection& c, const UserRecord& u);
};

extern template class SqlStore<sqlite::Dialect>;

}  // namespace quillo::server
