// The PostgreSQL store's tables, concern by concern (the steps that run them are in
// PgStore.cpp).
#include "server/pg/PgStore.h"

namespace quillo::server::pg {

// A plain CREATE fails if the table is already there, which suits a step that runs once per
// schema. UNIQUE also gives subject an index of its own beside the one on email.
void createIdpTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE idp_accounts(
  email TEXT PRIMARY KEY, subject TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL);
)sql");
}

// The primary key keeps one value per name, even when two instances insert the same name at once.
void createKeyTables(Connection& c) {
    c.exec("CREATE TABLE shared_keys(name TEXT PRIMARY KEY, value BYTEA NOT NULL)");
}

// version and updated_at belong to the table from the start; the SQLite schema adds them to config
// in a second statement.
void createConfigTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE config(
  key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL, version BIGINT NOT NULL DEFAULT 0,
  updated_at BIGINT NOT NULL DEFAULT 0);
CREATE TABLE meta(key TEXT PRIMARY KEY, value BIGINT NOT NULL);
)sql");
}

// forms has just been created and is empty, so its byte total starts as a single row of 0, with no
// sum over existing rows.
void createFormTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE forms(
  id BIGSERIAL PRIMARY KEY, form TEXT NOT NULL, created_at BIGINT NOT NULL, fields TEXT NOT NULL);
CREATE INDEX forms_form ON forms(form, id);
CREATE TABLE forms_usage(bytes BIGINT NOT NULL);
INSERT INTO forms_usage(bytes) VALUES(0);
)sql");
}

// The partial index holds only rows with sent_at above 0. A new mail has the default 0 and stays
// out of it until sent_at is set.
void createOutboxTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE outbox(
  id BIGSERIAL PRIMARY KEY, created_at BIGINT NOT NULL, kind TEXT NOT NULL,
  recipient TEXT NOT NULL, language TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL,
  sent_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX outbox_sent ON outbox(sent_at) WHERE sent_at > 0;
)sql");
}

// UNIQUE(ad_id, kind) lets an ad have several events but one of each kind: a second row with the
// same pair conflicts. The planner uses the partial index on ad_id only for queries whose own
// condition implies the index's.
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

// The primary key and the CHECK together allow one row at most: a slot other than 1 is refused,
// and a second 1 is a duplicate.
void createPromoTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE promo(
  slot INTEGER PRIMARY KEY CHECK (slot = 1), name TEXT NOT NULL, link TEXT NOT NULL,
  image_type TEXT NOT NULL, image TEXT NOT NULL, version BIGINT NOT NULL,
  updated_at BIGINT NOT NULL);
)sql");
}

}  // namespace quillo::server::pg
