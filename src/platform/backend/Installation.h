#pragma once
// This installation's id: random, made on first use and kept in the data directory (setting
// DataDir), so the backend can tell one device's requests from another's (remote-configuration
// fetches are limited per device). Not a secret; it names no person.
#include <string>

namespace quillo::backend {

std::string installationId();

}  // namespace quillo::backend
