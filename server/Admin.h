#pragma once
// `quillomar-backend admin --store URL …`: remote-config values, form rows, the mail outbox,
// users and the games service, for the operator. Each command is one row of a table
// (server/admin/).
#include <ostream>
#include <string>
#include <vector>

namespace quillo::server {

// args are the words after "admin". Returns the process exit code: 0 done, 1 failed, 2 a
// command line it does not take (the commands are listed then).
int runAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quillo::server
