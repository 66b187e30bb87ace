/*
 * Turns the words after "admin" into one table row's function call and an exit code. The words are
 * split into options and command words, the row is found by its one- or two-word name, its
 * argument count is checked, and only then is the store opened. Output goes into buffers first and
 * is escaped on its way to the caller's streams.
 */
#include "server/Admin.h"

#include <filesystem>
#include <iostream>
#include <sstream>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/store/Open.h"

namespace quillo::server {

namespace {
using admin::printable;
using Args = std::vector<std::string>;

// The pointers refer to the tables' own rows and are used after this returns, so those rows must
// stay in place. The order here is both the listing order and the matching order.
std::vector<const AdminCommand*> allCommands() {
    std::vector<const AdminCommand*> all;
    for (auto area : {admin::configCommands(), admin::formsCommands(), admin::accountsCommands(),
                      admin::gamesCommands(), admin::adsCommands(), admin::messagingCommands(),
                      admin::promoCommands(), admin::copyCommands()})
        for (auto& c : area) all.push_back(&c);
    return all;
}

std::string words(const AdminCommand& c) {
    return std::string(c.name) + (*c.args ? " " : "") + c.args;
}

void usage(std::ostream& o) {
    o << "usage: quillomar-backend admin --store URL [--data-dir DIR] COMMAND\n"
         "(--data-dir: the service's data folder, by default the SQLite store's folder)\n"
         "commands:\n";
    auto all = allCommands();
    // Two passes: the widest row sets the column, so the padding below is at least 2 and cannot
    // wrap around. With a width of 10, a 5-character row gets 7 spaces.
    size_t width = 0;
    for (auto* c : all) width = std::max(width, words(*c).size());
    for (auto* c : all) {
        std::string w = words(*c);
        o << "  " << w << std::string(width + 2 - w.size(), ' ') << c->help << "\n";
    }
}

// A name may hold one space at most: the lookup joins no more than two words, so a three-word name
// would never match.
size_t nameWords(const AdminCommand& c) {
    return std::string_view(c.name).find(' ') == std::string_view::npos ? 1 : 2;
}

int run(const std::vector<std::string>& argsIn, std::ostream& out, std::ostream& err) {
    Args args;
    std::string storeUrl, dataDir;
    for (size_t i = 0; i < argsIn.size(); ++i) {
        // Help wins at any position, even among a command's arguments, except as an option's
        // value: "--store help" takes it as the URL.
        if (argsIn[i] == "--help" || argsIn[i] == "-h" || argsIn[i] == "help") {
            usage(out);
            return 0;
        }
        if (argsIn[i] == "--store" && i + 1 < argsIn.size())
            storeUrl = argsIn[++i];
        else if (argsIn[i] == "--data-dir" && i + 1 < argsIn.size())
            dataDir = argsIn[++i];
        else
            args.push_back(argsIn[i]);
    }
    const AdminCommand* command = nullptr;
    for (auto* c : allCommands()) {
        size_t n = nameWords(*c);
        // Keeps args[1] from being read when only one word was given.
        if (args.size() < n) continue;
        std::string name = args[0] + (n == 2 ? " " + args[1] : "");
        if (name == c->name) {
            command = c;
            break;
        }
    }
    if (!command) {
        if (!args.empty()) {
            std::string given = args[0] + (args.size() > 1 ? " " + args[1] : "");
            err << "unknown command '" << printable(given) << "'\n";
        }
        usage(err);
        return 2;
    }
    Args rest(args.begin() + long(nameWords(*command)), args.end());
    if (rest.size() < command->minArgs || rest.size() > command->maxArgs) {
        err << "usage: quillomar-backend admin --store URL " << words(*command) << "\n";
        return 2;
    }
    // Checked after the command, so a mistyped one gets the command list even without a store.
    if (storeUrl.empty()) {
        err << "admin needs --store URL (sqlite:PATH or postgresql://…)\n";
        return 2;
    }
    try {
        auto store = openStore(storeUrl, true, 1);
        if (command->run) return command->run(*store, rest, out, err);
        // "sqlite:/srv/q/b.sqlite" gives "/srv/q". A bare file name or another kind of store
        // leaves this empty, and "." is used.
        if (dataDir.empty() && storeUrl.rfind("sqlite:", 0) == 0)
            dataDir = std::filesystem::path(storeUrl.substr(7)).parent_path().string();
        return command->runInDataDir(*store, dataDir.empty() ? "." : dataDir, rest, out, err);
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}
}  // namespace

int runAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Every command's words reach the terminal through one escaping, whatever path wrote them.
    std::ostringstream o, e;
    // Nothing is shown until the command ends, and then all normal output comes before the errors,
    // however the two were interleaved.
    int rc = run(args, o, e);
    out << admin::terminalSafe(o.str());
    err << admin::terminalSafe(e.str());
    return rc;
}

}  // namespace quillo::server
