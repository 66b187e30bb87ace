// The network layer: framing, limits, deadlines, connection counts, streaming and stop.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <thread>

#include "server/Server.h"
#include "server/net/HttpServer.h"
#include "server/net/Router.h"
#include "tests/common/Eventually.h"
#include "tests/server/Fixture.h"
#include "tests/server/RawClient.h"

namespace quillo::server::test {
namespace {

// Adds no Content-Length even when a body is given: the framing is whatever the caller writes in
// `headers`, so a test can send none, two or contradictory ones. Each header must end in its own
// CRLF, since the blank line that ends the head is appended right after them.
std::string request(const std::string& method, const std::string& target,
                    const std::string& headers = {}, const std::string& body = {}) {
    return method + " " + target + " HTTP/1.1\r\nHost: t\r\n" + headers + "\r\n" + body;
}

// Parses with exceptions off, so a body that is empty or not JSON gives "" and the caller's
// comparison fails with its own message instead of a parse error.
std::string errorCode(const RawReply& r) {
    Json j = Json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("error") ? j["error"].value("code", "") : "";
}

// The router and network layer alone, for routes the service does not have.
class Layer {
  public:
    // The routes are registered before the server is built on the router, and port 0 lets the
    // system pick a free port. Binding comes before the thread starts, so port() is valid as soon
    // as the constructor returns.
    explicit Layer(std::function<void(http::Router&)> routes, ServerConfig c = {}) {
        config_ = std::move(c);
        routes(router_);
        http_ = std::make_unique<http::HttpServer>(networkOptions(config_), router_);
        port_ = http_->bind("127.0.0.1", 0);
        thread_ = std::thread([this] { http_->run(); });
    }
    // run() has to return before the members go: stop() makes it end, and the join is required
    // because destroying a joinable std::thread terminates the program. What the handlers capture
    // by reference must therefore be declared before the Layer.
    ~Layer() {
        http_->stop();
        thread_.join();
    }
    int port() const { return port_; }
    http::HttpServer& http() { return *http_; }

