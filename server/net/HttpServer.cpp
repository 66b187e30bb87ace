#include <utility>  // before Asio: Boost 1.74's coroutine support needs std::exchange declared
//
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "server/net/Http.h"
#include "server/net/HttpServer.h"
#include "server/net/Metrics.h"
#include "server/net/Router.h"
#include "server/net/WorkerPool.h"
#include "server/util/Cpus.h"

// GCC 12 may destroy a temporary twice when it sits in the same full expression as a co_await:
// in this file only named values go into a co_await expression.

namespace quillo::server::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using beast::error_code;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

namespace {

constexpr auto kAwait = net::use_awaitable;
constexpr int kStopGraceSeconds = 5;
constexpr auto kSweepEvery = std::chrono::milliseconds(250);
constexpr size_t kStreamHighMark = 256 * 1024;
constexpr size_t kStreamLowMark = 64 * 1024;
// A writer that ignores back-pressure this far is cut off rather than allowed to grow memory.
constexpr size_t kStreamHardLimit = 4 * 1024 * 1024;
// What a reply costs the network threads, in the workers' turns: about what a loopback send of a
// large reply takes per byte.
constexpr int64_t kReplyBytesPerNanosecond = 4;
// Bodies from this size on that sit in a sealed file go out with sendfile(); smaller ones cost
// less copied along with their head in one call.
constexpr size_t kSendfileFrom = 32 * 1024;

auto withError(error_code& ec) {
    return net::redirect_error(kAwait, ec);
}

std::string jsonError(const std::string& code, const std::string& message) {
    Response r;
    error(r, 400, code, message);
    return r.body;
}

struct Refusal {
    int status = 0;
    const char* code = "";
    std::string message;
};

// One open connection. Its deadline is a time that the context's sweep checks, which is much
// cheaper than a timer per operation; a passed deadline cancels the socket's operations (it
// does not close it, so a 408 can still be written).
struct Conn {
    net::any_io_executor ex;
    Clock::time_point deadline = Clock::time_point::max();
    bool timedOut = false;
    bool idle = false;  // waiting for a request
    bool alive = true;  // the coroutine still runs
    std::function<void()> cancel;
    std::function<void()> close;
    void expireIn(seconds s) {
        deadline = Clock::now() + s;
        timedOut = false;
    }
    void noDeadline() { deadline = Clock::time_point::max(); }
};

// A network thread's own io_context: connections stay on the thread that accepted them, so
// they need no strand and no locks.
struct Context {
    size_t index = 0;         // its shard of the request metrics
    std::vector<Conn*> live;  // this context's connections; touched on its thread only
    net::io_context ioc{1};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
    net::steady_timer sweepTimer{ioc};
    const std::atomic<bool>* stopping = nullptr;
    Context(size_t i, const std::atomic<bool>* s)
        : index(i), guard(ioc.get_executor()), stopping(s) {}
    // Once stopping, the last connection to go lets the thread end at once.
    void leave(Conn* conn) {
        auto it = std::find(live.begin(), live.end(), conn);
        if (it != live.end()) {
            *it = live.back();
            live.pop_back();
        }
        if (*stopping && live.empty()) sweepTimer.cancel();
    }
};

template <class S>
tcp::socket& socketOf(S& stream) {
    return beast::get_lowest_layer(stream);
}

// Sends size bytes of a file from its start, waiting whenever the socket's buffer is full.
net::awaitable<void> sendFile(tcp::socket& socket, Conn& conn, int fd, size_t size,
                              int writeSeconds, error_code& ec) {
    off_t offset = 0;
    while (size_t(offset) < size) {
        ssize_t n = ::sendfile(socket.native_handle(), fd, &offset, size - size_t(offset));
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            conn.expireIn(seconds(writeSeconds));
            co_await socket.async_wait(tcp::socket::wait_write, withError(ec));
            conn.noDeadline();
            if (ec) co_return;
            continue;
        }
        ec = n == 0 ? error_code(net::error::eof)
                    : error_code(errno, boost::system::system_category());
        co_return;
    }
}

}  // namespace

// A streamed reply's queue, shared by the writer (any thread) and the connection (its strand).
// It may outlive the server in the writer's hands, so it owns no I/O object: the connection's
// wake-up timer is reached only while the reply has not ended.
class StreamImpl final : public Stream {
  public:
    StreamImpl(net::any_io_executor ex, WorkerPool& workers, uint64_t flow,
               std::shared_ptr<net::steady_timer> timer)
        : ex_(std::move(ex)), workers_(&workers), flow_(flow), timer_(timer) {}

    bool write(std::string data) override {
        std::lock_guard lock(mu_);
        if (closed_) return false;
        buffered_ += data.size();
        queue_.push_back(std::move(data));
        if (buffered_ > kStreamHardLimit) peerGone_ = closed_ = true;
        wakeLocked();
        return buffered_ < kStreamHighMark && !closed_;
    }
    void close() override {
        std::lock_guard lock(mu_);
        if (closed_) return;
        closed_ = true;
        wakeLocked();
    }
    bool closed() const override {
        std::lock_guard lock(mu_);
        return closed_;
    }
    size_t buffered() const override {
        std::lock_guard lock(mu_);
        return buffered_;
    }
    void onWritable(std::function<void()> f) override {
        std::unique_lock lock(mu_);
        if (ended_) {
            lock.unlock();
            f();
        } else if (closed_ || buffered_ < kStreamLowMark) {
            workers_->post(flow_, std::move(f));
        } else {
            writable_ = std::move(f);
        }
    }
    void onClose(std::function<void()> f) override {
        std::unique_lock lock(mu_);
        if (ended_) {
            lock.unlock();
            f();
            return;
        }
        closeFns_.push_back(std::move(f));
    }

