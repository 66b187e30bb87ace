// The SQLite store's tables, concern by concern, and the steps of their history. Files written
// by older versions are brought up to date here too.
#include "server/store/TreeRows.h"
#include "server/store/sql/Migrate.h"
#include "server/store/sql/Tree.h"
#include "server/store/sqlite/Dialect.h"
#include "server/store/sqlite/SqliteStore.h"

namespace quillo::server::sqlite {

namespace {
void createAccountTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS users(
  uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',
  phone_number TEXT NOT NULL DEFAULT '', provider_id TEXT NOT NULL DEFAULT 'password',
  email_verified INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  language TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS sessions(
  sid TEXT PRIMARY KEY, uid TEXT NOT NULL, refresh_hash TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL, auth_time INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0, previous_hash TEXT NOT NULL DEFAULT '',
  rotated_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sessions_uid ON sessions(uid);
CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);
CREATE INDEX IF NOT EXISTS sessions_revoked ON sessions(revoked) WHERE revoked = 1;
CREATE TABLE IF NOT EXISTS action_codes(
  code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, kind TEXT NOT NULL, expires_at INTEGER NOT NULL,
  data TEXT NOT NULL DEFAULT '', secret_hash TEXT NOT NULL DEFAULT '',
  tries_left INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS identities(
  provider TEXT NOT NULL, subject TEXT NOT NULL, uid TEXT NOT NULL, created_at INTEGER NOT NULL,
  PRIMARY KEY(provider, subject));
CREATE INDEX IF NOT EXISTS identities_uid ON identities(uid, provider);
CREATE INDEX IF NOT EXISTS action_codes_uid ON action_codes(uid, kind);
CREATE INDEX IF NOT EXISTS action_codes_expiry ON action_codes(expires_at);
DROP TABLE IF EXISTS failures;
)sql");
    // Files from before accounts kept their language.
    if (!c.hasColumn("users", "language"))
        c.exec("ALTER TABLE users ADD COLUMN language TEXT NOT NULL DEFAULT '';");
    // Files from before refresh tokens rotated.
    if (!c.hasColumn("sessions", "previous_hash"))
        c.exec(
            "ALTER TABLE sessions ADD COLUMN previous_hash TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE sessions ADD COLUMN rotated_at INTEGER NOT NULL DEFAULT 0;");
    // Files from before codes carried data and secrets.
    if (!c.hasColumn("action_codes", "data"))
        c.exec(
            "ALTER TABLE action_codes ADD COLUMN data TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE action_codes ADD COLUMN secret_hash TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE action_codes ADD COLUMN tries_left INTEGER NOT NULL DEFAULT 0;");
    // Files from before accounts without an e-mail (phone, other providers): the column takes
    // NULL now, which UNIQUE lets many rows share.
    bool emailRequired = false;
    {
        auto q = c.q("SELECT \"notnull\" FROM pragma_table_info('users') WHERE name = 'email'");
        emailRequired = q.step() && q.integer(0) != 0;
    }
    if (emailRequired)
        c.exec(R"sql(
CREATE TABLE users_next(
  uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',
  phone_number TEXT NOT NULL DEFAULT '', provider_id TEXT NOT NULL DEFAULT 'password',
  email_verified INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  language TEXT NOT NULL DEFAULT '');
INSERT INTO users_next SELECT uid, NULLIF(email, ''), password_hash, display_name, photo_url,
  phone_number, provider_id, email_verified, created_at, language FROM users;
DROP TABLE users;
ALTER TABLE users_next RENAME TO users;
)sql");
}

void createLimitTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS attempts(
  key TEXT PRIMARY KEY, count INTEGER NOT NULL, last_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS attempts_expiry ON attempts(expires_at);
)sql");
}

void createGamesTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS games_players(
  player_id TEXT PRIMARY KEY, display_name TEXT NOT NULL, secret_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS games_scores(
  leaderboard TEXT NOT NULL, player_id TEXT NOT NULL, score INTEGER NOT NULL,
  achieved_at INTEGER NOT NULL, PRIMARY KEY(leaderboard, player_id));
CREATE INDEX IF NOT EXISTS games_scores_rank
  ON games_scores(leaderboard, score DESC, achieved_at, player_id);
CREATE TABLE IF NOT EXISTS games_achievements(
  id TEXT PRIMARY KEY, title TEXT NOT NULL, target REAL NOT NULL);
CREATE TABLE IF NOT EXISTS games_progress(
  achievement TEXT NOT NULL, player_id TEXT NOT NULL, progress REAL NOT NULL,
  unlocked_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(achievement, player_id));
)sql");
}

void createMessagingTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS push_devices(
  id TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL,
  delivered_id INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS push_topics(
  device_id TEXT NOT NULL, topic TEXT NOT NULL, PRIMARY KEY(device_id, topic));
CREATE INDEX IF NOT EXISTS push_topics_topic ON push_topics(topic);
CREATE TABLE IF NOT EXISTS push_messages(
  id INTEGER PRIMARY KEY AUTOINCREMENT, topic TEXT NOT NULL, device_id TEXT NOT NULL,
  title TEXT NOT NULL, body TEXT NOT NULL, link TEXT NOT NULL, channel TEXT NOT NULL,
  data TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS push_messages_created ON push_messages(created_at);
)sql");
}

void createIdpTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS idp_accounts(
  email TEXT PRIMARY KEY, subject TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
)sql");
}

void createKeyTables(Connection& c) {
    c.exec("CREATE TABLE shared_keys(name TEXT PRIMARY KEY, value BLOB NOT NULL)");
}

void createTreeTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS nodes(key TEXT PRIMARY KEY, json TEXT NOT NULL);
)sql");
}

void migrateTreeToRows(Connection& c) {
    c.exec(R"sql(
CREATE TABLE tree_docs(doc TEXT PRIMARY KEY, bytes INTEGER NOT NULL, next_ord INTEGER NOT NULL)
  WITHOUT ROWID;
CREATE TABLE tree_nodes(
  doc TEXT NOT NULL, path TEXT NOT NULL, ord INTEGER NOT NULL, leaf TEXT, bytes INTEGER NOT NULL,
  PRIMARY KEY(doc, path)) WITHOUT ROWID;
)sql");
    // Documents of older files, one text each, become rows.
    std::vector<std::pair<std::string, std::string>> docs;
    {
        auto q = c.q("SELECT key, json FROM nodes");
        while (q.step()) docs.emplace_back(q.text(0), q.text(1));
    }
    for (auto& [key, text] : docs) {
        // Taken as it was written, so that it reads back the same.
        Json doc = Json::parse(text, nullptr, false);
        std::vector<tree::Row> rows;
        int64_t next = 0;
        if (doc.is_discarded())  // not JSON: kept as one text all the same
            rows.push_back({"", next++, text, int64_t(text.size())});
        else
            tree::rowsOf(doc, "", next++, next, rows);
        int64_t bytes = 0;
        for (auto& r : rows) {
            c.q("INSERT INTO tree_nodes(doc, path, ord, leaf, bytes) VALUES(?,?,?,?,?)")
                .bind(key)
                .bind(r.path)
                .bind(r.ord)
                .bind(r.leaf)
                .bind(r.bytes)
                .run();
            bytes += r.bytes;
        }
        c.q("INSERT INTO tree_docs(doc, bytes, next_ord) VALUES(?,?,?)")
            .bind(key)
            .bind(bytes)
            .bind(next)
            .run();
    }
    c.exec("DROP TABLE nodes");
}

void keepTreeTexts(Connection& c) {
    c.exec("ALTER TABLE tree_docs ADD COLUMN text TEXT");
    sql::fillTreeTexts<Dialect>(c);
}

