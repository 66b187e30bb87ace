#pragma once
// The online settings (backend, probe, geolocation and form addresses) of a backend at one base
// address: what the game uses unless a setting names another address.
#include <map>
#include <string>

namespace quillo::backend {

std::map<std::string, std::string> onlineSettingsFor(const std::string& baseUrl);

// Registers onlineSettingsFor(baseUrl) as defaults (configured values win).
void applyOnlineDefaults(const std::string& baseUrl);

}  // namespace quillo::backend