    // Connection side, on the strand.
    struct Batch {
        std::deque<std::string> chunks;
        bool closed = false;
        bool peerGone = false;
    };
    Batch take() {
        std::lock_guard lock(mu_);
        Batch b;
        b.chunks.swap(queue_);
        b.closed = closed_;
        b.peerGone = peerGone_;
        return b;
    }
    bool idle() const {
        std::lock_guard lock(mu_);
        return queue_.empty() && !closed_;
    }
    void sent(size_t bytes) {
        std::lock_guard lock(mu_);
        buffered_ -= std::min(bytes, buffered_);
        if (buffered_ < kStreamLowMark && writable_)
            workers_->post(flow_, std::exchange(writable_, nullptr));
    }
    void peerGone() {
        std::lock_guard lock(mu_);
        peerGone_ = closed_ = true;
        wakeLocked();
    }
    // The reply is over: from here on nothing reaches the connection or the server.
    void end() {
        std::lock_guard lock(mu_);
        closed_ = ended_ = true;
        if (writable_) workers_->post(flow_, std::exchange(writable_, nullptr));
        for (auto& f : closeFns_) workers_->post(flow_, std::move(f));
        closeFns_.clear();
        timer_.reset();
        ex_.reset();  // a strand executor must not outlive its io_context
    }

  private:
    void wakeLocked() {
        if (ended_) return;
        // The timer belongs to the strand; cancel it there.
        net::post(*ex_, [t = timer_.lock()] {
            if (t) t->cancel();
        });
    }

    std::optional<net::any_io_executor> ex_;
    WorkerPool* workers_;
    uint64_t flow_;
    std::weak_ptr<net::steady_timer> timer_;
    mutable std::mutex mu_;
    std::deque<std::string> queue_;
    size_t buffered_ = 0;
    bool closed_ = false;
    bool peerGone_ = false;
    bool ended_ = false;
    std::function<void()> writable_;
    std::vector<std::function<void()>> closeFns_;
};

namespace {
// The access log: one JSON line per request (its id, method, route, status, time and bytes),
// appended with one write each so lines from several threads never mix. Only the route's
// pattern is written, never the target: a query or a path may hold a code.
class AccessLog {
  public:
    AccessLog(const std::string& path, std::vector<std::string> routes)
        : routes_(std::move(routes)), prefix_(std::to_string(std::random_device{}() % 1000000)) {
        if (path.empty()) return;
        if (path == "-") {
            fd_ = 2;
            return;
        }
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::runtime_error("cannot open the access log " + path);
        own_ = true;
    }
    ~AccessLog() {
        if (own_) ::close(fd_);
    }
    bool on() const { return fd_ >= 0; }
    // The caller's id when it is a plain token, else a new one.
    std::string requestId(const Request& req) {
        const std::string& given = req.header("X-Request-Id");
        bool plain = !given.empty() && given.size() <= 64;
        for (char c : given)
            plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                              c == '.');
        if (plain) return given;
        return prefix_ + "-" + std::to_string(++next_);
    }
    void write(const std::string& id, std::string_view method, int route, int status,
               double seconds, size_t bytes) {
        using namespace std::chrono;
        auto now = system_clock::now();
        std::time_t t = system_clock::to_time_t(now);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char when[80];
        std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
        std::string routeName = route >= 0 && size_t(route) < routes_.size()
                                    ? routes_[size_t(route)]
                                : route == RequestMetrics::kRefused ? "refused"
                                                                    : "unmatched";
        // Route names are ours; the id and the method are plain tokens (checked above, and by
        // the parser): nothing here needs escaping but a route's own quote.
        std::string line =
            "{\"time\":\"" + std::string(when) + "\",\"id\":\"" + id + "\",\"method\":\"" +
            std::string(method) + "\",\"route\":\"" + routeName.substr(routeName.find(' ') + 1) +
            "\",\"status\":" + std::to_string(status) + ",\"ms\":" + millis(seconds) +
            ",\"bytes\":" + std::to_string(bytes) + "}\n";
        ssize_t n = ::write(fd_, line.data(), line.size());
        (void)n;
    }

  private:
    static std::string millis(double seconds) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", seconds * 1000);
        return buf;
    }
    int fd_ = -1;
    bool own_ = false;
    std::vector<std::string> routes_;
    std::string prefix_;  // tells this process's ids from another instance's
    std::atomic<uint64_t> next_{0};
};
}  // namespace

struct HttpServer::Impl {
    const Options cfg;
    const Router& router;

    mutable std::mutex mu;
    std::unordered_map<std::string, int> perAddress;
    size_t total = 0;
    std::unordered_set<std::shared_ptr<Conn>> conns;
    std::vector<std::string> trusted;    // canonical trusted proxy addresses
    std::vector<std::string> unlimited;  // canonical addresses exempt from the per-address limit
    std::optional<net::ssl::context> ssl;

    std::atomic<bool> stopping{false};
    std::atomic<bool> accepting{false};
    std::atomic<bool> serving{false};

    std::vector<std::unique_ptr<Context>> contexts;  // [0] also accepts and controls
    size_t nextContext = 0;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> grace;
    // Deferred replies not yet finished: they will post to the contexts, which must outlive them.
    std::mutex deferredMu;
    std::condition_variable deferredCv;
    size_t deferred = 0;
    WorkerPool workers;
    RequestMetrics metrics;
    AccessLog accessLog;

