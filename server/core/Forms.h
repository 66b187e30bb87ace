#pragma once
// Form reports: one row a post, limited in size, in posts per address and in all rows together.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/core/Config.h"
#include "server/store/Store.h"

namespace quillo::server::forms {

bool validName(const ServerConfig& config, const std::string& form);

struct Posted {
    enum Outcome { stored, throttled, tooLarge, full } outcome = stored;
    int64_t retryAt = 0;  // throttled
    std::string why;      // tooLarge, full
};
Posted post(Store& store, const ServerConfig& config, const std::string& form,
            std::vector<std::pair<std::string, std::string>> fields, const std::string& address);

}  // namespace quillo::server::forms