  private:
    // Declaration order matters: members are destroyed in reverse, so the server goes before the
    // router it was built on.
    ServerConfig config_;
    http::Router router_;
    std::unique_ptr<http::HttpServer> http_;
    std::thread thread_;
    int port_ = 0;
};

TEST(Http, BodyFramingFollowsTheHeaders) {
    Backend backend;
    Json u = backend.signUp("frame@example.com");
    std::string token = u["idToken"];
    std::string auth = "Authorization: Bearer " + token + "\r\n";
    // No Content-Length and no chunking: the body is empty, so this sign-out signs out.
    {
        RawClient c(backend.port());
        c.send(request("POST", "/v1/auth/signOut", auth));
        RawReply r = c.read();
        EXPECT_EQ(r.status, 200) << r.head << r.body;
        // The 401 shows that the sign-out really ran for this session, and that the 200 was not
        // merely a reply to a request whose body was ignored.
        EXPECT_EQ(backend.get("/v1/auth/me", token).status, 401);
    }
    // The cases with a bad length or coding leave the end of the message in doubt, so no later
    // request could be found on the connection. The chunked case announces 40001 in hexadecimal,
    // which is 262145 bytes or one more than 256 KiB, and sends exactly that many.
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
        int status;
        const char* code;
    } cases[] = {
        {"two different lengths", "Content-Length: 2\r\nContent-Length: 3\r\n", "{}x", 400,
         "BAD_REQUEST"},
        {"negative length", "Content-Length: -1\r\n", "", 400, "BAD_REQUEST"},
        {"length and chunked", "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", "", 400,
         "BAD_REQUEST"},
        {"unknown coding", "Transfer-Encoding: gzip\r\n", "", 400, "BAD_REQUEST"},
        // Refused from the head alone, before any of the body arrives.
        {"length over the limit", "Content-Length: 999999999\r\n", "", 413, "BODY_TOO_LARGE"},
        {"chunked over the limit", "Transfer-Encoding: chunked\r\n",
         "40001\r\n" + std::string(0x40001, 'a') + "\r\n0\r\n\r\n", 413, "BODY_TOO_LARGE"},
    };
    // A new connection for each case, because the refusal is expected to close it.
    for (auto& c : cases) {
        RawClient raw(backend.port());
        raw.send(request("POST", "/v1/auth/signIn", c.headers, c.body));
        RawReply r = raw.read();
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.head;
        EXPECT_EQ(errorCode(r), c.code) << c.name << " " << r.body;
        EXPECT_TRUE(raw.closedByPeer()) << c.name;
    }
    // Identical repeated lengths are one length; a chunked body is read whole.
    RawClient raw(backend.port());
    // Fifty bytes long, which the two framings below must both deliver whole on this one
    // connection.
    std::string login = R"({"email":"frame@example.com","password":"secret1"})";
    raw.send(request("POST", "/v1/auth/signIn",
                     "Content-Length: " + std::to_string(login.size()) +
                         "\r\nContent-Length: " + std::to_string(login.size()) + "\r\n",
                     login));
    EXPECT_EQ(raw.read().status, 200);
    // Chunk sizes are hexadecimal: the first chunk is "10", the first 16 bytes, and the second
    // holds the other 34, written as "22". The zero chunk ends the body. A wrong size would make
    // the server read chunk framing as JSON or wait for more.
    raw.send(request(
        "POST", "/v1/auth/signIn",
        "Transfer-Encoding: chunked\r\n", "10\r\n" + login.substr(0, 16) + "\r\n" + [&] {
            std::ostringstream hex;
            hex << std::hex << login.size() - 16;
            return hex.str();
        }() + "\r\n" + login.substr(16) + "\r\n0\r\n\r\n"));
    EXPECT_EQ(raw.read().status, 200);
}

TEST(Http, PipelinedRequestsAreAnsweredInOrder) {
    Backend backend;
    RawClient c(backend.port());
    // Four requests in one send, with neighbouring replies of different status (204, 404, 400,
    // 204), so a swapped or lost reply shows up. The 404 and the 400 come from requests whose
    // framing is sound, so they must not end the connection.
    c.send(request("GET", "/v1/ping") + request("GET", "/v1/nowhere") +
           request("POST", "/v1/auth/signIn", "Content-Length: 2\r\n", "{}") +
           request("GET", "/v1/ping"));
    EXPECT_EQ(c.read().status, 204);
    EXPECT_EQ(c.read().status, 404);
    RawReply third = c.read();
    EXPECT_EQ(third.status, 400);
    EXPECT_EQ(errorCode(third), "MISSING_EMAIL");
    EXPECT_EQ(c.read().status, 204);
}

// Replies larger than the peer's window go out in pieces: what a send leaves over must follow
// in order, to the byte, and the next pipelined reply only after it.
TEST(Http, RepliesLargerThanTheWindowArriveWhole) {
    // The body is a pattern both sides can compute: byte i is the letter at (i * 7 + n) % 26. For
    // n = 100 it starts with 'w' (100 % 26 = 22), then 'd' (107 % 26 = 3). A lost, repeated or
    // swapped piece shifts the letters, unless by a multiple of 26, and n makes replies of
    // different sizes differ.
    Layer layer([](http::Router& r) {
        r.get("/big/{}", [](const http::Request& req, http::Response& res) {
            size_t n = std::stoul(req.capture(0));
            std::string body(n, ' ');
            for (size_t i = 0; i < n; ++i) body[i] = char('a' + (i * 7 + n) % 26);
            res.setContent(std::move(body), "text/plain");
        });
    });
    RawClient c(layer.port(), 4096);
    // Large, tiny and empty replies alternate, so a short reply is often queued behind the unsent
    // rest of a long one; 65537 is one byte past 64 KiB.
    const std::vector<size_t> sizes = {1, 1 << 20, 100, 3 << 20, 0, 700000, 65537};
    std::string pipelined;
    for (size_t n : sizes) pipelined += request("GET", "/big/" + std::to_string(n));
    ASSERT_TRUE(c.send(pipelined));
    for (size_t n : sizes) {
        RawReply r = c.read(30000);
        ASSERT_EQ(r.status, 200) << "reply of " << n << " bytes";
        ASSERT_EQ(r.body.size(), n);
        // Compared byte by byte to report the first wrong position, rather than printing megabytes
        // of body on a mismatch.
        for (size_t i = 0; i < n; ++i)
            if (r.body[i] != char('a' + (i * 7 + n) % 26)) FAIL() << "byte " << i << " of " << n;
    }
}

TEST(Http, HeadLimitsAreRefusedWithTheirStatus) {
    ServerConfig config = cheapConfig(nullptr);
    // The limits are set so that the first three cases each cross one of them: 60 short lines are
    // too many but come to about 600 bytes, one line of 9000 bytes passes 8192, and a target of
    // 2000 passes 1024 while its head still fits. The target of 20000 passes both byte limits and
    // must still be reported as 414, not 431.
    config.maxHeaderCount = 50;
    config.maxHeaderBytes = 8192;
    config.maxUriBytes = 1024;
    Backend backend(config);
    std::string manyLines;
    for (int i = 0; i < 60; ++i) manyLines += "X-N" + std::to_string(i) + ": 1\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        const char* code;
    } cases[] = {
        {"too many lines", request("GET", "/v1/ping", manyLines), 431, "TOO_MANY_HEADERS"},
        {"one huge header", request("GET", "/v1/ping", "X-Big: " + std::string(9000, 'a') + "\r\n"),
         431, "HEADERS_TOO_LARGE"},
        {"long target", request("GET", "/v1/db/" + std::string(2000, 'a')), 414, "URI_TOO_LONG"},
        {"target past the head limit", request("GET", "/v1/db/" + std::string(20000, 'a')), 414,
         "URI_TOO_LONG"},
        {"not HTTP", "HELLO\r\n\r\n", 400, "BAD_REQUEST"},
    };
    for (auto& c : cases) {
        RawClient raw(backend.port());
        raw.send(c.bytes);
        RawReply r = raw.read();
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.head;
        EXPECT_EQ(errorCode(r), c.code) << c.name << " " << r.body;
        EXPECT_TRUE(raw.closedByPeer()) << c.name;
    }
    // A million header lines cost the server nothing beyond the limit: it answers and closes.
    RawClient flood(backend.port());
    // The blank line that would end this head is never sent, so the server has to refuse while the
    // head is still arriving.
    flood.send("GET /v1/ping HTTP/1.1\r\n");
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += "X: 1\r\n";
    // Up to 500 sends of 2000 lines, 6 bytes a line: a million lines, about 6 MB. The server may
    // close in the middle of it, so a failed send ends the loop and is not an error.
    for (int i = 0; i < 500 && flood.send(lines); ++i) {
    }
    EXPECT_EQ(flood.read().status, 431);
    EXPECT_EQ(backend.get("/v1/ping").status, 204);
}

