/*
 * Limits how often an address may do one kind of write, turning the store's answer into a refusal
 * that carries the retry time.
 */
#include "server/core/Rates.h"

#include <algorithm>

namespace quillo::server::rates {

std::optional<Refusal> admit(LimitStore& store, const ServerConfig& config, const std::string& kind,
                             const std::string& address, int max, int64_t windowSeconds,
                             const std::string& what) {
    if (max <= 0) return std::nullopt;
    const auto& unlimited = config.unlimitedAddresses;
    if (unlimited && std::find(unlimited->begin(), unlimited->end(), address) != unlimited->end())
        return std::nullopt;
    // The key joins kind and address, so using up one kind leaves the address's counts for other
    // kinds alone.
    Admission a = store.admitAttempt({{kind + ":" + address, windowSeconds, max}}, config.now());
    if (a.admitted) return std::nullopt;
    Refusal r = refuse(Refusal::Kind::tooMany, "THROTTLED", what);
    r.retryAt = a.retryAt;
    return r;
}

}  // namespace quillo::server::rates
