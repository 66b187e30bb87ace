#pragma once
// One running service: the HTTP server, its store and handlers. Used by the executable and by
// EmbeddedServer.
#include <memory>
#include <string>

#include "server/Config.h"
#include "server/Store.h"

namespace httplib {
class Server;
}

namespace quillo::server {

class Service;

class Server {
  public:
    Server(ServerConfig config, std::unique_ptr<Store> store);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port (port 0: any free port) and returns the port; throws on failure.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when the server failed.
    bool run();
    // Stops accepting, lets running requests finish; safe from any thread.
    void stop();
    bool running() const;
    std::string baseUrl() const { return baseUrl_; }
    Store& store() { return *store_; }

  private:
    std::unique_ptr<Store> store_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<httplib::Server> http_;
    std::string baseUrl_;
};

}  // namespace quillo::server
