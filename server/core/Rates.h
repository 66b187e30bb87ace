#pragma once
// Rates per caller address on the routes that write without an account, counted in the store so
// that every instance on it counts together.
#include <cstdint>
#include <optional>
#include <string>

#include "server/core/Config.h"
#include "server/core/Result.h"
#include "server/store/Store.h"

namespace quillo::server::rates {

// One more write of `kind` from the address within the window, or the refusal (THROTTLED, with
// when to try again) once `max` have come. max 0, or an address of unlimitedAddresses (the
// embedded backend's own player): no limit.
std::optional<Refusal> admit(LimitStore& store, const ServerConfig& config, const std::string& kind,
                             const std::string& address, int max, int64_t windowSeconds,
                             const std::string& what);

}  // namespace quillo::server::rates
