#pragma once
// One running service: the network layer, its router, the store and the handlers. Used by the
// executable and by EmbeddedServer.
#include <memory>
#include <string>

#include "server/core/Config.h"
#include "server/net/Options.h"
#include "server/store/Store.h"

namespace quillo::server {

namespace api {
class Routes;
}
namespace http {
class Router;
class HttpServer;
}  // namespace http

// What the network layer takes of the settings, with the threads sized from the CPUs.
http::Options networkOptions(const ServerConfig& config);

class Server {
  public:
    Server(ServerConfig config, std::unique_ptr<Store> store);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port (port 0: any free port) and returns the port; throws on failure with a
    // message naming the problem.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when the server failed.
    bool run();
    // Stops accepting and closes idle connections at once; requests in progress are answered.
    // Safe from any thread, also before run().
    void stop();
    bool running() const;
    std::string baseUrl() const { return baseUrl_; }
    Store& store() { return *store_; }
    http::HttpServer& http() { return *http_; }
    // The service's routes, for serving them over another transport (the benchmarks do).
    const http::Router& router() const { return *router_; }
    const ServerConfig& config() const;

  private:
    std::unique_ptr<Store> store_;
    std::unique_ptr<api::Routes> service_;
    std::unique_ptr<http::Router> router_;
    std::unique_ptr<http::HttpServer> http_;
    std::string baseUrl_;
};

}  // namespace quillo::server