TEST(Http, EveryReplyForbidsSniffingItsType) {
    ServerConfig config = cheapConfig(nullptr);
    // Low enough that the 20 lines built below are refused before the request reaches a route,
    // which gives a reply the router had no part in.
    config.maxHeaderCount = 10;
    Backend backend(config);
    std::string manyLines;
    for (int i = 0; i < 20; ++i)
        manyLines += std::string("X-N").append(std::to_string(i)) + ": 1\r\n";
    // The stream route in the last case is asked for with a device's token, so a device is
    // registered first.
    std::string device = backend.post("/v1/messaging/register", Json::object()).json()["token"];
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    } cases[] = {
        {"no content", request("GET", "/v1/ping"), 204},
        {"JSON", request("GET", "/v1/config"), 200},
        {"a page", request("GET", "/v1/privacy"), 200},
        {"a picture", request("GET", "/v1/devidp/avatar/x.png"), 200},
        {"no route", request("GET", "/v1/nothing"), 404},
        {"refused by the network layer", request("GET", "/v1/ping", manyLines), 431},
        {"a stream's head",
         request("GET", "/v1/messaging/stream", "Authorization: Bearer " + device + "\r\n"), 200},
    };
    // The cases differ in where the reply is made: by a route's handler, by the router when
    // nothing matches, by the network layer, or as the head of a stream. A header added in just
    // one of these places would fail for the others.
    for (auto& c : cases) {
        RawClient raw(backend.port());
        raw.send(c.bytes);
        RawReply r = raw.read(2000);  // a stream's body never ends
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.name << "\n" << r.head;
    }
}

