#include "server/Server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

#include "server/Service.h"

namespace quillo::server {

namespace {
// Finds our listening socket by its port (the library does not hand it out).
void widenBacklog(int port) {
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t len = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening)
            continue;
        sockaddr_storage addr{};
        socklen_t alen = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) != 0) continue;
        int p = addr.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                : addr.ss_family == AF_INET6
                    ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                    : -1;
        if (p == port) ::listen(fd, SOMAXCONN);
    }
}
}  // namespace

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
    // The library listens with a backlog of 5, which drops connections when many clients open
    // at once; listening again only widens the queue.
    widenBacklog(bound);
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
