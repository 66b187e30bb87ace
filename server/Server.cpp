/*
 * Builds a service from a config and an open store, and owns its parts for as long as it lives.
 * Settings reach the network layer through the routes object, which keeps the config, and requests
 * find their handlers through the router that both sides share. Bind comes before run, and it also
 * gives the routes the base URL they work with.
 */
#include "server/Server.h"

#include "server/api/Routes.h"
#include "server/net/HttpServer.h"
#include "server/net/Router.h"

namespace quillo::server {

http::Options networkOptions(const ServerConfig& c) {
    http::Options o;
    o.workerThreads = c.workerThreads();
    o.runningHandlers = c.runningHandlers();
    o.networkThreads = c.networkThreadCount();
    o.keepAliveSeconds = c.keepAliveSeconds;
    o.headSeconds = c.headSeconds;
    o.bodySeconds = c.bodySeconds;
    o.writeSeconds = c.writeSeconds;
    o.maxHeaderCount = c.maxHeaderCount;
    o.maxHeaderBytes = c.maxHeaderBytes;
    o.maxUriBytes = c.maxUriBytes;
    o.maxBodyBytes = c.maxBodyBytes;
    o.maxConnectionsPerAddress = c.maxConnectionsPerAddress;
    o.maxConnections = c.maxConnections;
    o.unlimitedAddresses = c.unlimitedAddresses.value_or(std::vector<std::string>{});
    o.trustForwardedFor = c.trustForwardedFor;
    o.trustedProxies = c.trustedProxies;
    o.tlsCertificate = c.tlsCertificate;
    o.tlsKey = c.tlsKey;
    o.accessLog = c.accessLog;
    return o;
}

Server::Server(ServerConfig config, std::unique_ptr<Store> store)
    : store_(std::move(store)),
      service_(std::make_unique<api::Routes>(std::move(config), *store_)),
      router_(std::make_unique<http::Router>()) {
    service_->install(*router_);
    // The constructor's config has been moved into the routes object by now, so the settings must
    // be read back from there.
    http_ = std::make_unique<http::HttpServer>(networkOptions(service_->config()), *router_);
    service_->setNetwork(http_.get());
}

Server::~Server() {
    // Parts go before what they were built on: the server before its router, the routes before
    // their store.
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
    // A colon in the host marks an IPv6 literal, which a URL needs in brackets, so ::1 becomes
    // [::1].
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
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