TEST(Http, DeadlinesEndSlowRequestsAndIdleConnections) {
    ServerConfig config = cheapConfig(nullptr);
    config.headSeconds = 1;
    config.bodySeconds = 1;
    config.keepAliveSeconds = 1;
    Backend backend(config);
    // One header line at a time (slowloris): the head deadline counts the whole head.
    RawClient slow(backend.port());
    slow.send("GET /v1/ping HTTP/1.1\r\n");
    RawReply r;
    int lines = 0;
    // Each turn sends one more line and then waits briefly for a reply, about a tenth of a second.
    // With a head deadline of 1 second the 408 should come after some ten turns. Were the clock
    // restarted by each line, 40 turns would pass with the status still 0; the bound of 30 below
    // leaves room for a slow machine.
    for (; lines < 40 && r.status == 0; ++lines) {
        slow.send("X-Slow: " + std::to_string(lines) + "\r\n");
        r = slow.read(100);
    }
    EXPECT_EQ(r.status, 408);
    EXPECT_EQ(errorCode(r), "REQUEST_TIMEOUT");
    EXPECT_LT(lines, 30);
    // A body that never comes.
    RawClient body(backend.port());
    // The head is complete and promises 50 bytes, but 4 arrive, so it is the body's deadline that
    // runs out here and not the head's.
    body.send(request("POST", "/v1/auth/signIn", "Content-Length: 50\r\n", "{\"em"));
    r = body.read();
    EXPECT_EQ(r.status, 408);
    EXPECT_EQ(errorCode(r), "REQUEST_TIMEOUT");
    // An idle kept-alive connection is closed without a reply.
    RawClient idle(backend.port());
    idle.send(request("GET", "/v1/ping"));
    EXPECT_EQ(idle.read().status, 204);
    EXPECT_TRUE(idle.closedByPeer());
    // A connection that never sends anything is closed too.
    RawClient silent(backend.port());
    EXPECT_TRUE(silent.closedByPeer());
    // Polled, because a client can see its connection close before the server has lowered its
    // count.
    EXPECT_TRUE(quillo_test::eventually("every connection closed", [&] {
        return backend.server().server().http().connections() == 0;
    }));
}

TEST(Http, ExpectContinueGetsTheGoAhead) {
    Backend backend;
    backend.signUp("cont@example.com");
    RawClient c(backend.port());
    std::string login = R"({"email":"cont@example.com","password":"secret1"})";
    // The body is held back until the interim 100 has been read. The final 200 then answers the
    // same request, so two replies are read for one head.
    c.send(request(
        "POST", "/v1/auth/signIn",
        "Expect: 100-continue\r\nContent-Length: " + std::to_string(login.size()) + "\r\n"));
    EXPECT_EQ(c.read().status, 100);
    c.send(login);
    EXPECT_EQ(c.read().status, 200);
    // Refused on the head: no go-ahead, the refusal itself.
    RawClient big(backend.port());
    big.send(
        request("POST", "/v1/auth/signIn", "Expect: 100-continue\r\nContent-Length: 9999999\r\n"));
    EXPECT_EQ(big.read().status, 413);
}

TEST(Http, ConnectionsPerAddressAreLimited) {
    ServerConfig config = cheapConfig(nullptr);
    config.maxConnectionsPerAddress = 3;
    // The embedded service exempts loopback on its own, and these clients come from loopback. An
    // explicitly empty list takes that exemption away, without which the limit of 3 would never be
    // reached.
    config.unlimitedAddresses = std::vector<std::string>{};
    Backend backend(config);
    auto& http = backend.server().server().http();
    std::vector<RawClient> held;
    for (int i = 0; i < 3; ++i) {
        held.emplace_back(backend.port());
        // A full exchange on each connection makes sure the server has accepted and counted it
        // before the next one opens.
        held.back().send(request("GET", "/v1/ping"));
        ASSERT_EQ(held.back().read().status, 204);
    }
    // Sends nothing: the 503 comes for the connection itself, before any request.
    RawClient extra(backend.port());
    RawReply r = extra.read();
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(errorCode(r), "TOO_MANY_CONNECTIONS");
    EXPECT_FALSE(r.header("Retry-After").empty());
    held.pop_back();
    // The server learns of the closed socket a little later. Connecting before its count has
    // fallen to 2 could meet the limit again and make the test fail at random.
    ASSERT_TRUE(
        quillo_test::eventually("two connections open", [&] { return http.connections() == 2; }));
    RawClient again(backend.port());
    again.send(request("GET", "/v1/ping"));
    EXPECT_EQ(again.read().status, 204);
}

// A handler that holds its request until released, to keep requests in flight.
struct Held {
    // Guards the two fields below, which the handlers' threads and the test's thread share.
    std::mutex m;
    std::condition_variable cv;
    // Counts arrivals and is never lowered, so waitFor(n) means that n requests have reached the
    // handler since the start, not that n are in it now.
    int waiting = 0;
    // Stays true once set: a request to /held after release() is answered at once.
    bool released = false;
    // The handler keeps `this`, so the Held must outlive the router it is registered on. Each
    // request waiting here also blocks a worker, so the server needs more workers than held
    // requests to go on answering.
    void route(http::Router& r) {
        r.get("/held", [this](const http::Request&, http::Response& res) {
            std::unique_lock lock(m);
            ++waiting;
            cv.notify_all();
            cv.wait(lock, [this] { return released; });
            res.status = 204;
        });
        r.get("/ping", [](const http::Request&, http::Response& res) { res.status = 204; });
    }
    // Gives up after 10 seconds and returns false, so a request that never arrives fails the test
    // instead of hanging it.
    bool waitFor(int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return waiting >= n; });
    }
    void release() {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
};

