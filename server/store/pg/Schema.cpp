// The PostgreSQL store's tables, concern by concern, and the steps of their history.
#include "server/store/pg/Dialect.h"
#include "server/store/pg/PgStore.h"
#include "server/store/sql/Migrate.h"
#include "server/store/sql/Tree.h"

namespace quillo::server::pg {

namespace {
void createAccountTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE users(
  uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',
  phone_number TEXT NOT NULL DEFAULT '', provider_id TEXT NOT NULL DEFAULT 'password',
  email_verified BIGINT NOT NULL DEFAULT 0, created_at BIGINT NOT NULL,
  language TEXT NOT NULL DEFAULT '');
CREATE TABLE sessions(
  sid TEXT PRIMARY KEY, uid TEXT NOT NULL, refresh_hash TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL, auth_time BIGINT NOT NULL, expires_at BIGINT NOT NULL,
  revoked BIGINT NOT NULL DEFAULT 0, previous_hash TEXT NOT NULL DEFAULT '',
  rotated_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX sessions_uid ON sessions(uid);
CREATE INDEX sessions_expiry ON sessions(expires_at);
CREATE INDEX sessions_revoked ON sessions(revoked) WHERE revoked = 1;
CREATE TABLE action_codes(
  code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, kind TEXT NOT NULL, expires_at BIGINT NOT NULL,
  data TEXT NOT NULL DEFAULT '', secret_hash TEXT NOT NULL DEFAULT '',
  tries_left BIGINT NOT NULL DEFAULT 0);
CREATE TABLE identities(
  provider TEXT NOT NULL, subject TEXT NOT NULL, uid TEXT NOT NULL, created_at BIGINT NOT NULL,
  PRIMARY KEY(provider, subject));
CREATE INDEX identities_uid ON identities(uid, provider);
CREATE INDEX action_codes_uid ON action_codes(uid, kind);
CREATE INDEX action_codes_expiry ON action_codes(expires_at);
)sql");
}

void createLimitTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE attempts(
  key TEXT PRIMARY KEY, count BIGINT NOT NULL, last_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL);
CREATE INDEX attempts_expiry ON attempts(expires_at);
)sql");
}

void createGamesTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE games_players(
  player_id TEXT PRIMARY KEY, display_name TEXT NOT NULL, secret_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL);
CREATE TABLE games_scores(
  leaderboard TEXT NOT NULL, player_id TEXT NOT NULL, score BIGINT NOT NULL,
  achieved_at BIGINT NOT NULL, PRIMARY KEY(leaderboard, player_id));
CREATE INDEX games_scores_rank
  ON games_scores(leaderboard, score DESC, achieved_at, player_id);
CREATE TABLE games_achievements(
  seq BIGSERIAL, id TEXT PRIMARY KEY, title TEXT NOT NULL, target DOUBLE PRECISION NOT NULL);
CREATE TABLE games_progress(
  achievement TEXT NOT NULL, player_id TEXT NOT NULL, progress DOUBLE PRECISION NOT NULL,
  unlocked_at BIGINT NOT NULL DEFAULT 0, PRIMARY KEY(achievement, player_id));
)sql");
}

void createMessagingTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE push_devices(
  id TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, created_at BIGINT NOT NULL,
  delivered_id BIGINT NOT NULL);
CREATE TABLE push_topics(
  device_id TEXT NOT NULL, topic TEXT NOT NULL, PRIMARY KEY(device_id, topic));
CREATE INDEX push_topics_topic ON push_topics(topic);
CREATE TABLE push_messages(
  id BIGSERIAL PRIMARY KEY, topic TEXT NOT NULL, device_id TEXT NOT NULL,
  title TEXT NOT NULL, body TEXT NOT NULL, link TEXT NOT NULL, channel TEXT NOT NULL,
  data TEXT NOT NULL, created_at BIGINT NOT NULL);
CREATE INDEX push_messages_created ON push_messages(created_at);
)sql");
}

void createIdpTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE idp_accounts(
  email TEXT PRIMARY KEY, subject TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL);
)sql");
}

void createKeyTables(Connection& c) {
    c.exec("CREATE TABLE shared_keys(name TEXT PRIMARY KEY, value BYTEA NOT NULL)");
}

void createTreeTables(Connection& c) {
    // Paths compare byte by byte, so the rows below a node are one range of the key.
    c.exec(R"sql(
CREATE TABLE tree_docs(doc TEXT PRIMARY KEY, bytes BIGINT NOT NULL, next_ord BIGINT NOT NULL);
CREATE TABLE tree_nodes(
  doc TEXT NOT NULL, path TEXT COLLATE "C" NOT NULL, ord BIGINT NOT NULL, leaf TEXT,
  bytes BIGINT NOT NULL, PRIMARY KEY(doc, path));
)sql");
}

void keepTreeTexts(Connection& c) {
    c.exec("ALTER TABLE tree_docs ADD COLUMN text TEXT");
    sql::fillTreeTexts<Dialect>(c);
}

// Each document counts its nodes, and gets back the text a write of the version before dropped
// from large documents. (A heap row takes a 1 KB text in its page; larger ones go compressed to
// the table's TOAST: nothing of SQLite's overflow pages to mend here.)
void countTreeNodes(Connection& c) {
    c.exec("ALTER TABLE tree_docs ADD COLUMN nodes BIGINT NOT NULL DEFAULT 0");
    sql::countTreeNodes<Dialect>(c);
    sql::fillTreeTexts<Dialect>(c);
}

void createConfigTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE config(
  key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL, version BIGINT NOT NULL DEFAULT 0,
  updated_at BIGINT NOT NULL DEFAULT 0);
