/*
 * Builds the parts of the server and passes calls on to them. The service uses the store, and the
 * network layer uses the router, so each is created after what it needs and destroyed before it.
 */
#include "server/Server.h"

#include "server/HttpServer.h"
#include "server/Router.h"
#include "server/Service.h"

namespace quillo::server {

Server::Server(ServerConfig config, std::unique_ptr<Store> store)
    : store_(std::move(store)),
      service_(std::make_unique<Service>(std::move(config), *store_)),
      router_(std::make_unique<http::Router>()) {
    service_->install(*router_);
    http_ = std::make_unique<http::HttpServer>(service_->config(), *router_);
}

Server::~Server() {
    http_.reset();
    router_.reset();
    service_.reset();
    store_.reset();
}

const ServerConfig& Server::config() const {
    return service_->config();
}

int Server::bind(const std::string& host, int port) {
    int bound = http_->bind(host, port);
    // An IPv6 address needs brackets in a URL: "::1" becomes "[::1]".
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    // Uses the port actually bound, since the requested one may be 0.
    baseUrl_ = (http_->tls() ? "https://" : "http://") + h + ":" + std::to_string(bound);
    service_->setBaseUrl(baseUrl_);
    return bound;
}

bool Server::run() {
    return http_->run();
}

bool Server::running() const {
    return http_->running();
}

void Server::stop() {
    http_->stop();
}

}  // namespace quillo::server
