// The operator's remote configuration.
#include <ctime>
#include <sstream>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/core/RemoteConfig.h"
#include "server/store/Store.h"

namespace quillo::server {

namespace {
using admin::isoTime;
using admin::printable;
using Args = std::vector<std::string>;

// Prints the store's version first, then one tab-separated row per entry. Key and value go through
// printable(), so a tab or line break inside them cannot add a column or a row. An updatedAt of 0
// is shown as "-" instead of a date in 1970.
int configList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    ConfigSnapshot s = store.config();
    out << "version " << s.version << "\n";
    for (auto& e : s.entries)
        out << printable(e.key) << "\t" << e.type << "\t" << printable(e.value) << "\tv"
            << e.version << "\t" << (e.updatedAt ? isoTime(e.updatedAt) : "-") << "\n";
    return 0;
}

// Leaves the checking to remoteconfig::set, which returns the reason for a refusal, or an empty
// text on success. The version is read back from the store afterwards, so the line reflects this
// change.
int configSet(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    std::string why = remoteconfig::set(store, a[0], a[1], a[2], int64_t(std::time(nullptr)));
    if (!why.empty()) {
        err << why << "\n";
        return 2;
    }
    out << "set " << a[0] << " (version " << store.config().version << ")\n";
    return 0;
}

int configDelete(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    if (!store.deleteConfig(a[0])) {
        err << "no value named " << printable(a[0]) << "\n";
        return 1;
    }
    out << "deleted " << a[0] << "\n";
    return 0;
}

int configSeed(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    std::string file = a.empty() ? remoteconfig::kGameSeedFile : a[0];
    std::ostringstream said;
    // The messages are collected in said because only the result tells where they belong: a
    // negative one sends them to err with exit code 1, while zero or more puts them in front of
    // the total on out.
    int set = remoteconfig::seedMissing(store, file, int64_t(std::time(nullptr)), said);
    if (set < 0) {
        err << said.str();
        return 1;
    }
    // Passing true keeps the line breaks between the messages; other control characters are still
    // escaped.
    out << printable(said.str(), true) << set << " set (version " << store.config().version
        << ")\n";
    return 0;
}

const AdminCommand kCommands[] = {
    {"config list", "", "the remote-configuration values and their version", 0, 0, configList},
    {"config set", "KEY number|text|boolean VALUE",
     "sets a value (raises the version); KEY@LANG sets a text's variant in that language "
     "(HomeNews@tr)",
     3, 3, configSet},
    {"config delete", "KEY", "removes a value", 1, 1, configDelete},
    {"config seed", "[FILE]",
     "sets the values of a seed file that are not set yet (default: the game's own)", 0, 1,
     configSeed},
};
}  // namespace

std::span<const AdminCommand> admin::configCommands() {
    return kCommands;
}

}  // namespace quillo::server