CREATE TABLE meta(key TEXT PRIMARY KEY, value BIGINT NOT NULL);
)sql");
}

void createFormTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE forms(
  id BIGSERIAL PRIMARY KEY, form TEXT NOT NULL, created_at BIGINT NOT NULL, fields TEXT NOT NULL);
CREATE INDEX forms_form ON forms(form, id);
CREATE TABLE forms_usage(bytes BIGINT NOT NULL);
INSERT INTO forms_usage(bytes) VALUES(0);
)sql");
}

void createOutboxTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE outbox(
  id BIGSERIAL PRIMARY KEY, created_at BIGINT NOT NULL, kind TEXT NOT NULL,
  recipient TEXT NOT NULL, language TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL,
  sent_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX outbox_sent ON outbox(sent_at) WHERE sent_at > 0;
)sql");
}

void trackMailDelivery(Connection& c) {
    c.exec(R"sql(
ALTER TABLE outbox ADD COLUMN IF NOT EXISTS attempts INTEGER NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS next_attempt_at BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS failed_at BIGINT NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS outbox_due ON outbox(next_attempt_at)
  WHERE sent_at = 0 AND failed_at = 0;
CREATE INDEX IF NOT EXISTS outbox_failed ON outbox(failed_at) WHERE failed_at > 0;
)sql");
}

void createAdTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE ad_creatives(
  id TEXT PRIMARY KEY, name TEXT NOT NULL, mime TEXT NOT NULL, data BYTEA NOT NULL,
  created_at BIGINT NOT NULL);
CREATE TABLE ad_settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE ad_requests(
  id BIGSERIAL PRIMARY KEY, ad_id TEXT NOT NULL, unit_id TEXT NOT NULL,
  format TEXT NOT NULL, extras TEXT NOT NULL, outcome TEXT NOT NULL, creative_id TEXT NOT NULL,
  failure TEXT NOT NULL, watch_seconds BIGINT NOT NULL, created_at BIGINT NOT NULL);
CREATE INDEX ad_requests_ad ON ad_requests(ad_id) WHERE ad_id <> '';
CREATE TABLE ad_events(
  id BIGSERIAL PRIMARY KEY, ad_id TEXT NOT NULL, kind TEXT NOT NULL,
  created_at BIGINT NOT NULL, UNIQUE(ad_id, kind));
)sql");
}

void createPromoTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE promo(
  slot INTEGER PRIMARY KEY CHECK (slot = 1), name TEXT NOT NULL, link TEXT NOT NULL,
  image_type TEXT NOT NULL, image TEXT NOT NULL, version BIGINT NOT NULL,
  updated_at BIGINT NOT NULL);
)sql");
}

// An outbox message keeps its code sealed beside a text that holds only its mark, until the
// message is delivered or its time is up; what earlier versions kept held live codes, so it goes.
void sealOutboxCodes(Connection& c) {
    c.exec(R"sql(
ALTER TABLE outbox ADD COLUMN IF NOT EXISTS secret TEXT NOT NULL DEFAULT '';
ALTER TABLE outbox ADD COLUMN IF NOT EXISTS text_until BIGINT NOT NULL DEFAULT 0;
UPDATE outbox SET body = '',
  failed_at = CASE WHEN sent_at = 0 AND failed_at = 0 THEN created_at ELSE failed_at END
  WHERE secret = '';
CREATE INDEX IF NOT EXISTS outbox_text_until ON outbox(text_until) WHERE text_until > 0;
)sql");
}

// Leaderboards a score may go to; those that have scores already stay. Ad records are removed
// by age. Written so that it may run again.
void knowLeaderboards(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS games_leaderboards(id TEXT PRIMARY KEY, created_at BIGINT NOT NULL);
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
    c.exec(R"sql(
ALTER TABLE games_players ADD COLUMN IF NOT EXISTS owner_uid TEXT NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS games_players_owner ON games_players(owner_uid) WHERE owner_uid <> '';
ALTER TABLE push_devices ADD COLUMN IF NOT EXISTS owner_uid TEXT NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS push_devices_owner ON push_devices(owner_uid) WHERE owner_uid <> '';
CREATE TABLE IF NOT EXISTS tree_writers(doc TEXT PRIMARY KEY, uid TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS tree_writers_uid ON tree_writers(uid);
CREATE TABLE IF NOT EXISTS deleted_identities(
  provider TEXT NOT NULL, subject_hash TEXT NOT NULL, deleted_at BIGINT NOT NULL,
  PRIMARY KEY(provider, subject_hash));
)sql");
}

// The SQLite store's steps 1 to 3 in one: PostgreSQL stores began with the tree's rows.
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
         createKeyTables(c);
         createIdpTables(c);
         createMessagingTables(c);
         createPromoTables(c);
     }},
    {2, "a tree document's text beside its rows", keepTreeTexts},
    {3, "mail delivery attempts", trackMailDelivery},
    {4, "tree documents count their nodes", countTreeNodes},
    {5, "ad creatives count their revisions",
     [](Connection& c) {
         c.exec("ALTER TABLE ad_creatives ADD COLUMN revision BIGINT NOT NULL DEFAULT 1");
     }},
    {6, "known leaderboards; ad records by age", knowLeaderboards},
    {7, "outbox codes sealed", sealOutboxCodes},
    {8, "owners of installations' data and of shared documents", trackOwners},
};
}  // namespace

void migrateSchema(Connection& c) {
    sql::migrate(c, kMigrations);
}

}  // namespace quillo::server::pg