TEST(Http, LoopbackIsLimitedLikeAnyAddressUnlessExempted) {
    // A bare service, whose default trusted proxies are the loopback addresses, and the
    // embedded one, which serves its own player and exempts loopback itself.
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "bare");
        ServerConfig config = cheapConfig(nullptr);
        config.maxConnectionsPerAddress = 2;
        // Just one of the two is made in each round; both live to its end so that the server
        // outlasts the connections held below.
        std::unique_ptr<Layer> layer;
        std::unique_ptr<Backend> backend;
        if (embedded)
            backend = std::make_unique<Backend>(config);
        else
            layer = std::make_unique<Layer>(
                [](http::Router& r) {
                    r.get("/ping",
                          [](const http::Request&, http::Response& res) { res.status = 204; });
                },
                config);
        int port = embedded ? backend->port() : layer->port();
        const char* path = embedded ? "/v1/ping" : "/ping";
        std::vector<RawClient> held;
        for (int i = 0; i < 4; ++i) {
            held.emplace_back(port);
            held.back().send(request("GET", path));
            // The condition reads as (embedded || i < 2): with a limit of 2 the bare service
            // answers 204, 204, 503, 503, and the embedded one answers 204 four times.
            EXPECT_EQ(held.back().read().status, embedded || i < 2 ? 204 : 503) << i;
        }
    }
}

TEST(Http, AProxysClientsAreCountedByTheirForwardedAddress) {
    ServerConfig config;
    config.maxConnectionsPerAddress = 2;
    config.trustForwardedFor = true;
    // The test connects from this address, so it plays the proxy and its X-Forwarded-For is
    // believed.
    config.trustedProxies = {"127.0.0.1"};
    // Four requests end up blocked in the held handler, one worker each, and /ping must still find
    // a free one.
    config.threads = 8;
    Held held;
    Layer layer([&](http::Router& r) { held.route(r); }, config);
    auto from = [](const char* client) {
        return request("GET", "/held", std::string("X-Forwarded-For: ") + client + "\r\n");
    };
    // The proxy's own connections are many; each client behind it has two requests at a time.
    std::vector<RawClient> proxy;
    // Five connections from one address under a limit of 2: they are accepted because the proxy's
    // own connections are not what is counted.
    for (int i = 0; i < 5; ++i) proxy.emplace_back(layer.port());
    proxy[0].send(from("203.0.113.5"));
    proxy[1].send(from("203.0.113.5"));
    proxy[2].send(from("203.0.113.6"));
    ASSERT_TRUE(held.waitFor(3));
    proxy[3].send(from("203.0.113.5"));
    RawReply refused = proxy[3].read();
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(errorCode(refused), "TOO_MANY_CONNECTIONS");
    // The refusal ends only that client's request: the proxy's connection goes on.
    proxy[3].send(request("GET", "/ping", "X-Forwarded-For: 203.0.113.7\r\n"));
    EXPECT_EQ(proxy[3].read().status, 204);
    proxy[4].send(from("203.0.113.6"));
    ASSERT_TRUE(held.waitFor(4));
    held.release();
    for (int i : {0, 1, 2, 4}) EXPECT_EQ(proxy[size_t(i)].read().status, 204) << i;
    // Done, its requests no longer count.
    proxy[0].send(from("203.0.113.5"));
    // The client had two requests in progress before; had they stayed counted, this one would get
    // a 503.
    EXPECT_EQ(proxy[0].read().status, 204);
}

