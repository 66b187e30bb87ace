#pragma once
// `quillomar-backend admin --store URL …`: remote-config values, form rows, the mail outbox,
// users and the games service, for the operator. Each command is one row of a table.
#include <ostream>
#include <string>
#include <string_view>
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
};

// args are the words after "admin". Returns the process exit code: 0 done, 1 failed, 2 a
// command line it does not take (the commands are listed then).
int runAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

namespace admin {
// Text from players for a terminal: control characters, backslashes and bytes that are not
// UTF-8 written as escapes (\t, \n, \xNN…), so a value cannot move the cursor or fake a row.
// keepNewlines leaves line breaks for multi-line texts of our own (a mail body).
std::string printable(std::string_view text, bool keepNewlines = false);
// One CSV cell: quoted when needed, and a leading = + - @ tab or CR defused with a quote mark so
// a spreadsheet never runs it as a formula.
std::string csvCell(std::string_view value);
std::string isoTime(int64_t t);
// True when value reads as a remote-configuration value of that type; why says what is wrong.
bool validConfigValue(const std::string& type, const std::string& value, std::string& why);
}  // namespace admin

}  // namespace quillo::server
