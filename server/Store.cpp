/*
 * Turns a store URL into an open SqliteStore: sqlite:data.db loses its 7-character prefix and
 * opens data.db, while an empty path or another scheme throws.
 */
#include "server/Store.h"

#include <stdexcept>

#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

std::unique_ptr<Store> openStore(const std::string& url, bool fullSync, int maxReaders) {
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.empty()) throw std::runtime_error("store: sqlite: needs a file path");
        return std::make_unique<SqliteStore>(path, fullSync, maxReaders);
    }
    throw std::runtime_error("store: unsupported store '" + url + "' (use sqlite:PATH)");
}

}  // namespace quillo::server
