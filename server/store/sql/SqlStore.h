/*
 * Implements Store on top of a single database object, db_. A method passes a lambda to db_.read
 * or db_.write, gets a Connection there and runs its statements on it; reads return the lambda's
 * value, while writes carry results out through captured variables. Helpers shared between methods
 * take the Connection instead of opening their own access, so their statements belong to the
 * caller's read or write. SQL put together from pieces is held in function-level static strings,
 * because the statement cache goes by address and a string built on each call would defeat it.
 */
#pragma once
// The statements and logic of every concern of the store, written once for both databases. D is a
// database's Dialect (server/store/sqlite/Dialect.h, server/store/pg/Dialect.h): its plumbing types
// (both plumbings have one shape: Database::read/write, Connection::q/exec/snapshot, Query's binds,
// steps, columns and changes), the few pieces of SQL it spells its own way, and the locks that
// many writers need and one writer does not. Each concern's definitions are in a header beside
// this one, instantiated once per store (server/store/sqlite/Statements.cpp,
// server/store/pg/Statements.cpp).
//
// A template rather than an abstract SQL interface: each store binds, steps and reads through
// its own plumbing directly, with no virtual call per column, and statements stay cached by the
// address of their text. The tables and their history stay per database (Schema.cpp in each
// store's folder): they differ in types, and stored data must keep opening.
#include <string>
#include <string_view>
#include <utility>

#include "server/store/Store.h"

namespace quillo::server {

// D is fixed at compile time, so the two stores are unrelated classes that share just the Store
// interface. A method added to Store needs a declaration here and a definition in its concern's
// header before either store can be instantiated.
template <class D>
class SqlStore : public Store {
  public:
    using Database = typename D::Database;
    using Connection = typename D::Connection;
    using Query = typename D::Query;

    // Passes its arguments on untouched, so what a store is opened with is decided by the
    // constructors of the dialect's Database.
    template <class... Args>
    explicit SqlStore(Args&&... args) : db_(std::forward<Args>(args)...) {}

    // Accounts.h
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
    std::vector<SessionRecord> sessionsOf(std::string_view uid) override;
    RefreshUse rotateRefreshToken(std::string_view sid, std::string_view presentedHash,
                                  std::string_view newHash, int64_t now, int64_t graceSeconds,
                                  std::optional<SessionRecord>* session) override;
    void putCode(std::string_view hash, const OneTimeCode& code) override;
    std::optional<OneTimeCode> peekCode(std::string_view hash, std::string_view kind,
                                        int64_t now) override;
    std::optional<OneTimeCode> takeCode(std::string_view hash, std::string_view kind,
                                        int64_t now) override;
    void dropCodes(std::string_view owner, std::string_view kind) override;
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
    std::optional<int64_t> identityDeletedAt(std::string_view provider,
                                             std::string_view subject) override;

    // Idp.h
    bool createIdpAccount(const IdpAccount& account) override;
    std::optional<IdpAccount> idpAccountByEmail(std::string_view email) override;
    std::optional<IdpAccount> idpAccountBySubject(std::string_view subject) override;
    std::vector<IdpAccount> idpAccounts() override;
    bool deleteIdpAccount(std::string_view email) override;

    // Limits.h
    Admission admitAttempt(const std::vector<AttemptLimit>& limits, int64_t now) override;
    void settleAttempt(const std::vector<std::string>& refund,
                       const std::vector<std::string>& forget) override;
    int64_t purgeAttempts(int64_t now, int limit) override;

    // Tree.h
    std::optional<std::string> readTree(std::string_view doc, const std::vector<std::string>& path,
                                        size_t from) override;
    // The node is path[from..] within doc: with path {a, b, c}, a `from` of 1 means b/c, and 3
    // means the whole document. Returns the error text, empty on success. The writer is recorded
    // in the same write, and only when there was no error; an empty writer leaves the earlier name
    // in place.
    std::string writeTree(std::string_view doc, const std::vector<std::string>& path, size_t from,
                          const Json& value, const tree::Limits& limits,
                          std::string_view writer = {}) override;
    // Gives the last writer that was named, which need not be the last write, since writes without
    // a name are not recorded. Empty when the document has no such record.
    std::string treeWriter(std::string_view doc) override;
    // Reads the session and the node together, so the node is never judged against a session from
    // another moment. The node is filled in only if the session is live for uid; a session that is
    // found but not live is still returned, without a node. Whole documents and nodes of small
    // ones normally come from the kept text in one statement. Otherwise the session is read again
    // along with the node's rows, under the dialect's readTogether.
    SessionAndNode readTreeAs(std::string_view sid, std::string_view uid, std::string_view doc,
                              const std::vector<std::string>& path, size_t from) override;

    // Keys.h
    std::string sharedKey(std::string_view name, std::string_view candidate) override;

    // RemoteConfig.h
    void setConfig(const ConfigEntry& entry) override;
    // An empty list returns before any write is opened, so it does not move the version.
    void setConfigs(const std::vector<ConfigEntry>& entries) override;
    // True when the key existed; only then do readers see a new version.
    bool deleteConfig(std::string_view key) override;
    // Entries come sorted by key. If nothing was ever set, the list is empty and the version keeps
    // the default of ConfigSnapshot.
    ConfigSnapshot config() override;

    // Forms.h
    bool addFormRow(const FormRow& row, int64_t quotaBytes) override;
    std::vector<FormRow> formRows(std::string_view form) override;
    int64_t formBytes() override;
    int64_t deleteFormRows(std::string_view form) override;
    std::vector<FormRow> formRowsNaming(const std::vector<std::string>& values) override;

