#include "server/EmbeddedServer.h"

#include <sys/stat.h>

#include <algorithm>

#include "server/Server.h"
#include "server/store/Open.h"

namespace quillo::server {

EmbeddedServer::EmbeddedServer(const std::string& dataDir, ServerConfig config) {
    ::mkdir(dataDir.c_str(), 0700);
    config.dataDir = dataDir;
    // A player without internet signs in with Google through the development provider.
    if (!config.devIdentityProvider) config.devIdentityProvider = true;
    // The game is its only client, on loopback: its connections are not limited per address.
    if (!config.unlimitedAddresses) config.unlimitedAddresses = {{"127.0.0.1", "::1"}};
        // One player's game, not a crowd: a thread or two is plenty.
    if (config.networkThreads == 0) config.networkThreads = 1;
    if (config.threads == 0) config.threads = std::min(4, config.workerThreads());
    std::string url =
        config.storeUrl.empty() ? "sqlite:" + dataDir + "/backend.sqlite" : config.storeUrl;
    auto store = openStore(url, config.fullSync, config.storeConnections(url));
    server_ = std::make_unique<Server>(std::move(config), std::move(store));
    port_ = server_->bind("127.0.0.1", 0);
    // The socket listens from bind() on, so requests made now wait in its queue.
    thread_ = std::thread([this] { server_->run(); });
}

EmbeddedServer::~EmbeddedServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string EmbeddedServer::baseUrl() const {
    return server_->baseUrl();
}

}  // namespace quillo::server
