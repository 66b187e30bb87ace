#include "server/EmbeddedServer.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "server/Server.h"

namespace quillo::server {

EmbeddedServer::EmbeddedServer(const std::string& dataDir, ServerConfig config) {
    ::mkdir(dataDir.c_str(), 0700);
    config.dataDir = dataDir;
    if (config.threads > 32) config.threads = 32;  // one player's devices, not a crowd
    auto store =
        openStore("sqlite:" + dataDir + "/backend.sqlite", config.fullSync, config.readerCount());
    config.keepAliveSeconds = std::min(config.keepAliveSeconds, 1);  // the game's exit waits for it
    server_ = std::make_unique<Server>(std::move(config), std::move(store));
    port_ = server_->bind("127.0.0.1", 0);
    thread_ = std::thread([this] {
        server_->run();
        finished_ = true;
    });
    // stop() only reaches a server that is listening, so wait for that.
    while (!server_->running() && !finished_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

EmbeddedServer::~EmbeddedServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string EmbeddedServer::baseUrl() const {
    return server_->baseUrl();
}

}  // namespace quillo::server
