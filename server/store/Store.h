#pragma once
// The backend's persistent state behind one interface, so the service can run on SQLite (embedded
// and single host) or on a shared database server. Every method applies wholly or not at all and
// is durable when it returns.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/JsonTree.h"
#include "server/store/TreeRows.h"

namespace quillo::server {

struct UserRecord {
    std::string uid;
    std::string email;  // lower case; empty for accounts of other providers without one
    std::string passwordHash;
    std::string displayName;
    std::string photoUrl;
    std::string phoneNumber;
    std::string providerId = "password";
    bool emailVerified = false;
    int64_t createdAt = 0;
    std::string language;  // "en" or "tr" once the game told it; account mails follow it
};

struct SessionRecord {
    std::string sid;
    std::string uid;
    std::string refreshHash;   // hex SHA-256 of the refresh token; the token itself is never kept
    std::string previousHash;  // the token it replaced, at rotatedAt
    int64_t rotatedAt = 0;
    int64_t createdAt = 0;
    int64_t authTime = 0;  // last time the password was checked for this session
    int64_t expiresAt = 0;
    bool revoked = false;
};

// A code that stands for something once: a mail link, an SMS code, an authorization code of the
// development identity provider. Stored under the hash of the code (or of the verification id
// that names it); an owner has one live code per kind, so a new one voids the older ones.
struct OneTimeCode {
    std::string owner;  // a uid, a phone number, an identity provider's subject
    std::string kind;
    std::string data;        // what the code stands for, as its kind defines it
    std::string secretHash;  // codes that also need a typed secret (SMS): the secret's hash
    int triesLeft = 0;       // wrong secrets it still takes
    int64_t expiresAt = 0;
};

enum class CodeCheck {
    matched,  // the secret was right: the code is used up (and the owner's others of its kind)
    wrong,    // a try spent; the code stays while tries are left
    spent,    // no such code, expired, or out of tries
};

enum class LinkResult { linked, alreadyLinked, takenByOther };

// A limit on the attempts counted under one key ("signin:…", "reset-account:…", "forms:ADDRESS"…).
struct AttemptLimit {
    std::string key;
    // A key's count starts again this long after its first counted attempt.
    int64_t windowSeconds = 0;
    // Attempts per window; once reached, the key refuses until the window ends (0: no ceiling).
    int maxAttempts = 0;
    // After this many attempts each further one waits, since the one before, firstDelaySeconds
    // doubled per attempt and capped at maxDelaySeconds (firstDelaySeconds 0: no delays).
    int freeAttempts = 0;
    int64_t firstDelaySeconds = 0;
    int64_t maxDelaySeconds = 0;
};

struct Admission {
    bool admitted = true;
    int64_t retryAt = 0;  // when refused: the earliest time the next attempt may start
};
// What presenting a refresh token did to its session.
enum class RefreshUse {
    rotated,      // it was the current token: the new one replaces it
    withinGrace,  // the token just replaced, again within the grace time: nothing changes
    reused,       // an older token of the session: the session has been revoked
    invalid,      // no such session, or it is revoked or expired: nothing changes
};

struct ConfigEntry {
    std::string key;
    std::string type;  // "number", "text" or "boolean"
    std::string value;
    int64_t version = 0;  // the configuration version at which it was last set (when read)
    int64_t updatedAt = 0;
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
    std::string kind;       // "resetPassword", "verifyEmail", "sms"
    std::string recipient;  // an e-mail address, or a phone number for "sms"
    std::string language;
    std::string subject;
    // Stored, the text holds its code only as a mark, and `secret` the code sealed with a key
    // the store does not hold (core/Mailer.h); both go once the message is delivered, given up,
    // or its time is up.
    std::string body;
    std::string secret;
    int64_t sentAt = 0;  // 0 while only in the outbox
    int attempts = 0;    // deliveries tried
    int64_t nextAttemptAt = 0;
    int64_t failedAt = 0;   // when delivery was given up
    int64_t textUntil = 0;  // when the text goes though nothing delivered it; 0: at delivery
};

// A device player of the games service (its own sign-in, apart from the e-mail accounts).
struct GamesPlayer {
    std::string playerId;
    std::string displayName;
    std::string secretHash;  // hex SHA-256 of the device's secret; the secret is never kept
    int64_t createdAt = 0;
    std::string ownerUid;  // the account last signed in on its installation, or empty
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

// A house ad's picture: an animated GIF served as it was stored.
struct AdCreative {
    std::string id;
    std::string name;
    std::string mime = "image/gif";
    std::string data;  // the file's bytes; empty when listed without them
    int64_t bytes = 0;
    int64_t createdAt = 0;
    // Counts up each time the operator replaces it, so that a game that keeps it decoded knows
    // when to fetch it again.
    int64_t revision = 1;
};

// One ad request as it came, with what was answered.
struct AdRequestRecord {
    int64_t id = 0;
    std::string adId;  // empty for a no-fill or a refused load
    std::string unitId;
    std::string format;  // "rewarded" or "rewardedInterstitial"
    std::vector<std::pair<std::string, std::string>> extras;  // in the order sent
    std::string outcome;                                      // "filled", "noFill" or "loadFailed"
    std::string creativeId;                                   // of a filled request
    std::string failure;  // the failure mode the served ad carries ("showFails"), or ""
    int64_t watchSeconds = 0;
    int64_t createdAt = 0;
};

// What happened to a served ad: "impression", "reward", "close", "showFailed".
struct AdEvent {
    int64_t id = 0;
    std::string adId;
    std::string kind;
    int64_t createdAt = 0;
};

// The store's concerns, each its own interface so that every store implementation is written
// (and reviewed) concern by concern against the same boundaries.

// Accounts: users, their sessions and one-time mail codes.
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
    // The user's sessions, oldest first.
    virtual std::vector<SessionRecord> sessionsOf(std::string_view uid) = 0;
    // Refresh tokens rotate on use: presenting the session's current token (presentedHash)
    // makes newHash current; a token it replaced less than graceSeconds ago is answered without
    // change (a second request sent before the first reply arrived); any other token of the
    // session is a stolen or replayed one and revokes it. The session is the one afterwards.
    virtual RefreshUse rotateRefreshToken(std::string_view sid, std::string_view presentedHash,
                                          std::string_view newHash, int64_t now,
                                          int64_t graceSeconds,
                                          std::optional<SessionRecord>* session) = 0;