// The documents' row in a table with rowids: a text of a player's record (1 KB and more) spilled
// from a page of the table without rowids (whose rows take at most about a quarter of a page)
// into an overflow page of its own, one per document, each read and written beside the row. Here
// a row takes most of a page, and the text sits in it. Each document counts its nodes too, and
// gets back the text a write of the version before dropped from large documents.
void treeDocsWithRowids(Connection& c) {
    c.exec(R"sql(
CREATE TABLE tree_docs_next(
  doc TEXT NOT NULL PRIMARY KEY, bytes INTEGER NOT NULL, next_ord INTEGER NOT NULL,
  nodes INTEGER NOT NULL DEFAULT 0, text TEXT);
INSERT INTO tree_docs_next(doc, bytes, next_ord, text)
  SELECT doc, bytes, next_ord, text FROM tree_docs ORDER BY doc;
DROP TABLE tree_docs;
ALTER TABLE tree_docs_next RENAME TO tree_docs;
)sql");
    sql::countTreeNodes<Dialect>(c);
    sql::fillTreeTexts<Dialect>(c);
}

void createConfigTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql");
    // Files from before each value kept the version that set it.
    if (!c.hasColumn("config", "version"))
        c.exec(
            "ALTER TABLE config ADD COLUMN version INTEGER NOT NULL DEFAULT 0;"
            "ALTER TABLE config ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;");
}

void createFormTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS forms(
  id INTEGER PRIMARY KEY AUTOINCREMENT, form TEXT NOT NULL, created_at INTEGER NOT NULL,
  fields TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS forms_form ON forms(form, id);
CREATE TABLE IF NOT EXISTS forms_usage(bytes INTEGER NOT NULL);
INSERT INTO forms_usage(bytes)
  SELECT COALESCE(SUM(length(CAST(form AS BLOB)) + length(CAST(fields AS BLOB))), 0) FROM forms
  WHERE NOT EXISTS (SELECT 1 FROM forms_usage);
)sql");
}

void createOutboxTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY AUTOINCREMENT, created_at INTEGER NOT NULL, kind TEXT NOT NULL,
  recipient TEXT NOT NULL, language TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL,
  sent_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS outbox_sent ON outbox(sent_at) WHERE sent_at > 0;
)sql");
}

void trackMailDelivery(Connection& c) {
    if (!c.hasColumn("outbox", "attempts"))
        c.exec(R"sql(
ALTER TABLE outbox ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE outbox ADD COLUMN next_attempt_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE outbox ADD COLUMN failed_at INTEGER NOT NULL DEFAULT 0;
)sql");
    c.exec(R"sql(
CREATE INDEX IF NOT EXISTS outbox_due ON outbox(next_attempt_at)
  WHERE sent_at = 0 AND failed_at = 0;
CREATE INDEX IF NOT EXISTS outbox_failed ON outbox(failed_at) WHERE failed_at > 0;
)sql");
}

void createAdTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS ad_creatives(
  id TEXT PRIMARY KEY, name TEXT NOT NULL, mime TEXT NOT NULL, data BLOB NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ad_settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ad_requests(
  id INTEGER PRIMARY KEY AUTOINCREMENT, ad_id TEXT NOT NULL, unit_id TEXT NOT NULL,
  format TEXT NOT NULL, extras TEXT NOT NULL, outcome TEXT NOT NULL, creative_id TEXT NOT NULL,
  failure TEXT NOT NULL, watch_seconds INTEGER NOT NULL, created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS ad_requests_ad ON ad_requests(ad_id) WHERE ad_id <> '';
CREATE TABLE IF NOT EXISTS ad_events(
  id INTEGER PRIMARY KEY AUTOINCREMENT, ad_id TEXT NOT NULL, kind TEXT NOT NULL,
  created_at INTEGER NOT NULL, UNIQUE(ad_id, kind));
)sql");
}

void createPromoTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS promo(
  slot INTEGER PRIMARY KEY CHECK (slot = 1), name TEXT NOT NULL, link TEXT NOT NULL,
  image_type TEXT NOT NULL, image TEXT NOT NULL, version INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
)sql");
}

