#pragma once
// The SQLite store (embedded and single host). Its statements are shared with the PostgreSQL
// store (server/store/sql/); its tables and their history are in Schema.cpp, its plumbing in
// Database.h, and what it spells its own way in Dialect.h.
#include "server/store/Store.h"
#include "server/store/sql/SqlStore.h"
#include "server/store/sqlite/Dialect.h"

namespace quillo::server {

namespace sqlite {
// Creates the tables when missing and brings those of older files up to date (Schema.cpp).
void migrateSchema(Connection& c);
}  // namespace sqlite

// Instantiated once, in Statements.cpp.
extern template class SqlStore<sqlite::Dialect>;

class SqliteStore : public SqlStore<sqlite::Dialect> {
  public:
    // Creates the file and the tables when missing.
    SqliteStore(const std::string& path, bool fullSync, int maxReaders);

    void ping() override;
    StorePool pool() override;
    // Backup.cpp: SQLite's online backup.
    std::string backupTo(const std::string& path) override;
    void restoreFrom(const std::string& path) override;

    // Tree.cpp: the tree's write answered from the writer thread.
    void writeTreeThen(std::string doc, std::vector<std::string> path, size_t from, Json value,
                       tree::Limits limits, std::string writer, TreeDone done) override;

  private:
    std::string path_;
};

}  // namespace quillo::server
