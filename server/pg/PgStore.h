#pragma once
// The PostgreSQL store: many backend instances on one database. Most statements are shared with
// the SQLite store (server/sql/); those not yet shared live in their own file beside this one,
// the tables in Schema.cpp; the plumbing is pg/Database.h. Writes run as serializable transactions
// (retried on conflict) unless a concern locks what it changes itself, so each method applies
// wholly or not at all, as if the instances took turns.
#include "server/Store.h"
#include "server/pg/Dialect.h"
#include "server/sql/SqlStore.h"

namespace quillo::server {

namespace pg {
// The schema's history, as the SQLite store's: each step runs once, in order, recorded in
// schema_version; a change of tables is a new step at the end. Instances starting together take
// turns (an advisory lock).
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
void createKeyTables(Connection& c);
void createIdpTables(Connection& c);
void createMessagingTables(Connection& c);
void createPromoTables(Connection& c);
}  // namespace pg

class PgStore : public SqlStore<pg::Dialect> {
  public:
    // Connects, and creates or migrates the schema (one instance at a time).
    PgStore(const std::string& url, int poolSize);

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

    bool servesManyHosts() const override { return true; }

  private:
    static void insertUser(pg::Connection& c, const UserRecord& u);
    static void updateUser(pg::Connection& c, const UserRecord& u);
};

extern template class SqlStore<pg::Dialect>;

}  // namespace quillo::server
