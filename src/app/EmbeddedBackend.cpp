#include "app/EmbeddedBackend.h"

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "platform/backend/OnlineSettings.h"
#include "server/EmbeddedServer.h"
#include "server/core/Config.h"

namespace quillo::app {
namespace {

// The service settings taken from the game's settings ("Backend.*" keys).
server::ServerConfig serverConfigFromSettings() {
    server::ServerConfig config;
    // The game's own operator values for a new store (Backend.ConfigSeed replaces the file).
    config.configSeedFile = QUILLO_ASSETS_DIR "/backend/remote-config.json";
    std::vector<std::string> unknown;
    std::string error = config.apply(qe::Settings::all(), &unknown);
    if (!error.empty()) qe::Log::warning(error);
    for (auto& key : unknown) qe::Log::warning("unknown setting " + key + " is ignored");
    return config;
}

}  // namespace

EmbeddedBackend::EmbeddedBackend(const std::string& dataDir)
    : server_(std::make_unique<server::EmbeddedServer>(dataDir, serverConfigFromSettings())) {
    backend::applyOnlineDefaults(server_->baseUrl());
    qe::Log::info("Embedded backend at " + server_->baseUrl());
}

EmbeddedBackend::~EmbeddedBackend() = default;

std::string EmbeddedBackend::baseUrl() const {
    return server_->baseUrl();
}

namespace {
// The service's own settings; it names the ones it does not know (see above).
[[maybe_unused]] const bool kKeys = qe::Settings::declarePrefix("Backend.");
}  // namespace

}  // namespace quillo::app
