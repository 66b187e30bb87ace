#pragma once
// The backend's persistent state behind one interface, so the service can run on SQLite (embedded
// and single host) or on a shared database server. Every method applies wholly or not at all and
// is durable when it returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::server {

struct UserRecord {
    std::string uid;
    std::string email;  // lower case
    std::string passwordHash;
    std::string displayName;
    std::string photoUrl;
    std::string phoneNumber;
    std::string providerId = "password";
    bool emailVerified = false;
    int64_t createdAt = 0;
};

struct SessionRecord {
    std::string sid;
    std::string uid;
    std::string refreshHash;  // hex SHA-256 of the refresh token; the token itself is never kept
    int64_t createdAt = 0;
    int64_t authTime = 0;  // last time the password was checked for this session
    int64_t expiresAt = 0;
    bool revoked = false;
};

struct FailureState {
    int count = 0;
    int64_t windowStart = 0;
    int64_t lockedUntil = 0;
};

struct ConfigEntry {
    std::string key;
    std::string type;  // "number", "text" or "boolean"
    std::string value;
};

struct ConfigSnapshot {
    int64_t version = 0;
    std::vector<ConfigEntry> entries;
};

struct FormRow {
    int64_t id = 0;
    std::string form;
    int64_t createdAt = 0;
    std::vector<std::pair<std::string, std::string>> fields;  // in the order posted
};

struct Mail {
    int64_t id = 0;
    int64_t createdAt = 0;
    std::string kind;  // "resetPassword", "verifyEmail"
    std::string recipient;
    std::string language;
    std::string subject;
    std::string body;
    int64_t sentAt = 0;  // 0 while only in the outbox
};

// A device player of the games service (its own sign-in, apart from the e-mail accounts).
struct GamesPlayer {
    std::string playerId;
    std::string displayName;
    std::string secretHash;  // hex SHA-256 of the device's secret; the secret is never kept
    int64_t createdAt = 0;
};

struct ScoreEntry {
    std::string playerId;
    std::string displayName;
    int64_t score = 0;
    int64_t rank = 0;        // 1 + the number of players with a better score
    int64_t achievedAt = 0;  // when this best score was first reached
};

struct LeaderboardInfo {
    std::string id;
    int64_t players = 0;
    int64_t best = 0;
};

struct AchievementDef {
    std::string id;
    std::string title;
    double target = 0;
};

struct AchievementState {
    AchievementDef def;
    double progress = 0;         // the highest reported
    int64_t unlockedAt = 0;      // 0 while locked
    bool newlyUnlocked = false;  // set by the report that unlocked it
};

struct AchievementInfo {
    AchievementDef def;
    int64_t unlockedBy = 0;
};

// What an update of a stored node decides: the new text (nullopt removes the node) or a refusal.
struct NodeUpdate {
    std::optional<std::string> value;
    std::string error;  // non-empty: nothing is written
};

// The store's concerns, each its own interface so that every store implementation is written
// (and reviewed) concern by concern against the same boundaries.

// Accounts: users, their sessions, one-time mail codes and failed sign-in counters.
class AccountStore {
  public:
    virtual ~AccountStore() = default;

    // Users. createUser returns false when the e-mail is taken.
    virtual bool createUser(const UserRecord& user) = 0;
    virtual std::optional<UserRecord> userById(std::string_view uid) = 0;
    virtual std::optional<UserRecord> userByEmail(std::string_view email) = 0;
    virtual void saveUser(const UserRecord& user) = 0;
    virtual std::vector<UserRecord> users() = 0;

    // Sessions (one per sign-in; the refresh token belongs to it).
    virtual void createSession(const SessionRecord& session) = 0;
    virtual std::optional<SessionRecord> sessionById(std::string_view sid) = 0;
    virtual std::optional<SessionRecord> sessionByRefreshHash(std::string_view hash) = 0;
    virtual void setSessionAuthTime(std::string_view sid, int64_t authTime) = 0;
    virtual void revokeSession(std::string_view sid) = 0;
    virtual void revokeUserSessions(std::string_view uid) = 0;

