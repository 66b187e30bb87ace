#include "server/store/pg/PgStore.h"

namespace quillo::server {

PgStore::PgStore(const std::string& url, int poolSize) : SqlStore(url, poolSize) {
    db_.write([](pg::Connection& c) { pg::migrateSchema(c); },
              pg::Database::Isolation::readCommitted);
}

}  // namespace quillo::server
