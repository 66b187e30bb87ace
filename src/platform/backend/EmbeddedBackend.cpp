/*
 * Starts the backend inside the process and registers its address as the default for the online
 * settings. Settings flow into the server's configuration first, and the running server's
 * baseUrl() then flows back into the settings.
 */
#include "platform/backend/EmbeddedBackend.h"

#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "server/EmbeddedServer.h"

namespace quillo::backend {

server::ServerConfig serverConfigFromSettings() {
    server::ServerConfig config;
    std::string error = config.apply(qe::Settings::all());
    // A configuration error is only logged; the server still starts with config as apply() left
    // it.
    if (!error.empty()) qe::Log::warning(error);
    return config;
}

std::map<std::string, std::string> onlineSettingsFor(const std::string& baseUrl) {
    return {
        {"BackendUrl", baseUrl},
        {"ProbeUrl", baseUrl + "/v1/ping"},
        {"GeoLookupUrl", baseUrl + "/v1/geo"},
        {"BASE_URL", baseUrl + "/v1/forms/ticket"},
        {"BASE_URL_Email", baseUrl + "/v1/forms/email"},
    };
}

void applyOnlineDefaults(const std::string& baseUrl) {
    for (auto& [k, v] : onlineSettingsFor(baseUrl)) qe::Settings::setDefault(k, v);
}

std::unique_ptr<server::EmbeddedServer> startEmbeddedBackend(const std::string& dataDir) {
    auto server = std::make_unique<server::EmbeddedServer>(dataDir, serverConfigFromSettings());
    // Has to follow construction, because the address is asked from the server object.
    applyOnlineDefaults(server->baseUrl());
    qe::Log::info("Embedded backend at " + server->baseUrl());
    return server;
}

}  // namespace quillo::backend