    Impl(const Options& c, const Router& r)
        : cfg(c),
          router(r),
          workers(c.workerThreads, c.runningHandlers),
          metrics(r.names(), size_t(std::max(1, c.networkThreads))),
          accessLog(c.accessLog, r.names()) {
        for (int i = 0; i < std::max(1, c.networkThreads); ++i)
            contexts.push_back(std::make_unique<Context>(size_t(i), &stopping));
        acceptor.emplace(control());
        grace.emplace(control());
        // Proxies are believed only when forwarded addresses are.
        for (auto& p : c.trustForwardedFor ? c.trustedProxies : std::vector<std::string>{}) {
            std::string a = canonicalAddress(p);
            if (!a.empty()) trusted.push_back(a);
        }
        for (auto& p : c.unlimitedAddresses) {
            std::string a = canonicalAddress(p);
            if (!a.empty()) unlimited.push_back(a);
        }
    }
    ~Impl() {
        {
            std::unique_lock lock(deferredMu);
            deferredCv.wait(lock, [this] { return deferred == 0; });
        }
        workers.stop();
        grace.reset();
        acceptor.reset();
    }

    net::io_context& control() { return contexts[0]->ioc; }

    bool isTrusted(const std::string& a) const {
        return std::find(trusted.begin(), trusted.end(), a) != trusted.end();
    }
    bool isUnlimited(const std::string& a) const {
        return std::find(unlimited.begin(), unlimited.end(), a) != unlimited.end();
    }

    // Counts one more connection or request of this address, unless it has its share already
    // (with the lock held).
    bool countLocked(const std::string& address) {
        if (isUnlimited(address)) return true;
        int& n = perAddress[address];
        if (n >= cfg.maxConnectionsPerAddress) {
            if (n == 0) perAddress.erase(address);
            return false;
        }
        ++n;
        return true;
    }
    void uncountLocked(const std::string& address) {
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }

    // Admits a connection from this address, or says why not. A trusted proxy's connections
    // carry many clients, who are counted by request instead (admitRequest).
    bool admit(const std::string& address) {
        std::lock_guard lock(mu);
        if (stopping || total >= size_t(cfg.maxConnections)) return false;
        if (!isTrusted(address) && !countLocked(address)) return false;
        ++total;
        return true;
    }
    bool admitRequest(const std::string& client) {
        std::lock_guard lock(mu);
        return countLocked(client);
    }
    void releaseRequest(const std::string& client) {
        std::lock_guard lock(mu);
        uncountLocked(client);
    }
    void release(const std::string& address, const std::shared_ptr<Conn>& conn) {
        std::lock_guard lock(mu);
        if (!isTrusted(address)) uncountLocked(address);
        --total;
        conns.erase(conn);
        // Not once run() has returned: connections then end with the io_context itself.
        if (stopping && total == 0 && serving) net::post(control(), [this] { grace->cancel(); });
    }

    // A reply the handler deferred: resumes the connection once both the handler has returned
    // and the reply is finished, whichever comes last.
    template <class H>
    struct Resume {
        Resume(H h, net::any_io_executor e, Impl& s)
            : handler(std::move(h)), ex(std::move(e)), server(s) {}
        void arrive();
        std::atomic<int> left{2};
        std::atomic<bool> finished{false};
        H handler;
        net::any_io_executor ex;
        Impl& server;
    };
    template <class F>
    net::awaitable<void> onWorkers(F f, uint64_t flow, Response& res);
    uint64_t flowOf(const Request& req) const;
    net::awaitable<void> acceptLoop();
    net::awaitable<void> sweep(Context& ctx);
    template <class S>
    net::awaitable<void> session(std::shared_ptr<S> stream, std::string address,
                                 std::shared_ptr<Conn> conn, Context& ctx);
    template <class S>
    net::awaitable<void> refuseConnection(std::shared_ptr<S> stream, std::shared_ptr<Conn> conn,
                                          Context& ctx);
    template <class S>
    net::awaitable<void> serveStream(const std::shared_ptr<S>& stream, const Response& res,
                                     unsigned version, Conn& conn, uint64_t flow);
    void beginStop();
    // The reply to a request that could not be read; status 0 when the peer simply left.
    Refusal readFailure(const error_code& ec, bool timedOut, bool head,
                        bool requestLineTooLong) const;
};

