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

// Instantiated once, in Statements.cpp.
extern template class SqlStore<pg::Dialect>;

class PgStore : public SqlStore<pg::Dialect> {
  public:
    // Connects, and creates or migrates the schema (one instance at a time).
    PgStore(const std::string& url, int poolSize);

    bool servesManyHosts() const override { return true; }
};

}  // namespace quillo::server
