#pragma once
// Cross-promotion: what a campaign may hold, and the admin command's "promo …" rows.
#include <span>
#include <string>
#include <string_view>

#include "server/Admin.h"

namespace quillo::server::promo {

constexpr size_t kMaxImageBytes = 2 << 20;
// "image/png" or "image/jpeg" by the picture's first bytes; empty when it is neither.
std::string imageType(std::string_view bytes);
// The game opens a campaign's link in the browser: only http and https addresses.
bool validLink(std::string_view link);

std::span<const AdminCommand> adminCommands();

}  // namespace quillo::server::promo
