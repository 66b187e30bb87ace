#pragma once
// The previous HTTP layer, for comparison only: the same router served by cpp-httplib with the
// settings the service used to have (a fixed pool of 128 threads, one per connection).
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "server/net/HttpMessage.h"
#include "server/net/Router.h"

namespace quillo::bench {

inline void widenBacklog(int port) {
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t len = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening)
            continue;
        sockaddr_in addr{};
        socklen_t alen = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) == 0 &&
            addr.sin_family == AF_INET && ntohs(addr.sin_port) == port)
            ::listen(fd, SOMAXCONN);
    }
}

// Serves the router on 127.0.0.1:port (0: any) until the process ends; returns the port.
inline int serveWithHttplib(httplib::Server& http, const server::http::Router& router,
                            size_t maxBody) {
    http.new_task_queue = [] { return new httplib::ThreadPool(128); };
    http.set_keep_alive_max_count(100000);
    http.set_keep_alive_timeout(5);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    http.set_tcp_nodelay(true);
    http.set_payload_max_length(maxBody);
    auto handler = [&router](const httplib::Request& in, httplib::Response& out) {
        server::http::Request req;
        req.method = in.method;
        req.target = in.target;
        size_t q = in.target.find('?');
        req.path = in.path;
        if (q != std::string::npos) req.query = in.target.substr(q + 1);
        for (auto& [k, v] : in.headers) req.headers.emplace_back(k, v);
        req.body = in.body;
        req.remoteAddr = in.remote_addr;
        server::http::Response res;
        router.handle(req, res);
        out.status = res.status;
        std::string type = res.header("Content-Type");
        for (auto& [k, v] : res.headers)
            if (!server::http::equalNoCase(k, "Content-Type")) out.set_header(k.c_str(), v);
        if (!res.payload().empty() || !type.empty())
            out.set_content(std::string(res.payload()), type.c_str());
    };
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    int port = http.bind_to_any_port("127.0.0.1");
    widenBacklog(port);
    return port;
}

}  // namespace quillo::bench
