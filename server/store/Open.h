#pragma once
// Opening a store by its URL.
#include <memory>
#include <string>

#include "server/store/Store.h"

namespace quillo::server {

// "sqlite:PATH", or "postgres://…" / "postgresql://…" (a libpq connection URI). SQLite: at most
// maxReaders connections read at once (size it to the threads that call the store); PostgreSQL:
// the pool holds at most maxReaders connections. Creates or migrates the schema. Throws
// std::runtime_error with a readable message.
std::unique_ptr<Store> openStore(const std::string& url, bool fullSync = true, int maxReaders = 8);

}  // namespace quillo::server