namespace {

// Keeps a connection in its context's sweep for the lifetime of a coroutine.
struct Tracked {
    Context& ctx;
    Conn* conn;
    Tracked(Context& c, Conn* k) : ctx(c), conn(k) { ctx.live.push_back(conn); }
    ~Tracked() { ctx.leave(conn); }
};

constexpr const char* kTypeOptions = "X-Content-Type-Options";

// Writes a JSON error reply that ends the connection.
template <class S>
net::awaitable<void> sendRefusal(S& stream, Conn& conn, int status, const char* code,
                                 const std::string& message, int writeSeconds) {
    bhttp::response<bhttp::string_body> r{bhttp::status(status), 11};
    r.set(bhttp::field::content_type, "application/json");
    r.set(kTypeOptions, "nosniff");
    r.set(bhttp::field::connection, "close");
    if (status == 503) r.set(bhttp::field::retry_after, "1");
    r.body() = jsonError(code, message);
    r.prepare_payload();
    error_code ec;
    conn.expireIn(seconds(writeSeconds));
    co_await bhttp::async_write(stream, r, withError(ec));
    conn.noDeadline();
}

// Ends a connection so that a reply just written is not lost: closing with unread input would
// reset the connection and could discard the reply at the peer.
template <class S>
net::awaitable<void> lingeringClose(S& stream, Conn& conn) {
    auto& socket = socketOf(stream);
    error_code ec;
    conn.expireIn(seconds(1));
    if constexpr (!std::is_same_v<S, tcp::socket>) {
        co_await stream.async_shutdown(withError(ec));
    } else {
        socket.shutdown(tcp::socket::shutdown_send, ec);
        char sink[4096];
        size_t drained = 0;
        while (!ec && drained < 256 * 1024) {
            auto into = net::buffer(sink);
            size_t n = co_await socket.async_read_some(into, withError(ec));
            drained += n;
        }
    }
    conn.noDeadline();
    socket.close(ec);
}

// The head of a reply, as Beast would write it for a message with these fields, a known body
// size and this keep-alive choice; built straight into the connection's buffer, without a field
// container.
void writeHead(std::string& out, const Response& res, unsigned version, bool keepAlive) {
    auto status = bhttp::int_to_status(unsigned(res.status));
    if (res.status < 0 || res.status > 999) throw std::invalid_argument("invalid status-code");
    std::string_view body = res.payload();
    if (!body.empty() &&
        (bhttp::to_status_class(status) == bhttp::status_class::informational ||
         status == bhttp::status::no_content || status == bhttp::status::not_modified))
        throw std::invalid_argument("invalid response body");
    char line[13] = {'H',
                     'T',
                     'T',
                     'P',
                     '/',
                     char('0' + version / 10),
                     '.',
                     char('0' + version % 10),
                     ' ',
                     char('0' + res.status / 100),
                     char('0' + res.status / 10 % 10),
                     char('0' + res.status % 10),
                     ' '};
    out.append(line, sizeof line);
    auto reason = bhttp::obsolete_reason(bhttp::status(res.status));
    out.append(reason.data(), reason.size());
    out += "\r\n";
    auto field = [&out](const std::string& name, std::string_view value) {
        // Leading and trailing blanks of a value are not part of it.
        size_t from = value.find_first_not_of(" \t");
        value = from == std::string_view::npos ? std::string_view() : value.substr(from);
        value = value.substr(0, value.find_last_not_of(" \t") + 1);
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    };
    const auto& h = res.headers;
    for (size_t i = 0; i < h.size(); ++i) {
        // Fields of one name go out together, in their order.
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j) seen = equalNoCase(h[j].first, h[i].first);
        if (seen) continue;
        field(h[i].first, h[i].second);
        for (size_t j = i + 1; j < h.size(); ++j)
            if (equalNoCase(h[j].first, h[i].first)) field(h[j].first, h[j].second);
    }
    // No client may read a reply as another type than it says (a player's text as a page).
    field(kTypeOptions, "nosniff");
    if (version >= 11 && !keepAlive) out += "Connection: close\r\n";
    if (version < 11 && keepAlive) out += "Connection: keep-alive\r\n";
    // A 304 stands for the reply it revalidates: a length here would claim an empty body.
    if (status != bhttp::status::not_modified) {
        out += "Content-Length: ";
        out += std::to_string(body.size());
        out += "\r\n";
    }
    out += "\r\n";
}

bool startsWithRequestLine(const beast::flat_buffer& buf, size_t maxUri) {
    auto data = buf.data();
    std::string_view s(static_cast<const char*>(data.data()), data.size());
    size_t eol = s.find("\r\n");
    if (eol == std::string_view::npos) eol = s.find('\n');
    return eol != std::string_view::npos && eol <= maxUri + 32;
}

}  // namespace

namespace {
// Resumes a coroutine on its own network thread. A connection's executor is its context's, so
// the handler goes there as a plain function: straight into the context's queue, without the
// type-erased executor's work tracking around it.
template <class H>
void resumeOn(const net::any_io_executor& ex, H handler) {
    using Plain = net::io_context::executor_type;
    using Counted =
        decltype(net::require(std::declval<Plain>(), net::execution::outstanding_work.tracked));
    auto run = [h = std::move(handler)]() mutable { std::move(h)(); };
    if (auto* io = ex.target<Counted>())
        net::post(*io, std::move(run));
    else if (auto* plain = ex.target<Plain>())
        net::post(*plain, std::move(run));
    else
        net::post(ex, std::move(run));
}
}  // namespace

template <class H>
void HttpServer::Impl::Resume<H>::arrive() {
    if (--left > 0) return;
    resumeOn(ex, std::move(handler));
    std::lock_guard lock(server.deferredMu);
    if (--server.deferred == 0) server.deferredCv.notify_all();
}

// Runs f on the worker pool and resumes the awaiting coroutine on its own executor: when f
// returns, or for a deferred reply when it is finished, straight from the finishing thread.
template <class F>
net::awaitable<void> HttpServer::Impl::onWorkers(F f, uint64_t flow, Response& res) {
    // Time the store's writer spends on the request counts against the caller too.
    res.charge = [this, flow](std::chrono::nanoseconds t) { workers.charge(flow, t); };
    auto initiate = [this, &res, flow](auto handler, F fn) {
        using H = decltype(handler);
        auto ex = net::get_associated_executor(handler);
        workers.post(flow,
                     [this, &res, h = std::move(handler), fn = std::move(fn), ex, flow]() mutable {
                         std::shared_ptr<Resume<H>> resume;
                         res.finisher = [&] {
                             {
                                 std::lock_guard lock(deferredMu);
                                 ++deferred;
                             }
                             resume = std::make_shared<Resume<H>>(std::move(h), ex, *this);
                             // The caller's work goes on until the reply is finished.
                             workers.hold(flow);
                             return [this, resume, flow] {
                                 if (resume->finished.exchange(true)) return;
                                 workers.release(flow);
                                 resume->arrive();
                             };
                         };
                         fn();
                         // Not res from here on: a deferred reply belongs to its finisher now.
                         if (resume) {
                             resume->arrive();
                         } else {
                             // Sending a large reply costs the network threads what reading it cost
                             // here.
                             WorkerPool::chargeCurrent(std::chrono::nanoseconds(
                                 int64_t(res.payload().size()) / kReplyBytesPerNanosecond));
                             resumeOn(ex, std::move(h));
                         }
                     });
    };
    co_await net::async_initiate<decltype(kAwait), void()>(initiate, kAwait, std::move(f));
    res.finisher = nullptr;
    res.charge = nullptr;
}

