#pragma once
// The SQLite store (embedded and single host). Most statements are shared with the PostgreSQL
// store (server/sql/); those not yet shared live in their own file beside this one, the tables
// in Schema.cpp; the plumbing is sqlite/Database.h.
#include "server/Store.h"
#include "server/sql/SqlStore.h"
#include "server/sqlite/Dialect.h"

namespace quillo::server {

namespace sqlite {
// The schema's history: each step runs once, in order, and the file records the last one it
// ran (schema_version). A change of tables is a new step at the end, never an edit of one that
// has run. Step 1 is every concern's tables as they were before steps were counted: it creates
// them when missing and brings those of older files up to date.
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
void createIdpTables(Connection& c);
void createMessagingTables(Connection& c);
void createPromoTables(Connection& c);
void migrateTreeToRows(Connection& c);
void createKeyTables(Connection& c);
}  // namespace sqlite

// Instantiated once, in Statements.cpp.
extern template class SqlStore<sqlite::Dialect>;

class SqliteStore : public SqlStore<sqlite::Dialect> {
  public:
    // Creates the file and the tables when missing.
    SqliteStore(const std::string& path, bool fullSync, int maxReaders);

    // Tree.cpp: the tree's write answered from the writer thread.
    void writeTreeThen(std::string doc, std::vector<std::string> path, size_t from, Json value,
                       size_t maxDocBytes, TreeDone done) override;
};

}  // namespace quillo::server