// An outbox message keeps its code sealed beside a text that holds only its mark, until the
// message is delivered or its time is up; what earlier versions kept held live codes, so it goes.
void sealOutboxCodes(Connection& c) {
    if (!c.hasColumn("outbox", "secret"))
        c.exec(
            "ALTER TABLE outbox ADD COLUMN secret TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE outbox ADD COLUMN text_until INTEGER NOT NULL DEFAULT 0;"
            "UPDATE outbox SET body = '', failed_at = CASE WHEN sent_at = 0 AND failed_at = 0 "
            "THEN created_at ELSE failed_at END;");
    c.exec(
        "CREATE INDEX IF NOT EXISTS outbox_text_until ON outbox(text_until) WHERE text_until > 0;");
}

// Leaderboards a score may go to; those that have scores already stay. Ad records are removed
// by age. Written so that it may run again.
void knowLeaderboards(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS games_leaderboards(id TEXT PRIMARY KEY, created_at INTEGER NOT NULL);
INSERT INTO games_leaderboards(id, created_at) SELECT DISTINCT leaderboard, 0 FROM games_scores WHERE true
  ON CONFLICT(id) DO NOTHING;
CREATE INDEX IF NOT EXISTS ad_requests_created ON ad_requests(created_at);
CREATE INDEX IF NOT EXISTS ad_events_created ON ad_events(created_at);
)sql");
}

// What an account's deletion needs to find: the account installations are signed in to, who
// wrote a shared document last, and the OpenID identities of deleted accounts.
void trackOwners(Connection& c) {
    // Written to run again over its own result, as a step may.
    if (!c.hasColumn("games_players", "owner_uid"))
        c.exec("ALTER TABLE games_players ADD COLUMN owner_uid TEXT NOT NULL DEFAULT ''");
    if (!c.hasColumn("push_devices", "owner_uid"))
        c.exec("ALTER TABLE push_devices ADD COLUMN owner_uid TEXT NOT NULL DEFAULT ''");
    c.exec(R"sql(
CREATE INDEX IF NOT EXISTS games_players_owner ON games_players(owner_uid) WHERE owner_uid <> '';
CREATE INDEX IF NOT EXISTS push_devices_owner ON push_devices(owner_uid) WHERE owner_uid <> '';
CREATE TABLE IF NOT EXISTS tree_writers(doc TEXT PRIMARY KEY, uid TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS tree_writers_uid ON tree_writers(uid);
CREATE TABLE IF NOT EXISTS deleted_identities(
  provider TEXT NOT NULL, subject_hash TEXT NOT NULL, deleted_at INTEGER NOT NULL,
  PRIMARY KEY(provider, subject_hash));
)sql");
}

// Step 1 is every concern's tables as they were before steps were counted: it creates them when
// missing and brings those of older files up to date.
const sql::Migration<Dialect> kMigrations[] = {
    {1, "the tables of every concern",
     [](Connection& c) {
         createAccountTables(c);
         createLimitTables(c);
         createTreeTables(c);
         createConfigTables(c);
         createGamesTables(c);
         createFormTables(c);
         createOutboxTables(c);
         createAdTables(c);
         createIdpTables(c);
         createMessagingTables(c);
         createPromoTables(c);
     }},
    {2, "the tree as a row per node", migrateTreeToRows},
    {3, "shared keys", createKeyTables},
    {4, "a tree document's text beside its rows", keepTreeTexts},
    {5, "mail delivery attempts", trackMailDelivery},
    {6, "tree documents in a table with rowids, with their count of nodes", treeDocsWithRowids},
    {7, "ad creatives count their revisions",
     [](Connection& c) {
         c.exec("ALTER TABLE ad_creatives ADD COLUMN revision INTEGER NOT NULL DEFAULT 1");
     }},
    {8, "known leaderboards; ad records by age", knowLeaderboards},
    {9, "outbox codes sealed", sealOutboxCodes},
    {10, "owners of installations' data and of shared documents", trackOwners},
};
}  // namespace

void migrateSchema(Connection& c) {
    sql::migrate(c, kMigrations);
}

}  // namespace quillo::server::sqlite
