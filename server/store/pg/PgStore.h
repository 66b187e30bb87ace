#pragma once
// The PostgreSQL store: many backend instances on one database. Its statements are shared with
// the SQLite store (server/store/sql/); its tables and their history are in Schema.cpp, its
// plumbing in Database.h, and what it spells its own way in Dialect.h. Writes run as serializable
// transactions (retried on conflict) unless a concern locks what it changes itself, so each
// method applies wholly or not at all, as if the instances took turns.
#include "server/store/Store.h"
#include "server/store/pg/Dialect.h"
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace pg {
// Creates or migrates the tables (Schema.cpp); instances starting together take turns.
void migrateSchema(Connection& c);
}  // namespace pg

// Instantiated once, in Statements.cpp.
extern template class SqlStore<pg::Dialect>;

class PgStore : public SqlStore<pg::Dialect> {
  public:
    // Connects, and creates or migrates the schema (one instance at a time).
    PgStore(const std::string& url, int poolSize);

    bool servesManyHosts() const override { return true; }
    void ping() override;
    StorePool pool() override;
};

}  // namespace quillo::server
