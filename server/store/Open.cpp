#include "server/store/Open.h"

#include <stdexcept>

#include "server/store/pg/PgStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace quillo::server {

std::unique_ptr<Store> openStore(const std::string& url, bool fullSync, int maxReaders) {
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.empty()) throw std::runtime_error("store: sqlite: needs a file path");
        return std::make_unique<SqliteStore>(path, fullSync, maxReaders);
    }
    if (url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0) {
        try {
            return std::make_unique<PgStore>(url, maxReaders);
        } catch (const StoreUnavailable&) {
            throw;
        } catch (const pqxx::failure& e) {
            // libpq's messages name the host or socket, never the password.
            throw std::runtime_error(std::string("store: PostgreSQL: ") + e.what());
        }
    }
    // The URL may hold a password: only its scheme is named.
    std::string scheme = url.substr(0, url.find(':'));
    throw std::runtime_error("store: unsupported store kind '" + scheme +
                             "' (use sqlite:PATH or postgresql://…)");
}

}  // namespace quillo::server