    // One-time codes (OneTimeCode), stored hashed.
    virtual void putCode(std::string_view hash, const OneTimeCode& code) = 0;
    virtual std::optional<OneTimeCode> peekCode(std::string_view hash, std::string_view kind,
                                                int64_t now) = 0;
    // Uses the code up, with the owner's other codes of its kind.
    virtual std::optional<OneTimeCode> takeCode(std::string_view hash, std::string_view kind,
                                                int64_t now) = 0;
    // Ends every code of the owner of that kind.
    virtual void dropCodes(std::string_view owner, std::string_view kind) = 0;
    // Compares a typed secret with the code's, spending a try when it is wrong; `code` gets the
    // code when matched.
    virtual CodeCheck checkCode(std::string_view hash, std::string_view kind,
                                std::string_view secretHash, int64_t now, OneTimeCode* code) = 0;

    // Identities of other sign-in providers ("phone", an OpenID issuer): each (provider,
    // subject) belongs to one user.
    virtual std::optional<std::string> identityOwner(std::string_view provider,
                                                     std::string_view subject) = 0;
    // (provider, subject) pairs of a user.
    virtual std::vector<std::pair<std::string, std::string>> identitiesOf(std::string_view uid) = 0;
    // Creates the user with its identity in one step. When the identity has an owner by then,
    // nothing is created and that owner's uid is returned; else the new user's. An e-mail
    // taken by then is left off the new user.
    virtual std::string createUserWithIdentity(const UserRecord& user, std::string_view provider,
                                               std::string_view subject, int64_t now) = 0;
    // Gives the identity to user.uid and saves `user` with it in one step. With onlyOne the
    // user's other identities of that provider go (one phone number per account).
    virtual LinkResult linkIdentity(std::string_view provider, std::string_view subject,
                                    const UserRecord& user, bool onlyOne, int64_t now) = 0;

