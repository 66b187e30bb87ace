#pragma once
// The network side of the service: HTTP/1.1 (optionally over TLS) on Boost.Beast. Connections
// are coroutines on a few network threads, so an idle or streaming connection costs memory, not
// a thread; route handlers run on a separate worker pool, so a slow store call never holds up
// the network. Every request part has a deadline and a size limit, and a refusal is answered at
// once with its status and a JSON error.
#include <memory>
#include <string>

#include "server/net/Options.h"

namespace quillo::server::http {

class Router;

class HttpServer {
  public:
    // The router must outlive the server.
    HttpServer(const Options& options, const Router& router);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on host:port (port 0: any free port) and returns the port. Throws
    // std::runtime_error naming the problem (unknown host, port taken, unreadable TLS files).
    int bind(const std::string& host, int port);
    bool tls() const;
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Stops accepting and closes idle connections at once; requests in progress are answered
    // (for a few seconds at most). Safe from any thread, before or during run().
    void stop();
    bool running() const;
    // Open connections (for tests and benchmarks).
    size_t connections() const;
    // Requests by route and status, their latencies, connections and the worker queue, in the
    // Prometheus text format.
    std::string metrics() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillo::server::http