// Holds thousands of idle keep-alive connections: they cost memory, not threads, and a new
// client is still answered.
TEST(Http, ThousandsOfIdleConnectionsLeaveRoomForNewClients) {
    constexpr int kConnections = 5000;
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    // Client and server share this process, so each connection takes two descriptors: 10000 for
    // the connections and 200 for the rest. The soft limit can be raised no further than the hard
    // one, and the test is skipped if that leaves less than 10100.
    if (lim.rlim_cur < kConnections * 2 + 200) {
        lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, kConnections * 2 + 200);
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    if (lim.rlim_cur < kConnections * 2 + 100) GTEST_SKIP() << "descriptor limit too low";
    ServerConfig config = cheapConfig(nullptr);
    config.maxConnectionsPerAddress = kConnections * 2;
    Backend backend(config);
    // Linux lists one entry per thread of the process in this directory, so counting entries
    // counts threads.
    auto threads = [] {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    // Taken once the backend is up, so its own threads are in the count and a later difference can
    // come only from the connections.
    size_t before = threads();
    std::vector<RawClient> held;
    held.reserve(kConnections);
    // The requests are all sent before the first reply is read, so the connections are open
    // together and not one after another.
    for (int i = 0; i < kConnections; ++i) {
        held.emplace_back(backend.port());
        ASSERT_TRUE(held.back().connected()) << i;
        held.back().send(request("GET", "/v1/ping"));
    }
    for (auto& c : held) ASSERT_EQ(c.read().status, 204);
    EXPECT_EQ(backend.server().server().http().connections(), size_t(kConnections));
    EXPECT_EQ(threads(), before);
    EXPECT_EQ(backend.get("/v1/ping").status, 204);
    Json u = backend.signUp("late@example.com");
    EXPECT_TRUE(u.contains("idToken"));
}

TEST(Http, SlowHandlersDoNotHoldTheNetwork) {
    // Declared before the layer because the slow handler uses them by reference, and the layer's
    // destructor must end the server while they still exist.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    ServerConfig config;
    // With a single network thread, a handler run on it would stop /fast from being read at all.
    // Of the two workers one blocks in /slow and the other serves /fast.
    config.networkThreads = 1;
    config.threads = 2;
    Layer layer(
        [&](http::Router& r) {
            r.get("/slow", [&](const http::Request&, http::Response& res) {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return release; });
                res.status = 204;
            });
            r.get("/fast", [](const http::Request&, http::Response& res) { res.status = 204; });
        },
        config);
    RawClient slow(layer.port());
    slow.send(request("GET", "/slow"));
    RawClient fast(layer.port());
    for (int i = 0; i < 20; ++i) {
        fast.send(request("GET", "/fast"));
        EXPECT_EQ(fast.read().status, 204);
    }
    {
        // The flag changes under the lock, so the handler cannot check it, miss the notification
        // and then sleep for good.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ(slow.read().status, 204);
}

TEST(Http, RouterMatchesPlaceholdersAndAnswers404) {
    Layer layer([](http::Router& r) {
        auto echo = [](const http::Request& req, http::Response& res) {
            // The replies are compared as text below, so the keys must come out in the order
            // written here: captures, q, has.
            Json j = {
                {"captures", req.captures}, {"q", req.param("q")}, {"has", req.hasParam("q")}};
            res.setContent(j.dump(), "application/json");
        };
        r.get("/a/{}/b", echo);
        r.get("/rest/*", echo);
        r.post("/a/{}/b", [](const http::Request&, http::Response& res) { res.status = 201; });
    });
    RawClient c(layer.port());
    // A null body means that the router's NOT_FOUND is expected. The cases pin down the matching:
    // a {} takes exactly one segment and not an empty one, while * takes the rest, slashes
    // included, and may be empty. Escapes are decoded in path and query, and + becomes a space in
    // the query. A known path with another method is a 404 too.
    struct Case {
        std::string method, target;
        int status;
        const char* body;
    } cases[] = {
        {"GET", "/a/x%20y/b?q=1+2%21", 200, R"({"captures":["x y"],"q":"1 2!","has":true})"},
        {"POST", "/a/x/b", 201, ""},
        {"GET", "/a//b", 404, nullptr},
        {"GET", "/a/x/b/c", 404, nullptr},
        {"PUT", "/a/x/b", 404, nullptr},
        {"GET", "/rest/", 200, R"({"captures":[""],"q":"","has":false})"},
        {"GET", "/rest/p/q", 200, R"({"captures":["p/q"],"q":"","has":false})"},
    };
    for (auto& k : cases) {
        c.send(request(k.method, k.target, k.method == "GET" ? "" : "Content-Length: 0\r\n"));
        RawReply r = c.read();
        EXPECT_EQ(r.status, k.status) << k.method << " " << k.target;
        if (k.body)
            EXPECT_EQ(r.body, k.body) << k.target;
        else
            EXPECT_EQ(errorCode(r), "NOT_FOUND") << k.target;
    }
}

