/*
 * Accepts connections on a loopback port and answers one request on each, giving the handler's
 * page for a GET to the agreed path and a 404 otherwise. Construction binds the port, queues the
 * first accept and starts a thread. From there each step starts the next: accept, serve, respond.
 * Sockets, buffers and the handler call all stay on that one thread, so the handler must guard
 * what it shares with others. Destruction stops the loop and joins the thread.
 */
#include <utility>  // before Asio: Boost 1.74's coroutine support needs std::exchange declared
//
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <stdexcept>
#include <thread>

#include "platform/googlesignin/LoopbackListener.h"

namespace quillo::googlesignin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

struct LoopbackListener::Impl {
    std::string path;
    std::function<Page(const Query&)> handler;
    asio::io_context io;
    // Declared after io, which it is built on, so it is also destroyed before it.
    tcp::acceptor acceptor{io};
    int port = 0;
    std::thread thread;

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;  // closed
            serve(std::make_shared<tcp::socket>(std::move(socket)));
            accept();
        });
    }

    void serve(std::shared_ptr<tcp::socket> socket) {
        auto buffer = std::make_shared<beast::flat_buffer>(8192);
        auto parser = std::make_shared<bhttp::request_parser<bhttp::empty_body>>();
        // A request header over 8192 bytes ends the read with an error, and the connection is
        // dropped without a reply.
        parser->header_limit(8192);
        // A browser that connects and says nothing must not hold the listener.
        auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::seconds(10));
        // The captured shared pointers keep the socket, buffer, parser and timer alive until the
        // last pending operation is done. Cancelling the timer ends its wait with an error, so the
        // socket stays open for the reply.
        timer->async_wait([socket](beast::error_code e) {
            if (!e) socket->close();
        });
        bhttp::async_read(*socket, *buffer, *parser,
                          [this, socket, buffer, parser, timer](beast::error_code ec, size_t) {
                              timer->cancel();
                              if (ec) return;
                              respond(socket, parser->get());
                          });
    }

    void respond(std::shared_ptr<tcp::socket> socket,
                 const bhttp::request<bhttp::empty_body>& req) {
        std::string target(req.target());
        size_t q = target.find('?');
        std::string p = target.substr(0, q);
        Page page{404, "<!doctype html><title>Not found</title>"};
        // The path must match exactly, without the query: for "/cb?a=1", p is "/cb" and the
        // handler gets a = 1.
        if (req.method() == bhttp::verb::get && p == path)
            page = handler(parseQuery(q == std::string::npos ? "" : target.substr(q + 1)));
        auto res = std::make_shared<bhttp::response<bhttp::string_body>>(bhttp::status(page.status),
                                                                         req.version());
        res->set(bhttp::field::content_type, "text/html; charset=utf-8");
        res->set(bhttp::field::cache_control, "no-store");
        // The page's address holds the redirect's query, which this keeps out of the Referer
        // header of requests the page makes.
        res->set("Referrer-Policy", "no-referrer");
        res->keep_alive(false);
        res->body() = std::move(page.html);
        // Sets Content-Length from the body, so it must come after the body is filled in.
        res->prepare_payload();
        bhttp::async_write(*socket, *res, [socket, res](beast::error_code, size_t) {
            beast::error_code ignored;
            socket->shutdown(tcp::socket::shutdown_both, ignored);
        });
    }
};

LoopbackListener::LoopbackListener(std::string path, std::function<Page(const Query&)> handler)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->handler = std::move(handler);
    beast::error_code ec;
    // Port 0 lets the system pick a free one, which local_endpoint() reports once bound.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(ep.protocol(), ec);
    if (!ec) impl_->acceptor.bind(ep, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("no loopback port for the sign-in redirect: " + ec.message());
    impl_->port = impl_->acceptor.local_endpoint().port();
    // Queued before the thread starts, since run() returns at once when it has no work.
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

// Must not run on the listener's thread, which cannot join itself. The close is posted so that the
// acceptor is touched on its own thread.
LoopbackListener::~LoopbackListener() {
    asio::post(impl_->io, [this] {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->io.stop();
    });
    if (impl_->thread.joinable()) impl_->thread.join();
}

int LoopbackListener::port() const {
    return impl_->port;
}

std::string LoopbackListener::redirectUri() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + impl_->path;
}

}  // namespace quillo::googlesignin