    // Outbox.h
    int64_t addMail(const Mail& mail) override;
    // Not guarded by the row's state, unlike retryMail and markMailFailed: a second call
    // overwrites the time of the first.
    void markMailSent(int64_t id, int64_t when) override;
    // Lists the whole table by id without a limit, finished rows included; those marked sent or
    // failed have an empty body.
    std::vector<Mail> mails() override;
    // `mail` and `sms` say which kinds the caller can deliver: rows of kind 'sms' need sms, all
    // other kinds need mail, and with both false nothing is claimed. The attempts in a returned
    // Mail already include this claim, so a row stored with 2 comes back with 3.
    std::vector<Mail> claimMails(int64_t now, int64_t leaseSeconds, bool mail, bool sms,
                                 int limit) override;
    // `at` is a point in time, not a delay, and replaces the end of the lease, so it may fall
    // before or after it. A row already sent is left alone, and attempts does not change because
    // the claim has counted it.
    void retryMail(int64_t id, int64_t at) override;
    // Ends delivery for good: claimMails wants failed_at = 0, so even a later retryMail does not
    // bring the row back. A row already sent is left as it is.
    void markMailFailed(int64_t id, int64_t when) override;
    // `before` is the cutoff for deleting finished rows, `now` the one for text that has run out.
    // To keep finished rows for 30 days, pass now - 2592000 as `before`. A row failed here for its
    // expired text stays until a later call whose `before` has passed that time. With a positive
    // limit, 0 means neither step found a row.
    int64_t purgeOutbox(int64_t before, int64_t now, int limit) override;

    // Games.h
    void createGamesPlayer(const GamesPlayer& player) override;
    std::optional<GamesPlayer> gamesPlayer(std::string_view playerId) override;
    bool renameGamesPlayer(std::string_view playerId, std::string_view displayName) override;
    ScoreEntry submitScore(std::string_view leaderboard, std::string_view playerId, int64_t score,
                           int64_t now) override;
    std::vector<ScoreEntry> topScores(std::string_view leaderboard, int limit) override;
    std::optional<ScoreEntry> playerScore(std::string_view leaderboard,
                                          std::string_view playerId) override;
    int64_t scoreCount(std::string_view leaderboard) override;
    std::vector<LeaderboardInfo> leaderboards() override;
    bool leaderboardKnown(std::string_view id) override;
    bool addLeaderboard(std::string_view id, int64_t now) override;
    bool removeLeaderboard(std::string_view id) override;
    void addAchievements(const std::vector<AchievementDef>& defs) override;
    void setAchievementTarget(std::string_view id, double target, int64_t now) override;
    std::vector<AchievementInfo> achievements() override;
    std::optional<AchievementState> reportProgress(std::string_view id, std::string_view playerId,
                                                   double progress, int64_t now) override;
    std::vector<AchievementState> playerAchievements(std::string_view playerId) override;
    bool setGamesPlayerOwner(std::string_view playerId, std::string_view ownerUid) override;
    std::vector<GamesPlayer> gamesPlayersOf(std::string_view ownerUid) override;

    // Ads.h
    void putCreative(const AdCreative& creative) override;
    void putCreativesAndSet(const std::vector<AdCreative>& creatives,
                            std::string_view key) override;
    bool deleteCreative(std::string_view id) override;
    std::vector<AdCreative> creatives(bool withData) override;
    std::optional<AdCreative> creative(std::string_view id) override;
    std::optional<std::string> adSetting(std::string_view key) override;
    void setAdSetting(std::string_view key, std::string_view value) override;
    void deleteAdSetting(std::string_view key) override;
    void addAdRequest(const AdRequestRecord& request) override;
    std::optional<AdRequestRecord> adRequestByAdId(std::string_view adId) override;
    std::vector<AdRequestRecord> adRequests(int limit) override;
    bool addAdEventOnce(const AdEvent& event) override;
    std::vector<AdEvent> adEvents(int limit) override;
    int64_t purgeAdRecords(int64_t before, int limit) override;

    // Messaging.h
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
    bool setDeviceOwner(std::string_view deviceId, std::string_view ownerUid) override;
    std::vector<MessagingDevice> devicesOf(std::string_view ownerUid) override;
    std::vector<PushMessage> recentMessages(int limit) override;
    int64_t purgeMessages(int64_t before, int limit) override;

    // Promo.h
    void setCampaign(const PromoCampaign& campaign) override;
    // False when there was no campaign to remove.
    bool clearCampaign() override;
    // Empty when no campaign is set. The version changes with each setCampaign, even if the
    // content is the same.
    std::optional<PromoCampaign> campaign() override;

    // Deletion.h
    std::optional<DeletedAccount> deleteUser(std::string_view uid, int64_t now) override;

    // Hands out the store's own database, not a copy, so the reference must not outlive the store.
    // Statements run through it bypass the rules the methods keep, such as raising the config
    // version with each change.
    Database& database() { return db_; }

  protected:
    // Shared by all methods and open to derived stores. It is built from the constructor's
    // arguments and lives as long as the store.
    Database db_;

  private:
    // Static and given a Connection, so it cannot open a write of its own: the caller must already
    // be inside one, and the row is written or lost with the caller's other statements.
    static void insertUser(Connection& c, const UserRecord& u);
    // Works under the same condition as insertUser.
    static void updateUser(Connection& c, const UserRecord& u);
};

}  // namespace quillo::server