    // One-time codes of mails, stored hashed. consume returns the uid once, when unexpired.
    virtual void createActionCode(std::string_view hash, std::string_view uid,
                                  std::string_view kind, int64_t expiresAt) = 0;
    virtual std::optional<std::string> consumeActionCode(std::string_view hash,
                                                         std::string_view kind, int64_t now) = 0;

    // Failed sign-in counters by key ("account:…", "address:…").
    virtual FailureState failures(std::string_view key) = 0;
    // Counts one failure inside a window; reaching maxFailures locks the key for lockSeconds.
    virtual FailureState recordFailure(std::string_view key, int64_t now, int64_t windowSeconds,
                                       int maxFailures, int64_t lockSeconds) = 0;
    virtual void clearFailures(std::string_view key) = 0;
};

// The JSON tree, kept as one text per document key.
class TreeStore {
  public:
    virtual ~TreeStore() = default;
    virtual std::optional<std::string> readNode(std::string_view key) = 0;
    // Reads the document and stores what fn decides, in one transaction. Returns fn's error.
    virtual std::string updateNode(
        std::string_view key,
        const std::function<NodeUpdate(const std::optional<std::string>&)>& fn) = 0;
};

// Remote configuration; every change raises the version.
class ConfigStore {
  public:
    virtual ~ConfigStore() = default;
    virtual void setConfig(const ConfigEntry& entry) = 0;
    virtual bool deleteConfig(std::string_view key) = 0;
    virtual ConfigSnapshot config() = 0;
};

// Games service: players, leaderboards (best score per player) and achievements.
class GamesStore {
  public:
    virtual ~GamesStore() = default;
    virtual void createGamesPlayer(const GamesPlayer& player) = 0;
    virtual std::optional<GamesPlayer> gamesPlayer(std::string_view playerId) = 0;
    // Keeps the better of the stored and the given score; returns the player's entry afterwards.
    virtual ScoreEntry submitScore(std::string_view leaderboard, std::string_view playerId,
                                   int64_t score, int64_t now) = 0;
    // Best first; equal scores in the order they were reached.
    virtual std::vector<ScoreEntry> topScores(std::string_view leaderboard, int limit) = 0;
    virtual std::optional<ScoreEntry> playerScore(std::string_view leaderboard,
                                                  std::string_view playerId) = 0;
    virtual int64_t scoreCount(std::string_view leaderboard) = 0;
    virtual std::vector<LeaderboardInfo> leaderboards() = 0;
    // Adds the achievements that are missing; existing ones keep their target.
    virtual void addAchievements(const std::vector<AchievementDef>& defs) = 0;
    // Creates or retargets an achievement; progress that already reaches the target unlocks.
    virtual void setAchievementTarget(std::string_view id, double target, int64_t now) = 0;
    virtual std::vector<AchievementInfo> achievements() = 0;
    // Raises the player's progress to at least `progress`, unlocking at the target; nullopt
    // when there is no such achievement.
    virtual std::optional<AchievementState> reportProgress(std::string_view id,
                                                           std::string_view playerId,
                                                           double progress, int64_t now) = 0;
    // Every achievement with this player's progress.
    virtual std::vector<AchievementState> playerAchievements(std::string_view playerId) = 0;
};

// Rows of the web forms.
class FormStore {
  public:
    virtual ~FormStore() = default;
    virtual void addFormRow(const FormRow& row) = 0;
    virtual std::vector<FormRow> formRows(std::string_view form) = 0;  // empty form: all
};

// Account mails waiting for, or past, delivery.
class OutboxStore {
  public:
    virtual ~OutboxStore() = default;
    virtual int64_t addMail(const Mail& mail) = 0;
    virtual void markMailSent(int64_t id, int64_t when) = 0;
    virtual std::vector<Mail> mails() = 0;
};

class Store : public AccountStore,
              public TreeStore,
              public ConfigStore,
              public GamesStore,
              public FormStore,
              public OutboxStore {};

// "sqlite:PATH" (PostgreSQL joins later). At most maxReaders connections read at once (size it
// to the threads that call the store). Throws std::runtime_error with a readable message.
std::unique_ptr<Store> openStore(const std::string& url, bool fullSync = true, int maxReaders = 8);

}  // namespace quillo::server