// Whose turn on the workers a request takes: the caller's token where it sends one (one player,
// on any connection), else its address.
uint64_t HttpServer::Impl::flowOf(const Request& req) const {
    const std::string& auth = req.header("authorization");
    std::string key =
        !auth.empty() ? auth : http::clientAddress(req, cfg.trustForwardedFor, cfg.trustedProxies);
    return std::hash<std::string>{}(key) | 1;  // 0 is the pool's own flow
}

Refusal HttpServer::Impl::readFailure(const error_code& ec, bool timedOut, bool head,
                                      bool requestLineTooLong) const {
    if (timedOut)
        return {408, "REQUEST_TIMEOUT",
                head ? "the request head took too long" : "the request body took too long"};
    if (head && (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow)) {
        // The request line is parsed (and gone from the buffer) once the target is known;
        // until then it is the line that is too long.
        if (requestLineTooLong)
            return {
                414, "URI_TOO_LONG",
                "the request target is longer than " + std::to_string(cfg.maxUriBytes) + " bytes"};
        return {431, "HEADERS_TOO_LARGE",
                "the request head is larger than " + std::to_string(cfg.maxHeaderBytes) + " bytes"};
    }
    if (ec == bhttp::error::body_limit)
        return {413, "BODY_TOO_LARGE",
                "the body is larger than " + std::to_string(cfg.maxBodyBytes) + " bytes"};
    if (ec == bhttp::error::end_of_stream || ec == net::error::eof ||
        ec == bhttp::error::partial_message || ec == net::error::connection_reset ||
        ec == net::error::operation_aborted || ec == net::error::bad_descriptor)
        return {};
    return {400, "BAD_REQUEST", "the request could not be read: " + ec.message()};
}

net::awaitable<void> HttpServer::Impl::sweep(Context& ctx) {
    error_code ec;
    while (!(stopping && ctx.live.empty())) {
        ctx.sweepTimer.expires_after(kSweepEvery);
        co_await ctx.sweepTimer.async_wait(withError(ec));
        auto now = Clock::now();
        for (size_t i = 0; i < ctx.live.size(); ++i) {
            Conn* c = ctx.live[i];
            if (c->deadline > now) continue;
            c->deadline = Clock::time_point::max();
            c->timedOut = true;
            if (c->cancel) c->cancel();
        }
    }
}

template <class S>
net::awaitable<void> HttpServer::Impl::refuseConnection(std::shared_ptr<S> stream,
                                                        std::shared_ptr<Conn> conn, Context& ctx) {
    Tracked tracked(ctx, conn.get());
    conn->cancel = [stream] {
        error_code e;
        socketOf(*stream).cancel(e);
    };
    try {
        error_code ec;
        if constexpr (!std::is_same_v<S, tcp::socket>) {
            conn->expireIn(seconds(cfg.headSeconds));
            auto side = net::ssl::stream_base::server;
            co_await stream->async_handshake(side, withError(ec));
            if (ec) co_return;
        }
        const std::string why = "too many connections from this address; try again later";
        co_await sendRefusal(*stream, *conn, 503, "TOO_MANY_CONNECTIONS", why, cfg.writeSeconds);
        co_await lingeringClose(*stream, *conn);
    } catch (const std::exception&) {
    }
}

// Watches a streaming connection so that a peer that leaves is noticed while nothing is
// written. No deadline here: the writer side has them.
template <class S>
net::awaitable<void> watchPeer(std::shared_ptr<S> stream, std::shared_ptr<StreamImpl> st,
                               std::shared_ptr<bool> watching) {
    char sink[512];
    error_code ec;
    auto& socket = socketOf(*stream);
    while (!ec) {
        co_await socket.async_wait(tcp::socket::wait_read, withError(ec));
        if (ec) break;
        size_t n = socket.available(ec);
        if (ec || n == 0) break;  // readable with nothing to read: the peer closed
        auto into = net::buffer(sink);
        socket.read_some(into, ec);
    }
    *watching = false;
    st->peerGone();
}

