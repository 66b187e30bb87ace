#pragma once
// One command of `quillomar-backend admin`: a row of its table.
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace quillo::server {

class Store;

struct AdminCommand {
    const char* name;  // one or two words: "config set"
    const char* args;  // the words that follow, for the usage: "KEY number|text|boolean VALUE"
    const char* help;  // one line
    size_t minArgs, maxArgs;
    // args are the words after the name. Returns the process exit code.
    int (*run)(Store& store, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err);
    // Instead of run, for a command that also reads the data folder (--data-dir; by default the
    // SQLite store's folder).
    int (*runInDataDir)(Store& store, const std::string& dataDir,
                        const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) = nullptr;
};

namespace admin {
// The rows by area, in the order the usage lists them.
std::span<const AdminCommand> configCommands();
std::span<const AdminCommand> formsCommands();
std::span<const AdminCommand> accountsCommands();
std::span<const AdminCommand> gamesCommands();
std::span<const AdminCommand> adsCommands();
std::span<const AdminCommand> messagingCommands();
std::span<const AdminCommand> promoCommands();
std::span<const AdminCommand> copyCommands();
}  // namespace admin

}  // namespace quillo::server