// A reply written over time, as a push stream is: events arrive as they are written, a writer
// that outruns its reader is told to wait, and a reader that leaves is noticed.
TEST(Http, StreamedRepliesCarryBackPressureAndCloseDetection) {
    // Shared between the server's callbacks and the test's thread, under m. It is declared before
    // the layer so that the callbacks never outlive it.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        std::shared_ptr<http::Stream> stream;
        bool closed = false;
        int writable = 0;
    } s;
    Layer layer([&](http::Router& r) {
        r.get("/events", [&](const http::Request&, http::Response& res) {
            res.setHeader("Content-Type", "text/event-stream");
            // The handler returns at once and the stream is handed to the test's thread, which
            // writes to it from outside the server. onClose is set before the stream is published,
            // so a close cannot slip by unnoticed.
            res.stream = [&](std::shared_ptr<http::Stream> st) {
                st->onClose([&] {
                    std::lock_guard lock(s.m);
                    s.closed = true;
                    s.cv.notify_all();
                });
                std::lock_guard lock(s.m);
                s.stream = st;
                s.cv.notify_all();
            };
        });
    });
    auto waitFor = [&](auto pred) {
        std::unique_lock lock(s.m);
        return s.cv.wait_for(lock, std::chrono::seconds(10), pred);
    };
    RawClient c(layer.port());
    c.send(request("GET", "/events"));
    ASSERT_TRUE(waitFor([&] { return s.stream != nullptr; }));
    std::string got = c.readSome();
    EXPECT_NE(got.find("200 OK"), std::string::npos) << got;
    EXPECT_NE(got.find("Transfer-Encoding: chunked"), std::string::npos) << got;
    EXPECT_NE(got.find("text/event-stream"), std::string::npos) << got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.stream->write("data: " + std::to_string(i) + "\n\n"));
        std::string chunk = c.readSome();
        EXPECT_NE(chunk.find("data: " + std::to_string(i)), std::string::npos) << chunk;
    }
    // The reader stops reading: the writer is told to wait, and the queue stays bounded.
    std::string block(16 * 1024, 'x');
    // Counts the writes that returned true. The bound of 10000 blocks, about 160 MB, stops the
    // loop if back pressure never comes.
    int accepted = 0;
    while (s.stream->write(block) && accepted < 10000) ++accepted;
    EXPECT_LT(accepted, 10000);
    EXPECT_LT(s.stream->buffered(), size_t(1024 * 1024));
    // Set after a write has returned false, since it is the signal that writing may go on again.
    s.stream->onWritable([&] {
        std::lock_guard lock(s.m);
        ++s.writable;
        s.cv.notify_all();
    });
    // Reading again drains the queue and wakes the writer.
    size_t drained = 0, written = size_t(accepted + 1) * block.size();
    while (drained < written) {
        std::string more = c.readSome(2000);
        if (more.empty()) break;
        drained += more.size();
    }
    // Exactly 1: the callback runs once for the drained queue, not for each piece that goes out.
    EXPECT_TRUE(waitFor([&] { return s.writable == 1; }));
    EXPECT_FALSE(s.stream->closed());
    // The reader leaves: the writer learns it without writing.
    c.close();
    // Nothing is written after the client closes, so the server has to notice by watching the
    // socket and not through a failed send.
    EXPECT_TRUE(waitFor([&] { return s.closed; }));
    EXPECT_TRUE(s.stream->closed());
    EXPECT_FALSE(s.stream->write("data: late\n\n"));
    EXPECT_TRUE(quillo_test::eventually("every connection closed",
                                        [&] { return layer.http().connections() == 0; }));
}

TEST(Http, ClosingAStreamEndsTheReply) {
    Layer layer([](http::Router& r) {
        r.get("/once", [](const http::Request&, http::Response& res) {
            // Writes and closes inside the callback itself, before the client has read anything:
            // what is queued must still go out ahead of the end. The length is not known when the
            // head is sent, hence the chunked body, and the connection closes after it.
            res.stream = [](std::shared_ptr<http::Stream> st) {
                st->write("hello ");
                st->write("world");
                st->close();
            };
        });
    });
    RawClient c(layer.port());
    c.send(request("GET", "/once"));
    RawReply r = c.read();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.chunked);
    EXPECT_EQ(r.body, "hello world");
    EXPECT_TRUE(c.closedByPeer());
}

// The game's exit: an idle kept-alive connection does not hold up the stop.
TEST(Http, StopDoesNotWaitForIdleConnections) {
    ServerConfig config = cheapConfig(nullptr);
    // An hour, far beyond the 30 seconds allowed below, so a stop that waited for the idle
    // deadline could not pass.
    config.keepAliveSeconds = 3600;
    auto backend = std::make_unique<Backend>(config);
    RawClient c(backend->port());
    c.send(request("GET", "/v1/ping"));
    ASSERT_EQ(c.read().status, 204);
    // The backend is destroyed on another thread so that the time it takes can be measured from
    // here.
    auto done = std::async(std::launch::async, [&] { backend.reset(); });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(c.closedByPeer());
}

