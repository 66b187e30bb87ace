// The operator's copies of the store: a backup while the service runs, and a restore.
#include <filesystem>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/store/Store.h"

namespace quillo::server {

namespace {
using admin::printable;
using Args = std::vector<std::string>;

int backup(Store& store, const Args& a, std::ostream& out, std::ostream&) {
    std::string verdict = store.backupTo(a[0]);
    // The error_code overload keeps a failed size lookup from throwing once backupTo has returned.
    std::error_code ec;
    auto bytes = std::filesystem::file_size(a[0], ec);
    out << "backup written to " << printable(a[0]) << " (" << bytes << " bytes, integrity "
        << verdict << ")\n";
    return 0;
}

// No result of restoreFrom is looked at here, so the success line and exit code 0 rely on a
// failure leaving this function as an exception.
int restore(Store& store, const Args& a, std::ostream& out, std::ostream&) {
    store.restoreFrom(a[0]);
    out << "restored from " << printable(a[0]) << "; start the service again\n";
    return 0;
}

// Both rows take exactly one word, which is why the functions read a[0] without checking the size.
const AdminCommand kCommands[] = {
    {"backup", "PATH",
     "a consistent copy of a SQLite store, also while the service writes (PostgreSQL: pg_dump)", 1,
     1, backup},
    {"restore", "PATH", "replaces the store with a backup (stop the service first)", 1, 1, restore},
};
}  // namespace

std::span<const AdminCommand> admin::copyCommands() {
    return kCommands;
}

}  // namespace quillo::server
