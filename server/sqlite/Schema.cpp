// The SQLite store's tables, concern by concern. Files written by older versions are brought up
// to date here too (the steps that run them are in SqliteStore.cpp).
#include "server/sqlite/SqliteStore.h"

namespace quillo::server::sqlite {

// IF NOT EXISTS lets step 1 run on files that had this table before steps were counted. It leaves
// such a table as it is, so a column added to this text would not reach those files.
void createIdpTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS idp_accounts(
  email TEXT PRIMARY KEY, subject TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
)sql");
}

// Has no IF NOT EXISTS, unlike the tables of step 1: only step 3 calls this, once per file, and no
// earlier step creates the table.
void createKeyTables(Connection& c) {
    c.exec("CREATE TABLE shared_keys(name TEXT PRIMARY KEY, value BLOB NOT NULL)");
}

// config is created with its first three columns in new files too, and the check below then adds
// the other two, so old and new files end up alike. SQLite accepts a NOT NULL column in ADD COLUMN
// only with a default that is not null; rows already there read as version 0.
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

// The cast to BLOB makes length count bytes, not characters: a form named "a" with fields "é"
// counts 1 + 2 = 3. SUM over no rows is NULL, which the NOT NULL column would refuse, so COALESCE
// turns it into 0.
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

// AUTOINCREMENT keeps ids from being reused: after mails 1 to 3 are deleted the next one is 4,
// where a plain INTEGER PRIMARY KEY could start at 1 again.
void createOutboxTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY AUTOINCREMENT, created_at INTEGER NOT NULL, kind TEXT NOT NULL,
  recipient TEXT NOT NULL, language TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL,
  sent_at INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS outbox_sent ON outbox(sent_at) WHERE sent_at > 0;
)sql");
}

// The UNIQUE pair is what refuses a repeated event: one ad_id can have two different kinds, but
// not the same kind twice.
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

// slot can only be 1 and is the primary key, so the table holds one campaign or none, and a new
// one has to replace the row.
void createPromoTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS promo(
  slot INTEGER PRIMARY KEY CHECK (slot = 1), name TEXT NOT NULL, link TEXT NOT NULL,
  image_type TEXT NOT NULL, image TEXT NOT NULL, version INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
)sql");
}

}  // namespace quillo::server::sqlite
