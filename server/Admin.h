#pragma once
// `quillomar-backend admin --store URL …`: remote-config values, form rows, the mail outbox and
// users, for the operator.
#include <ostream>
#include <string>
#include <vector>

namespace quillo::server {

// args are the words after "admin". Returns the process exit code.
int runAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quillo::server
