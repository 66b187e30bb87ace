#pragma once
// Cross-promotion: what a campaign may hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store/Store.h"

namespace quillo::server::promo {

constexpr size_t kMaxImageBytes = 2 << 20;
// "image/png" or "image/jpeg" by the picture's first bytes; empty when it is neither.
std::string imageType(std::string_view bytes);
// The game opens a campaign's link in the browser: only http and https addresses.
bool validLink(std::string_view link);
// Empty when a campaign may have this name and link, else why not.
std::string labelProblem(const std::string& name, const std::string& link);
// The campaign of that name, link and picture; nullopt with why when one of them may not be
// shown.
std::optional<PromoCampaign> campaign(const std::string& name, const std::string& link,
                                      std::string image, int64_t now, std::string& why);

}  // namespace quillo::server::promo