// Stopping lets a request in progress finish and answers it.
// Each case: a request in progress when the server stops, held by its handler or deferred.
TEST(Http, StopAnswersRequestsInProgress) {
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred reply" : "handler still running");
        std::promise<void> entered;
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::function<void()> finish;
        auto layer = std::make_unique<Layer>([&](http::Router& r) {
            r.get("/slow", [&](const http::Request&, http::Response& res) {
                if (deferred) {
                    // `finish` uses the response after the handler has returned, which holds
                    // because a deferred response lives until done() is called. It is stored
                    // before `entered` is set, so the test's thread finds it ready once its wait
                    // ends.
                    auto done = res.later();
                    finish = [&res, done] {
                        res.setContent("done", "text/plain");
                        done();
                    };
                    entered.set_value();
                    return;
                }
                entered.set_value();
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return release; });
                res.setContent("done", "text/plain");
            });
        });
        RawClient c(layer->port());
        c.send(request("GET", "/slow"));
        entered.get_future().wait();
        // Called here so that the stop is certain to have begun before the request is finished.
        // The Layer's destructor calls it a second time, which must do no harm.
        layer->http().stop();
        // On another thread, because the destructor joins the server's thread, which is still
        // waiting for this request. Destroying the layer here would block before the lines below
        // could release it.
        auto stopping = std::async(std::launch::async, [&] { layer.reset(); });
        if (deferred) {
            std::thread(finish).join();
        } else {
            {
                std::lock_guard lock(m);
                release = true;
            }
            cv.notify_all();
        }
        RawReply r = c.read();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "done");
        // Tells the client that the connection will not be kept, as the server is stopping.
        EXPECT_EQ(r.header("Connection"), "close");
        EXPECT_EQ(stopping.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
}

// A deferred reply holds no worker: with one worker, other requests are answered meanwhile,
// and the reply still keeps its place among pipelined ones.
TEST(Http, DeferredRepliesHoldNoWorkerAndKeepTheirOrder) {
    std::mutex m;
    std::condition_variable cv;
    std::function<void()> finish;
    ServerConfig config;
    config.networkThreads = 1;
    // The point of the test: if the deferred request kept the one worker, /now on the second
    // connection would never be answered.
    config.threads = 1;
    Layer layer(
        [&](http::Router& r) {
            r.get("/later", [&](const http::Request&, http::Response& res) {
                auto done = res.later();
                std::lock_guard lock(m);
                finish = [&res, done] {
                    res.setContent("later", "text/plain");
                    done();
                };
                cv.notify_all();
            });
            r.get("/now", [](const http::Request&, http::Response& res) {
                res.setContent("now", "text/plain");
            });
        },
        config);
    RawClient a(layer.port());
    // Both requests go out together, so the reply to /now may be ready long before the one to
    // /later and has to be held back.
    a.send(request("GET", "/later") + request("GET", "/now"));
    {
        std::unique_lock lock(m);
        // Waits until the handler has stored `finish`; calling it while still empty would throw.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return bool(finish); }));
    }
    RawClient b(layer.port());
    b.send(request("GET", "/now"));
    EXPECT_EQ(b.read().body, "now");
    std::thread(finish).join();  // from a thread that is neither a worker nor the network's
    EXPECT_EQ(a.read().body, "later");
    EXPECT_EQ(a.read().body, "now");
}

// The previous transport and direct callers cannot wait for a deferred reply: the router
// returns with it finished.
TEST(Http, RouterFinishesADeferredReplyForATransportThatCannotWait) {
    http::Router router;
    std::thread finisher;
    router.get("/later", [&](const http::Request&, http::Response& res) {
        auto done = res.later();
        // May call done() before or after the handler returns, and the router has to cope with
        // both.
        finisher = std::thread([&res, done] {
            res.status = 202;
            done();
        });
    });
    http::Request req;
    req.method = "GET";
    req.path = "/later";
    http::Response res;
    // Returns only after done() has run, so the status set by the other thread can be read on the
    // next line without further locking.
    router.handle(req, res);
    EXPECT_EQ(res.status, 202);
    // This is the response's own member, not the thread of the same name above.
    EXPECT_FALSE(res.finisher);
    finisher.join();
}

}  // namespace
}  // namespace quillo::server::test
