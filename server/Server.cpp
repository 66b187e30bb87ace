#include "server/Server.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

#include "server/Service.h"

namespace quillo::server {

Server::Server(ServerConfig config, std::unique_ptr<Store> store)
    : store_(std::move(store)),
      service_(std::make_unique<Service>(std::move(config), *store_)),
      http_(std::make_unique<httplib::Server>()) {
    int threads = service_->config().threads;
    // A keep-alive connection holds a worker for its lifetime, so the pool bounds the clients
    // served at once.
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    http_->set_keep_alive_max_count(100000);
    http_->set_keep_alive_timeout(std::max(1, service_->config().keepAliveSeconds));
    http_->set_read_timeout(10);
    http_->set_write_timeout(10);
    http_->set_tcp_nodelay(true);
    service_->install(*http_);
}

Server::~Server() {
    stop();
    http_.reset();
    service_.reset();
    store_.reset();
}

int Server::bind(const std::string& host, int port) {
    int bound =
        port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    baseUrl_ = "http://" + h + ":" + std::to_string(bound);
    service_->setBaseUrl(baseUrl_);
    return bound;
}

bool Server::run() {
    return http_->listen_after_bind();
}

bool Server::running() const {
    return http_ && http_->is_running();
}

void Server::stop() {
    if (http_) http_->stop();
}

}  // namespace quillo::server