template <class S>
net::awaitable<void> HttpServer::Impl::serveStream(const std::shared_ptr<S>& stream,
                                                   const Response& res, unsigned version,
                                                   Conn& conn, uint64_t flow) {
    bhttp::response<bhttp::empty_body> head{bhttp::status(res.status), version};
    for (auto& [k, v] : res.headers) head.insert(k, v);
    head.set(kTypeOptions, "nosniff");
    bool chunked = version >= 11;
    if (chunked)
        head.chunked(true);
    else
        head.keep_alive(false);
    error_code ec;
    bhttp::response_serializer<bhttp::empty_body> sr{head};
    conn.expireIn(seconds(cfg.writeSeconds));
    co_await bhttp::async_write_header(*stream, sr, withError(ec));
    conn.noDeadline();
    if (ec) co_return;

    auto ex = co_await net::this_coro::executor;
    auto wakeup = std::make_shared<net::steady_timer>(ex);
    auto st = std::make_shared<StreamImpl>(ex, workers, flow, wakeup);
    auto watching = std::make_shared<bool>(true);
    auto watch = watchPeer(stream, st, watching);
    net::co_spawn(ex, std::move(watch), net::detached);
    workers.post(flow, [fn = res.stream, st] { fn(st); });

    for (;;) {
        auto batch = st->take();
        for (auto& chunk : batch.chunks) {
            if (batch.peerGone) break;
            conn.expireIn(seconds(cfg.writeSeconds));
            if (chunked) {
                auto framed = bhttp::make_chunk(net::buffer(chunk));
                co_await net::async_write(*stream, framed, withError(ec));
            } else {
                auto plain = net::buffer(chunk);
                co_await net::async_write(*stream, plain, withError(ec));
            }
            conn.noDeadline();
            if (ec) break;
            st->sent(chunk.size());
        }
        if (ec || batch.peerGone || stopping) break;
        if (batch.closed) {
            if (chunked) {
                auto last = bhttp::make_chunk_last();
                conn.expireIn(seconds(cfg.writeSeconds));
                co_await net::async_write(*stream, last, withError(ec));
                conn.noDeadline();
            }
            break;
        }
        // Anything written since take() has posted a wake-up that runs after this wait begins.
        if (st->idle()) {
            error_code woken;
            wakeup->expires_at(net::steady_timer::time_point::max());
            co_await wakeup->async_wait(withError(woken));
        }
    }
    st->end();
    // The watcher holds the socket; stop it before the connection ends.
    socketOf(*stream).cancel(ec);
    while (*watching) {
        net::steady_timer t(ex, std::chrono::milliseconds(1));
        co_await t.async_wait(withError(ec));
    }
}