    // Housekeeping: removes up to `limit` each of the sessions that expired or were revoked and
    // of the expired codes; returns how many rows went.
    virtual int64_t purgeAccounts(int64_t now, int limit) = 0;

    // When an account with this identity (of an OpenID issuer) was deleted, within the last
    // kDeletedIdentitySeconds: ID tokens issued before then are refused.
    virtual std::optional<int64_t> identityDeletedAt(std::string_view provider,
                                                     std::string_view subject) = 0;
};

// The development identity provider's test accounts (its own users, apart from the game's).
struct IdpAccount {
    std::string subject;
    std::string email;  // lower case
    std::string passwordHash;
    std::string displayName;
    int64_t createdAt = 0;
};

class IdpStore {
  public:
    virtual ~IdpStore() = default;
    // False when the e-mail is taken.
    virtual bool createIdpAccount(const IdpAccount& account) = 0;
    virtual std::optional<IdpAccount> idpAccountByEmail(std::string_view email) = 0;
    virtual std::optional<IdpAccount> idpAccountBySubject(std::string_view subject) = 0;
    virtual std::vector<IdpAccount> idpAccounts() = 0;
    virtual bool deleteIdpAccount(std::string_view email) = 0;
};

// Attempt counters that throttle guessing and flooding. They live in the store, so every
// backend instance on it counts together.
class LimitStore {
  public:
    virtual ~LimitStore() = default;
    // Counts one attempt under every limit at once, before the work it guards starts, so that
    // parallel attempts see each other: either every key admits it and it is counted under all
    // of them, or it is refused and counted nowhere.
    virtual Admission admitAttempt(const std::vector<AttemptLimit>& limits, int64_t now) = 0;
    // An attempt that turned out well: one count is taken back under each of `refund`, and the
    // keys of `forget` start from nothing.
    virtual void settleAttempt(const std::vector<std::string>& refund,
                               const std::vector<std::string>& forget) = 0;
    // Housekeeping: removes up to `limit` counters whose window has ended.
    virtual int64_t purgeAttempts(int64_t now, int limit) = 0;
};

// The JSON tree: documents ("OyunVerileri/<uid>", "CurrentSuppley/Record") kept as a row per
// node (server/store/TreeRows.h), so a read or write costs what it touches.
class TreeStore {
  public:
    virtual ~TreeStore() = default;
    // The JSON text of the node at path[from..] inside the document; nullopt when absent.
    virtual std::optional<std::string> readTree(std::string_view doc,
                                                const std::vector<std::string>& path,
                                                size_t from) = 0;
    // Replaces that node with value as replaceAt does (null removes it), unless the document
    // would then hold more than the limits (its JSON's bytes, its nodes): returns that refusal,
    // empty when written. A `writer` (a uid) is kept as the document's last writer (a shared
    // document's: who set the record holder's entry).
    virtual std::string writeTree(std::string_view doc, const std::vector<std::string>& path,
                                  size_t from, const Json& value, const tree::Limits& limits,
                                  std::string_view writer = {}) = 0;
    // The same, but it may return before the change is durable: done then gets the refusal, or
    // the failure that stopped the write, on whichever thread finished it, and the time a writer
    // thread of the store spent on it. Never throws. This one writes before it returns; a store
    // with a writer thread of its own answers from there.
    using TreeDone = std::function<void(std::string refusal, std::exception_ptr failure,
                                        std::chrono::nanoseconds spent)>;
    virtual void writeTreeThen(std::string doc, std::vector<std::string> path, size_t from,
                               Json value, tree::Limits limits, std::string writer, TreeDone done);
    // The uid that last wrote the document with a writer; empty when none did.
    virtual std::string treeWriter(std::string_view doc) = 0;
};

// Keys the instances on one store share (the token signing key).
class KeyStore {
  public:
    virtual ~KeyStore() = default;
    // The key stored under name; when there is none yet, candidate is stored and returned. The
    // first instance to ask decides for all.
    virtual std::string sharedKey(std::string_view name, std::string_view candidate) = 0;
    // True when instances on other hosts may use the store, so no file beside one instance can
    // stand for its keys.
    virtual bool servesManyHosts() const { return false; }
};

// Remote configuration; every change raises the version.
class ConfigStore {
  public:
    virtual ~ConfigStore() = default;
    virtual void setConfig(const ConfigEntry& entry) = 0;
    // Each as setConfig would, in one write.
    virtual void setConfigs(const std::vector<ConfigEntry>& entries) = 0;
    virtual bool deleteConfig(std::string_view key) = 0;
    virtual ConfigSnapshot config() = 0;
};

// Games service: players, leaderboards (best score per player) and achievements.
class GamesStore {
  public:
    virtual ~GamesStore() = default;
    virtual void createGamesPlayer(const GamesPlayer& player) = 0;
    virtual std::optional<GamesPlayer> gamesPlayer(std::string_view playerId) = 0;
    // False when there is no such player.
    virtual bool renameGamesPlayer(std::string_view playerId, std::string_view displayName) = 0;
    // Keeps the better of the stored and the given score; returns the player's entry afterwards.
    virtual ScoreEntry submitScore(std::string_view leaderboard, std::string_view playerId,
                                   int64_t score, int64_t now) = 0;
    // Best first; equal scores in the order they were reached.
    virtual std::vector<ScoreEntry> topScores(std::string_view leaderboard, int limit) = 0;
    virtual std::optional<ScoreEntry> playerScore(std::string_view leaderboard,
                                                  std::string_view playerId) = 0;
    virtual int64_t scoreCount(std::string_view leaderboard) = 0;
    // The leaderboards scores may go to (the game's own, those the operator adds), with their
    // players and best score.
    virtual std::vector<LeaderboardInfo> leaderboards() = 0;
    virtual bool leaderboardKnown(std::string_view id) = 0;
    // False when it was known already.
    virtual bool addLeaderboard(std::string_view id, int64_t now) = 0;
    // With its scores; false when it was not known.
    virtual bool removeLeaderboard(std::string_view id) = 0;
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
    // The account the player's installation is signed in to (empty: none); false when there
    // is no such player.
    virtual bool setGamesPlayerOwner(std::string_view playerId, std::string_view ownerUid) = 0;
    virtual std::vector<GamesPlayer> gamesPlayersOf(std::string_view ownerUid) = 0;
};

// Rows of the web forms.
class FormStore {
  public:
    virtual ~FormStore() = default;
    // Stores the row unless the rows would then hold more than quotaBytes (0: no quota); false
    // when refused.
    virtual bool addFormRow(const FormRow& row, int64_t quotaBytes) = 0;
    virtual std::vector<FormRow> formRows(std::string_view form) = 0;  // empty form: all
    // Bytes the rows hold, as counted against the quota.
    virtual int64_t formBytes() = 0;
    // Removes the rows of one form (empty: of all); returns how many.
    virtual int64_t deleteFormRows(std::string_view form) = 0;
    // The rows one of whose values is one of `values` exactly (a uid, an e-mail address).
    virtual std::vector<FormRow> formRowsNaming(const std::vector<std::string>& values) = 0;
};

// Account mails waiting for, or past, delivery.
class OutboxStore {
  public:
    virtual ~OutboxStore() = default;
    virtual int64_t addMail(const Mail& mail) = 0;
    // Delivered: its text and secret go.
    virtual void markMailSent(int64_t id, int64_t when) = 0;
    virtual std::vector<Mail> mails() = 0;
    // Delivery: takes up to `limit` mails due by `now` (SMS when `sms`, the others when
    // `mail`), oldest first, counting an attempt for each and holding them back until
    // `now + leaseSeconds` so that no other instance takes them meanwhile.
    virtual std::vector<Mail> claimMails(int64_t now, int64_t leaseSeconds, bool mail, bool sms,
                                         int limit) = 0;
    // A failed attempt: the mail is due again at `at`.
    virtual void retryMail(int64_t id, int64_t at) = 0;
    // Given up: kept without its text and secret until purged.
    virtual void markMailFailed(int64_t id, int64_t when) = 0;
    // Housekeeping: removes up to `limit` mails delivered or given up before `before`, and
    // gives up up to `limit` whose textUntil has passed by `now`, dropping their texts.
    virtual int64_t purgeOutbox(int64_t before, int64_t now, int limit) = 0;
};

// House ads: creatives, the operator's fill and failure settings, and every request and event.
class AdStore {
  public:
    virtual ~AdStore() = default;
    virtual void putCreative(const AdCreative& creative) = 0;  // replaces one of the same id
    // Puts every creative and sets the setting `key` to "1", in one write.
    virtual void putCreativesAndSet(const std::vector<AdCreative>& creatives,
                                    std::string_view key) = 0;
    virtual bool deleteCreative(std::string_view id) = 0;
    // Oldest first; withData false leaves `data` empty (listing).
    virtual std::vector<AdCreative> creatives(bool withData) = 0;
    virtual std::optional<AdCreative> creative(std::string_view id) = 0;
    // Operator settings ("fill", "failure", "seeded"); nullopt when unset.
    virtual std::optional<std::string> adSetting(std::string_view key) = 0;
    virtual void setAdSetting(std::string_view key, std::string_view value) = 0;
    virtual void deleteAdSetting(std::string_view key) = 0;
    virtual void addAdRequest(const AdRequestRecord& request) = 0;
    virtual std::optional<AdRequestRecord> adRequestByAdId(std::string_view adId) = 0;
    // The latest `limit`, oldest first.
    virtual std::vector<AdRequestRecord> adRequests(int limit) = 0;
    // Records the event unless one of that kind is already there for the ad (then false).
    virtual bool addAdEventOnce(const AdEvent& event) = 0;
    virtual std::vector<AdEvent> adEvents(int limit) = 0;
    // Housekeeping: removes up to `limit` each of the requests and events recorded before
    // `before`.
    virtual int64_t purgeAdRecords(int64_t before, int limit) = 0;
};

// Push messaging: devices by the hash of their token, topic subscriptions, and messages with
// ids that grow in the order they were stored, so a reader can resume after the last it saw.
struct MessagingDevice {
    std::string id;
    std::string tokenHash;  // hex SHA-256 of the token; the token itself is never kept
    int64_t createdAt = 0;
    int64_t deliveredId = 0;  // the last message id written to one of its streams
    std::string ownerUid;     // the account last signed in on its installation, or empty
};

struct PushMessage {
    int64_t id = 0;
    std::string topic;     // sent to a topic, or
    std::string deviceId;  // to one device
    std::string title, body, link, channel;
    std::vector<std::pair<std::string, std::string>> data;
    int64_t createdAt = 0;
};

class MessagingStore {
  public:
    virtual ~MessagingStore() = default;
    // A new device starts after the newest message: it receives only what is sent from now on.
    virtual MessagingDevice createDevice(std::string_view id, std::string_view tokenHash,
                                         int64_t now) = 0;
    virtual std::optional<MessagingDevice> deviceByTokenHash(std::string_view tokenHash) = 0;
    virtual std::vector<MessagingDevice> devices() = 0;
    virtual void subscribe(std::string_view deviceId, std::string_view topic) = 0;
    virtual void unsubscribe(std::string_view deviceId, std::string_view topic) = 0;
    virtual std::vector<std::string> topics(std::string_view deviceId) = 0;
    virtual int64_t addMessage(const PushMessage& message) = 0;
    // The device's messages (its own and its topics') after `afterId`, oldest first.
    virtual std::vector<PushMessage> messagesFor(std::string_view deviceId, int64_t afterId,
                                                 int limit) = 0;
    virtual int64_t lastMessageId() = 0;
    virtual void setDelivered(std::string_view deviceId, int64_t messageId) = 0;
    // The account the device's installation is signed in to; false when there is no device.
    virtual bool setDeviceOwner(std::string_view deviceId, std::string_view ownerUid) = 0;
    virtual std::vector<MessagingDevice> devicesOf(std::string_view ownerUid) = 0;
    // The newest messages, newest first (the operator's view).
    virtual std::vector<PushMessage> recentMessages(int limit) = 0;
    // Housekeeping: removes up to `limit` messages stored before `before`.
    virtual int64_t purgeMessages(int64_t before, int limit) = 0;
};

// The cross-promotion campaign shown in the game: at most one at a time.
struct PromoCampaign {
    std::string name;
    std::string link;
    std::string imageType;  // "image/png" or "image/jpeg"
    std::string image;      // the picture's bytes
    int64_t version = 0;    // raised by every change
    int64_t updatedAt = 0;
};

class PromoStore {
  public:
    virtual ~PromoStore() = default;
    virtual void setCampaign(const PromoCampaign& campaign) = 0;
    virtual bool clearCampaign() = 0;
    virtual std::optional<PromoCampaign> campaign() = 0;
};

// What went with a deleted account, for the operator.
struct DeletedAccount {
    UserRecord user;
    int64_t sessions = 0, identities = 0, codes = 0, mails = 0, gamesPlayers = 0, devices = 0,
            formRows = 0;
    bool record = false;       // its tree document
    bool holderEntry = false;  // the record holder's entry named it
};

// How long a deleted account's OpenID identity is remembered: longer than any ID token lives.
constexpr int64_t kDeletedIdentitySeconds = 24 * 3600;

// The store's connections, for the metrics.
struct StorePool {
    int open = 0;  // connections held now
    int busy = 0;  // of them, in use
    int max = 0;   // the most it opens
};

class Store : public AccountStore,
              public LimitStore,
              public TreeStore,
              public ConfigStore,
              public GamesStore,
              public FormStore,
              public OutboxStore,
              public AdStore,
              public IdpStore,
              public MessagingStore,
              public PromoStore,
              public KeyStore {
  public:
    // One trivial statement answered: throws (StoreUnavailable when the database is out of
    // reach) when not. The readiness check asks it.
    virtual void ping() = 0;
    virtual StorePool pool() = 0;

    // Removes an account in one step with everything kept about it: the user, every session
    // (so each of its tokens is refused from then on, on every instance), the codes pending for
    // it or its phone numbers, its identities (an OpenID one is remembered for
    // kDeletedIdentitySeconds, see identityDeletedAt), the mails and SMS queued for its address
    // and numbers, the guessing counters kept under its address, its tree document, the games
    // players and push devices of installations signed in to it, and the form rows naming its
    // uid or address. A shared document it wrote last (the record holder's entry) keeps its
    // score but loses the holder's name. Nothing when there is no such user.
    virtual std::optional<DeletedAccount> deleteUser(std::string_view uid, int64_t now) = 0;

    // A consistent copy of the whole store in one file at `path`, taken while the service goes
    // on writing; returns what the copy's integrity check said ("ok"). Throws where the
    // database has tools of its own (PostgreSQL: pg_dump), or when the copy fails.
    virtual std::string backupTo(const std::string& path);
    // Replaces everything in the store with a copy made by backupTo, once that copy passes its
    // integrity check. The service must be stopped meanwhile.
    virtual void restoreFrom(const std::string& path);

    // A signed-in read of the tree: the caller's session, and the node only when that session is
    // live and the caller's. The store reads both at once where that is cheaper than two reads.
    struct SessionAndNode {
        std::optional<SessionRecord> session;
        std::optional<std::string> node;
    };
    static bool live(const std::optional<SessionRecord>& session, std::string_view uid) {
        return session && !session->revoked && session->uid == uid;
    }
    virtual SessionAndNode readTreeAs(std::string_view sid, std::string_view uid,
                                      std::string_view doc, const std::vector<std::string>& path,
                                      size_t from) {
        SessionAndNode out;
        out.session = sessionById(sid);
        if (live(out.session, uid)) out.node = readTree(doc, path, from);
        return out;
    }
};

// Thrown by a store whose database cannot be reached (down, restarting, the network gone): the
// request is answered 503 and may be tried again. Nothing of the failed call was applied.
class StoreUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillo::server
