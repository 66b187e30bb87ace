#pragma once
// Glue for the app shell: runs the backend inside the game and points every online setting at
// it, unless a backend address was configured.
#include <map>
#include <memory>
#include <string>

#include "server/Config.h"

namespace quillo::server {
class EmbeddedServer;
}

namespace quillo::backend {

// The service settings taken from the game's settings ("Backend.*" keys).
server::ServerConfig serverConfigFromSettings();

// The online settings and their values for a backend at baseUrl.
std::map<std::string, std::string> onlineSettingsFor(const std::string& baseUrl);

// Registers onlineSettingsFor(baseUrl) as defaults (configured values win).
void applyOnlineDefaults(const std::string& baseUrl);

// Starts the service in dataDir and applies its defaults. Throws std::runtime_error.
std::unique_ptr<server::EmbeddedServer> startEmbeddedBackend(const std::string& dataDir);

}  // namespace quillo::backend