template <class S>
net::awaitable<void> HttpServer::Impl::session(std::shared_ptr<S> stream, std::string address,
                                               std::shared_ptr<Conn> conn, Context& ctx) {
    struct Release {
        Impl& s;
        std::string address;
        std::shared_ptr<Conn> conn;
        ~Release() {
            conn->alive = false;
            s.release(address, conn);
        }
    } release{*this, address, conn};
    Tracked tracked(ctx, conn.get());
    auto& socket = socketOf(*stream);
    conn->cancel = [stream] {
        error_code e;
        socketOf(*stream).cancel(e);
    };
    conn->close = [stream] {
        error_code e;
        socketOf(*stream).close(e);
    };
    try {
        error_code ec;
        if constexpr (!std::is_same_v<S, tcp::socket>) {
            conn->expireIn(seconds(cfg.headSeconds));
            auto side = net::ssl::stream_base::server;
            co_await stream->async_handshake(side, withError(ec));
            conn->noDeadline();
            if (ec) co_return;
        }
        if constexpr (std::is_same_v<S, tcp::socket>) {
            // Replies are first written without waiting (see below); the socket must not block.
            socket.non_blocking(true, ec);
            if (ec) co_return;
        }
        beast::flat_buffer buf(cfg.maxHeaderBytes + 4096);
        std::string head;  // a reply's head; its room is kept from one request to the next
        bool first = true;
        for (;;) {
            // Between requests: wait for the first byte within the idle time.
            if (buf.size() == 0) {
                if (buf.capacity() > 16 * 1024) buf.shrink_to_fit();
                conn->idle = true;
                if (stopping) break;
                conn->expireIn(seconds(first ? cfg.headSeconds : cfg.keepAliveSeconds));
                auto into = buf.prepare(1024);
                size_t n = co_await stream->async_read_some(into, withError(ec));
                conn->idle = false;
                if (ec) break;  // idle too long, or the peer left: nothing to answer
                buf.commit(n);
            }
            first = false;

            bhttp::request_parser<bhttp::string_body> parser;
            parser.header_limit(std::uint32_t(cfg.maxHeaderBytes));
            parser.body_limit(cfg.maxBodyBytes);
            conn->expireIn(seconds(cfg.headSeconds));
            // A head already in the buffer (the usual case) is parsed here: no read, no post.
            bool headRead = false;
            if (buf.size() > 0) {
                buf.consume(parser.put(buf.data(), ec));
                if (ec == bhttp::error::need_more)
                    ec = {};
                else
                    headRead = ec || parser.is_header_done();
            }
            if (!headRead) co_await bhttp::async_read_header(*stream, buf, parser, withError(ec));
            conn->noDeadline();

            // Refusals are decided here and written below.
            Refusal refusal;
            if (ec) {
                refusal = readFailure(
                    ec, conn->timedOut, true,
                    parser.get().target().empty() && !startsWithRequestLine(buf, cfg.maxUriBytes));
            } else if (parser.get().target().size() > cfg.maxUriBytes) {
                refusal = {414, "URI_TOO_LONG",
                           "the request target is longer than " + std::to_string(cfg.maxUriBytes) +
                               " bytes"};
            } else if (size_t(std::distance(parser.get().begin(), parser.get().end())) >
                       cfg.maxHeaderCount) {
                refusal = {431, "TOO_MANY_HEADERS",
                           "the request has more than " + std::to_string(cfg.maxHeaderCount) +
                               " header lines"};
            } else if (parser.get().count(bhttp::field::transfer_encoding) && !parser.chunked()) {
                // A transfer coding other than chunked leaves the body's end unknown.
                refusal = {400, "BAD_REQUEST", "unsupported Transfer-Encoding"};
            } else if (!parser.is_done()) {
                if (beast::iequals(parser.get()[bhttp::field::expect], "100-continue")) {
                    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    auto go = net::buffer(kContinue, sizeof kContinue - 1);
                    conn->expireIn(seconds(cfg.writeSeconds));
                    co_await net::async_write(*stream, go, withError(ec));
                    conn->noDeadline();
                    if (ec) break;
                }
                conn->expireIn(seconds(cfg.bodySeconds));
                co_await bhttp::async_read(*stream, buf, parser, withError(ec));
                conn->noDeadline();
                if (ec) refusal = readFailure(ec, conn->timedOut, false, false);
            }
            if (ec || refusal.status) {
                if (refusal.status) {
                    metrics.record(ctx.index, RequestMetrics::kRefused, refusal.status, 0);
                    if (accessLog.on())
                        accessLog.write(accessLog.requestId(Request{}),
                                        std::string(parser.get().method_string()),
                                        RequestMetrics::kRefused, refusal.status, 0, 0);
                    co_await sendRefusal(*stream, *conn, refusal.status, refusal.code,
                                         refusal.message, cfg.writeSeconds);
                    co_await lingeringClose(*stream, *conn);
                }
                break;
            }

            auto& msg = parser.get();
            unsigned version = msg.version();
            bool keepAlive = msg.keep_alive();
            Request req;
            req.method = std::string(msg.method_string());
            req.target = std::string(msg.target());
            size_t q = req.target.find('?');
            req.path = decodeUrl(std::string_view(req.target).substr(0, q), false);
            if (q != std::string::npos) req.query = req.target.substr(q + 1);
            for (auto& f : msg)
                req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
            req.body = std::move(msg.body());
            req.remoteAddr = address;

            auto started = Clock::now();
            // Through a trusted proxy each client has its share of requests in flight, as it
            // would have of connections of its own; a refusal leaves the proxy's connection open.
            struct Counted {
                Impl* server = nullptr;
                std::string client;
                ~Counted() {
                    if (server) server->releaseRequest(client);
                }
            } counted;
            Response res;
            uint64_t flow = flowOf(req);
            bool admitted = true;
            if (isTrusted(address)) {
                std::string client = clientAddress(req, true, cfg.trustedProxies);
                admitted = admitRequest(client);
                if (admitted) {
                    counted.server = this;
                    counted.client = std::move(client);
                }
            }
            if (admitted) {
                auto handle = [this, &req, &res] { router.handle(req, res); };
                co_await onWorkers(handle, flow, res);
            } else {
                error(res, 503, "TOO_MANY_CONNECTIONS",
                      "too many requests from this address at once; try again later");
                res.setHeader("Retry-After", "1");
            }
            std::string requestId;
            if (accessLog.on()) {
                requestId = accessLog.requestId(req);
                res.setHeader("X-Request-Id", requestId);
            }
            auto answered = [&](size_t bytes) {
                double took = std::chrono::duration<double>(Clock::now() - started).count();
                metrics.record(ctx.index, req.route, res.status, took);
                if (accessLog.on())
                    accessLog.write(requestId, req.method, req.route, res.status, took, bytes);
            };

            if (res.stream) {
                answered(0);
                conn->idle = true;  // a stop may end it at once
                co_await serveStream(stream, res, version, *conn, flow);
                break;  // a streamed reply ends its connection
            }
            keepAlive = keepAlive && !stopping;
            head.clear();
            writeHead(head, res, version, keepAlive);
            // A HEAD reply says the body's length and leaves it out.
            std::string_view body = req.method == "HEAD" ? std::string_view() : res.payload();
            // A large body in a sealed file goes from the file's pages to the socket: the kernel
            // copies it once, and nothing here does.
            int file = -1;
            if constexpr (std::is_same_v<S, tcp::socket>)
                if (body.size() >= kSendfileFrom && res.sharedBody)
                    file = res.sharedBody->descriptor();
            size_t fromFile = file >= 0 ? body.size() : 0;
            if (file >= 0) body = {};
            std::array<net::const_buffer, 2> reply{net::buffer(head),
                                                   net::buffer(body.data(), body.size())};
            size_t sent = 0;
            if constexpr (std::is_same_v<S, tcp::socket>) {
                // Most replies fit in the socket's buffer at once: then there is nothing to wait
                // for and the coroutine goes straight on to the next request. A head whose body
                // follows from a file waits for it to fill the packets.
                int flags = file >= 0 ? MSG_MORE : 0;
                sent = socket.send(reply, flags, ec);
                if (ec == net::error::would_block || ec == net::error::try_again) ec = {};
            }
            if (!ec && sent < head.size() + body.size()) {
                beast::buffers_suffix<std::array<net::const_buffer, 2>> rest(reply);
                rest.consume(sent);
                conn->expireIn(seconds(cfg.writeSeconds));
                co_await net::async_write(*stream, rest, withError(ec));
                conn->noDeadline();
            }
            if constexpr (std::is_same_v<S, tcp::socket>)
                if (!ec && fromFile)
                    co_await sendFile(socket, *conn, file, fromFile, cfg.writeSeconds, ec);
            answered(res.payload().size());
            if (ec) break;
            if (!keepAlive) {
                // Unread input would turn the close into a reset that can lose the reply.
                if (buf.size() > 0 || socket.available(ec) > 0 || !std::is_same_v<S, tcp::socket>)
                    co_await lingeringClose(*stream, *conn);
                break;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "backend: connection from " << address << ": " << e.what() << "\n";
    }
    error_code ignored;
    socket.close(ignored);
}

net::awaitable<void> HttpServer::Impl::acceptLoop() {
    accepting = true;
    for (;;) {
        error_code ec;
        Context& ctx = *contexts[nextContext++ % contexts.size()];
        auto target = ctx.ioc.get_executor();
        tcp::socket socket = co_await acceptor->async_accept(target, withError(ec));
        if (ec == net::error::operation_aborted || !acceptor->is_open()) break;
        if (ec) {
            // Out of descriptors: wait for connections to end rather than spin.
            if (ec == net::error::no_descriptors || ec.value() == ENFILE) {
                net::steady_timer t(control(), std::chrono::milliseconds(50));
                co_await t.async_wait(withError(ec));
            }
            continue;
        }
        auto peer = socket.remote_endpoint(ec);
        if (ec) continue;
        socket.set_option(tcp::no_delay(true), ec);
        std::string address = canonicalAddress(peer.address().to_string());
        bool admitted = admit(address);
        auto conn = std::make_shared<Conn>();
        conn->ex = socket.get_executor();
        auto start = [&](auto stream) {
            using S = typename decltype(stream)::element_type;
            if (!admitted) {
                net::co_spawn(conn->ex, refuseConnection<S>(stream, conn, ctx), net::detached);
                return;
            }
            {
                std::lock_guard lock(mu);
                conns.insert(conn);
            }
            net::co_spawn(conn->ex, session<S>(stream, address, conn, ctx), net::detached);
        };
        if (ssl)
            start(std::make_shared<beast::ssl_stream<tcp::socket>>(std::move(socket), *ssl));
        else
            start(std::make_shared<tcp::socket>(std::move(socket)));
    }
    accepting = false;
}

void HttpServer::Impl::beginStop() {
    // On the control context.
    error_code ec;
    acceptor->close(ec);
    for (auto& c : contexts) {
        c->guard.reset();
        net::post(c->ioc, [ctx = c.get()] {
            if (ctx->live.empty()) ctx->sweepTimer.cancel();
        });
    }
    std::vector<std::shared_ptr<Conn>> open;
    {
        std::lock_guard lock(mu);
        open.assign(conns.begin(), conns.end());
        if (total == 0) return;
    }
    for (auto& c : open)
        net::post(c->ex, [c] {
            if (c->alive && c->idle && c->close) c->close();
        });
    // Requests in progress get a few seconds to be answered; then the rest is cut.
    grace->expires_after(seconds(kStopGraceSeconds));
    grace->async_wait([this](error_code e) {
        if (e) return;
        for (auto& c : contexts) c->ioc.stop();
    });
}

HttpServer::HttpServer(const Options& config, const Router& router)
    : impl_(std::make_unique<Impl>(config, router)) {
    if (!config.tlsCertificate.empty()) {
        auto& ssl = impl_->ssl.emplace(net::ssl::context::tls_server);
        ssl.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                        net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                        net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
        error_code ec;
        ssl.use_certificate_chain_file(config.tlsCertificate, ec);
        if (ec)
            throw std::runtime_error("cannot use the TLS certificate " + config.tlsCertificate +
                                     ": " + ec.message());
        ssl.use_private_key_file(config.tlsKey, net::ssl::context::pem, ec);
        if (ec)
            throw std::runtime_error("cannot use the TLS key " + config.tlsKey + ": " +
                                     ec.message());
    }
}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::tls() const {
    return impl_->ssl.has_value();
}

int HttpServer::bind(const std::string& host, int port) {
    if (port < 0 || port > 65535)
        throw std::runtime_error("port " + std::to_string(port) + " is out of range (0-65535)");
    error_code ec;
    tcp::resolver resolver(impl_->control());
    auto found = resolver.resolve(host, std::to_string(port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty())
        throw std::runtime_error("cannot resolve the host '" + host +
                                 "': " + (ec ? ec.message() : "no address"));
    tcp::endpoint endpoint = found.begin()->endpoint();
    auto& a = *impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    // SO_REUSEADDR only lets a restart bind while old connections linger; unlike SO_REUSEPORT
    // it never lets a second server share a port that is listened on.
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        a.close(ignored);
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 ec.message());
    }
    return a.local_endpoint().port();
}

bool HttpServer::run() {
    auto& s = *impl_;
    if (!s.acceptor->is_open() && !s.stopping) return false;
    s.serving = true;
    net::co_spawn(s.control(), s.acceptLoop(), net::detached);
    for (auto& c : s.contexts) net::co_spawn(c->ioc, s.sweep(*c), net::detached);
    std::atomic<bool> ok{true};
    auto loop = [&ok](net::io_context& ioc) {
        for (;;) {
            try {
                ioc.run();
                return;
            } catch (const std::exception& e) {
                std::cerr << "backend: network thread: " << e.what() << "\n";
                ok = false;
            }
        }
    };
    std::vector<std::thread> extra;
    for (size_t i = 1; i < s.contexts.size(); ++i)
        extra.emplace_back(loop, std::ref(s.contexts[i]->ioc));
    loop(s.control());
    for (auto& t : extra) t.join();
    s.serving = false;
    return ok;
}

void HttpServer::stop() {
    auto& s = *impl_;
    if (s.stopping.exchange(true)) return;
    net::post(s.control(), [&s] { s.beginStop(); });
}

bool HttpServer::running() const {
    return impl_->accepting && !impl_->stopping;
}

size_t HttpServer::connections() const {
    std::lock_guard lock(impl_->mu);
    return impl_->total;
}

std::string HttpServer::metrics() const {
    auto& s = *impl_;
    std::string out = s.metrics.prometheus();
    out +=
        "# HELP quillomar_http_connections Open connections.\n"
        "# TYPE quillomar_http_connections gauge\n"
        "quillomar_http_connections " +
        std::to_string(connections()) + "\n";
    out +=
        "# HELP quillomar_worker_queue Requests waiting for a worker thread.\n"
        "# TYPE quillomar_worker_queue gauge\n"
        "quillomar_worker_queue " +
        std::to_string(s.workers.queued()) + "\n";
    out +=
        "# HELP quillomar_worker_running Worker threads running a handler.\n"
        "# TYPE quillomar_worker_running gauge\n"
        "quillomar_worker_running " +
        std::to_string(s.workers.running()) + "\n";
    return out;
}

}  // namespace quillo::server::http
