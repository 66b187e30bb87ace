#pragma once
// The backend running inside the game's process: 127.0.0.1 on a free port, store and outbox in
// the data directory, served from a background thread until destruction.
#include <memory>
#include <string>
#include <thread>

#include "server/core/Config.h"

namespace quillo::server {

class Server;

class EmbeddedServer {
  public:
    // Throws std::runtime_error when the store cannot be opened or no port is free.
    EmbeddedServer(const std::string& dataDir, ServerConfig config = {});
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const;
    Server& server() { return *server_; }

  private:
    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace quillo::server
