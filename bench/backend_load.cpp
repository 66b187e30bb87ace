// Load on the backend over loopback, measured from outside its process. The backend runs pinned
// to two cores (BENCH_CORES, default 0,1); the load comes from wrk and from our own clients on
// the other cores (or BENCH_LOAD_CORES). In one run:
//   - nginx serving a file the size of a player record on the same cores: the reference;
//   - a minimal Boost.Beast server answering every request from memory: the stack's ceiling;
//   - reads and changing writes of player records, 64 keep-alive clients, on this HTTP layer and
//     on the previous one (cpp-httplib, the same routes), as ratios;
//   - a mixed load of 32 readers and 32 writers;
//   - 200 keep-alive clients for BENCH_FAIR_SECONDS (default 60): each client's share,
//     p99 and the backend's memory over time;
//   - that writes reach the disk (fdatasync calls counted with strace);
//   - sign-ins at the default password cost;
//   - the shape a real game has (BENCH_PLAYERS, 10,000): players with 1 KB records and tokens
//     of their own, read whole and by a leaf, and 32 writers of whole records beside 32 readers;
//     a 116 KB record read whole after a leaf write inside it, against the same record as
//     written; and 60 readers of 1 KB records beside 4 of the 116 KB one, against them alone.
//     nginx serves each reply's bytes as the reference.
// BENCH_BASELINE=PATH runs another build of this program's service beside as "before".
// Needs wrk and nginx (apt-get install wrk nginx-light); strace for the fdatasync count.
#include <utility>  // before Asio: Boost 1.74's coroutine support needs std::exchange declared
//
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/HttplibAdapter.h"
#include "bench/LoadKit.h"
#include "server/Server.h"
#include "server/store/JsonTree.h"
#include "server/store/Open.h"

using namespace quillo::server;
using Clock = std::chrono::steady_clock;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
namespace fs = std::filesystem;

namespace {

using quillo::bench::Child;
using quillo::bench::env;
using quillo::bench::fmt;
using quillo::bench::have;
using quillo::bench::median;
using quillo::bench::parseWrk;
using quillo::bench::Ratio;
using quillo::bench::ratio;
using quillo::bench::record;
using quillo::bench::run;
using quillo::bench::User;
using quillo::bench::WrkResult;

const std::string kServerCores = env("BENCH_CORES", "0,1");
const int kFairSeconds = std::atoi(env("BENCH_FAIR_SECONDS", "60").c_str());
// Each of the 200 clients asks this often, as a running game does; a closed loop with no pause
// would only measure the queue (latency = clients / throughput).
const int kFairRate = std::atoi(env("BENCH_FAIR_RATE", "50").c_str());
const int kPhaseSeconds = std::atoi(env("BENCH_SECONDS", "5").c_str());
const int kRounds = std::max(1, std::atoi(env("BENCH_ROUNDS", "3").c_str()));
constexpr int kUsers = 64;
// The shape a real game has: this many players, each with a 1 KB record and a token of its own
// (BENCH_PLAYERS; BENCH_MANY=0 skips it, BENCH_SMALL=0 skips the 64-player shape).
const int kPlayers = std::max(64, std::atoi(env("BENCH_PLAYERS", "10000").c_str()));
const bool kMany = env("BENCH_MANY", "1") != "0";
const bool kSmall = env("BENCH_SMALL", "1") != "0";
constexpr size_t kRecordBytes = 1024;
// A record grown to about 116 KB (2001 nodes), and the leaf its owner sets once.
constexpr size_t kBigLeafBytes = 100;

long rssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Samples a process's memory while a phase runs.
class RssSampler {
  public:
    explicit RssSampler(pid_t pid)
        : pid_(pid), thread_([this] {
              while (!done_) {
                  long kb = rssKb(pid_);
                  {
                      std::lock_guard lock(m_);
                      samples_.push_back(kb);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    ~RssSampler() { finish(); }
    std::vector<long> finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(m_);
        return samples_;
    }

  private:
    pid_t pid_;
    std::atomic<bool> done_{false};
    std::mutex m_;
    std::vector<long> samples_;
    std::thread thread_;
};

std::string wrkCommand(int port, int connections, const std::string& script, int seconds,
                       const std::string& path = "/") {
    int threads = std::min(connections, std::max(2, int(std::thread::hardware_concurrency()) / 2));
    return "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
           std::to_string(seconds) + "s --latency --timeout 10s" +
           (script.empty() ? "" : " -s " + script) + " http://127.0.0.1:" + std::to_string(port) +
           path + " 2>&1";
}

WrkResult wrk(pid_t server, int port, int connections, const std::string& script,
              const std::string& path = "/") {
    RssSampler rss(server);
    std::string out = run(wrkCommand(port, connections, script, kPhaseSeconds, path));
    auto samples = rss.finish();
    WrkResult r = parseWrk(out);
    for (long s : samples) r.maxRssKb = std::max(r.maxRssKb, s);
    if (r.perSecond == 0) std::fprintf(stderr, "wrk said:\n%s\n", out.c_str());
    return r;
}

// Two wrk loads at once; each keeps its own figures.
std::pair<WrkResult, WrkResult> wrkBeside(pid_t server, int port, const std::string& a,
                                          int connectionsA, const std::string& b,
                                          int connectionsB) {
    RssSampler rss(server);
    std::string outB;
    std::thread tb([&] { outB = run(wrkCommand(port, connectionsB, b, kPhaseSeconds)); });
    std::string outA = run(wrkCommand(port, connectionsA, a, kPhaseSeconds));
    tb.join();
    auto samples = rss.finish();
    auto ra = parseWrk(outA), rb = parseWrk(outB);
    for (long s : samples) ra.maxRssKb = rb.maxRssKb = std::max(ra.maxRssKb, s);
    return {ra, rb};
}
std::pair<WrkResult, WrkResult> wrkPair(pid_t server, int port, const std::string& a,
                                        const std::string& b, int connections) {
    return wrkBeside(server, port, a, connections, b, connections);
}

std::string usersTable(const std::vector<User>& users) {
    std::string table = "users = {\n";
    for (auto& u : users) table += "  {\"" + u.uid + "\", \"Bearer " + u.token + "\"},\n";
    return table + "}\n";
}

// Reads of each user's record, or of `below` inside it, the next user each time. Requests are
// made once in init(): wrk is then as cheap per request as with a fixed URL.
void writeReadScript(const std::string& file, const std::vector<User>& users,
                     const std::string& below = "") {
    std::ofstream(file) << usersTable(users) << quillo::bench::kWrkThreads << R"(
local reqs = {}
function init(args)
  for i, u in ipairs(users) do
    reqs[i] = wrk.format("GET", "/v1/db/OyunVerileri/" .. u[1] .. ")"
                        << below << R"(", {["Authorization"] = u[2]})
  end
end
function request()
  counter = counter + 1
  return reqs[(counter + (tid or 0) * 7) % #reqs + 1]
end
)";
}

// Whole-record writes, the next user each time, each with a new ticket value of a fixed width
// (so the head is made once too); `body` is the record with the ticket 1000000000.
void writeWriteScript(const std::string& file, const std::vector<User>& users,
                      const std::string& body) {
    size_t at = body.find("1000000000");
    std::string before = body.substr(0, at), after = body.substr(at + 10);
    auto quote = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
        return out + "\"";
    };
    std::ofstream(file) << usersTable(users) << quillo::bench::kWrkThreads
                        << "local before = " << quote(before) << "\nlocal after = " << quote(after)
                        << "\nlocal length = " << body.size() << R"(
local heads = {}
function init(args)
  for i, u in ipairs(users) do
    heads[i] = "PUT /v1/db/OyunVerileri/" .. u[1] .. " HTTP/1.1\r\nHost: b\r\nAuthorization: " ..
               u[2] .. "\r\nContent-Type: application/json\r\nContent-Length: " .. length ..
               "\r\n\r\n"
  end
end
function request()
  counter = counter + 1
  local i = (counter + (tid or 0) * 7) % #heads + 1
  return heads[i] .. before .. tostring(1000000000 + counter * 64 + (tid or 0)) .. after
end
)";
}

// wrk scripts of the 64 players: reads, writes and sign-ins.
void writeScripts(const std::string& dir, const std::vector<User>& users) {
    writeReadScript(dir + "/reads.lua", users);
    writeWriteScript(dir + "/writes.lua", users, record(1000000000));
    std::string signins = "emails = {\n";
    for (auto& u : users) signins += "  \"" + u.email + "\",\n";
    signins += "}\n";
    // Threads start apart, so parallel clients sign in to different accounts (the same account
    // from the same address at once would be throttled).
    std::ofstream(dir + "/signins.lua") << signins << quillo::bench::kWrkThreads << R"(
function request()
  counter = counter + 1
  local e = emails[(counter + (tid or 0) * 7) % #emails + 1]
  return wrk.format("POST", "/v1/auth/signIn", {["Content-Type"] = "application/json"},
                    '{"email":"' .. e .. '","password":"bench-pass"}')
end
)";
}

// Blocking keep-alive HTTP client for the fairness load.
class Conn {
  public:
    explicit Conn(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
    }
    ~Conn() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // One request; the reply's status, 0 on failure.
    int roundTrip(const std::string& request) {
        if (fd_ < 0 ||
            ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return 0;
        for (;;) {
            size_t end = in_.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t cl = in_.find("Content-Length: ");
                size_t length = cl < end ? std::stoul(in_.substr(cl + 16)) : 0;
                if (in_.size() >= end + 4 + length) {
                    int status = std::atoi(in_.c_str() + 9);
                    in_.erase(0, end + 4 + length);
                    return status;
                }
            }
            char buf[8192];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return 0;
            in_.append(buf, size_t(n));
        }
    }

  private:
    int fd_ = -1;
    std::string in_;
};

struct Fairness {
    long minCount = 0, medianCount = 0;
    double p99Ms = 0, perSecond = 0;
    long errors = 0;
    long rssEarlyKb = 0, rssLateKb = 0;
};

Fairness fairLoad(pid_t server, int port, const std::vector<User>& users, int clients,
                  int seconds) {
    std::vector<long> counts(clients, 0);
    std::vector<std::vector<float>> lat(clients);
    std::atomic<long> errors{0};
    std::atomic<bool> go{false};
    auto end = Clock::now() + std::chrono::seconds(seconds) + std::chrono::milliseconds(500);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            Conn conn(port);
            const User& u = users[c % users.size()];
            std::string req = "GET /v1/db/OyunVerileri/" + u.uid +
                              " HTTP/1.1\r\nHost: b\r\nAuthorization: Bearer " + u.token +
                              "\r\n\r\n";
            lat[c].reserve(size_t(seconds) * size_t(kFairRate + 1));
            while (!go) std::this_thread::yield();
            auto period = std::chrono::nanoseconds(1'000'000'000LL / std::max(1, kFairRate));
            // Spread the clients over one period so they do not all ask at once.
            auto next = Clock::now() + period * c / clients;
            while (Clock::now() < end) {
                std::this_thread::sleep_until(next);
                next += period;
                auto t0 = Clock::now();
                int status = conn.roundTrip(req);
                if (status != 200) {
                    ++errors;
                    conn = Conn(port);
                    continue;
                }
                lat[c].push_back(
                    float(std::chrono::duration<double, std::milli>(Clock::now() - t0).count()));
                ++counts[c];
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all connected
    RssSampler rss(server);
    auto start = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    auto samples = rss.finish();
    Fairness f;
    std::vector<long> sorted = counts;
    std::sort(sorted.begin(), sorted.end());
    f.minCount = sorted.front();
    f.medianCount = sorted[sorted.size() / 2];
    std::vector<float> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    if (!all.empty()) f.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    long total = 0;
    for (long c : counts) total += c;
    f.perSecond = total / secs;
    f.errors = errors;
    // Memory: the highest sample of the first and of the last tenth of the run.
    size_t tenth = std::max<size_t>(1, samples.size() / 10);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i < tenth) f.rssEarlyKb = std::max(f.rssEarlyKb, samples[i]);
        if (i + tenth >= samples.size()) f.rssLateKb = std::max(f.rssLateKb, samples[i]);
    }
    return f;
}

// The least a server on this HTTP stack can do: Boost.Beast answering every request with a
// record from memory on one network thread per core, with no routes, no workers and no store.
// What it reaches against nginx bounds what the service can.
net::awaitable<void> echoSession(tcp::socket socket) {
    beast::flat_buffer buf;
    const std::string body = record(12345);
    for (;;) {
        bhttp::request<bhttp::string_body> req;
        beast::error_code ec;
        co_await bhttp::async_read(socket, buf, req, net::redirect_error(net::use_awaitable, ec));
        if (ec) break;
        bhttp::response<bhttp::string_body> res{bhttp::status::ok, req.version()};
        res.set(bhttp::field::content_type, "application/json");
        res.body() = body;
        res.keep_alive(req.keep_alive());
        res.prepare_payload();
        co_await bhttp::async_write(socket, res, net::redirect_error(net::use_awaitable, ec));
        if (ec || !req.keep_alive()) break;
    }
}

int serveEcho(const std::string& portFile, const std::function<void(int)>& writePort) {
    int threads = std::max(1, int(std::count(kServerCores.begin(), kServerCores.end(), ',')) + 1);
    std::vector<std::unique_ptr<net::io_context>> contexts;
    for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<net::io_context>(1));
    tcp::acceptor acceptor(*contexts[0], {net::ip::make_address("127.0.0.1"), 0});
    auto accept = [&]() -> net::awaitable<void> {
        for (size_t next = 0;; ++next) {
            auto& ioc = *contexts[next % contexts.size()];
            tcp::socket socket = co_await acceptor.async_accept(ioc, net::use_awaitable);
            socket.set_option(tcp::no_delay(true));
            net::co_spawn(ioc, echoSession(std::move(socket)), net::detached);
        }
    };
    net::co_spawn(*contexts[0], accept(), net::detached);
    std::vector<std::optional<net::executor_work_guard<net::io_context::executor_type>>> guards;
    for (auto& c : contexts) guards.emplace_back(c->get_executor());
    writePort(acceptor.local_endpoint().port());
    (void)portFile;
    std::vector<std::thread> run;
    for (auto& c : contexts) run.emplace_back([&c] { c->run(); });
    for (auto& t : run) t.join();
    return 0;
}

// The server side: `bench_backend_load --serve beast|httplib|echo DIR PORTFILE`.
int serve(const std::string& layer, const std::string& dir, const std::string& portFile) {
    signal(SIGPIPE, SIG_IGN);
    if (layer == "echo") {
        return serveEcho(portFile, [&](int port) {
            std::ofstream(portFile + ".tmp") << port << "\n";
            std::rename((portFile + ".tmp").c_str(), portFile.c_str());
        });
    }
    ServerConfig config;  // the defaults: full sync, default password cost
    config.dataDir = dir;
    config.signInMaxFailuresPerAddress = 1 << 30;
    config.signUpsPerAddressPerHour = 0;  // every player of the bench signs up from loopback
    config.maxConnectionsPerAddress = 1000;
    config.configFetchesPerMinute = 0;
    if (const char* t = std::getenv("BENCH_THREADS")) config.threads = std::atoi(t);
    if (const char* t = std::getenv("BENCH_NET")) config.networkThreads = std::atoi(t);
    // Only to sign up the many players of the realistic shape quickly; measured services keep
    // the default cost.
    if (env("BENCH_CHEAP_PASSWORDS", "0") == "1") {
        config.passwordOpsLimit = 1;
        config.passwordMemLimit = 8192;
    }
    Server server(config, openStore("sqlite:" + dir + "/backend.sqlite", config.fullSync,
                                    config.readerCount()));
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    auto writePort = [&](int port) {
        std::ofstream(portFile + ".tmp") << port << "\n";
        std::rename((portFile + ".tmp").c_str(), portFile.c_str());
    };
    if (layer == "httplib") {
        httplib::Server http;
        int port = quillo::bench::serveWithHttplib(http, server.router(), config.maxBodyBytes);
        std::thread t([&] { http.listen_after_bind(); });
        writePort(port);
        int sig = 0;
        sigwait(&stop, &sig);
        http.stop();
        t.join();
        return 0;
    }
    int port = server.bind("127.0.0.1", 0);
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stop, &sig);
        server.stop();
    });
    writePort(port);
    server.run();
    waiter.join();
    return 0;
}

void line(const char* name, const WrkResult& r) {
    std::printf("  %-34s %9.0f /s  p50 %6.2f ms  p99 %6.2f ms  errors %ld  rss %5.1f MB\n", name,
                r.perSecond, r.p50Ms, r.p99Ms, r.errors, r.maxRssKb / 1024.0);
}

const char* verdict(bool ok) {
    return ok ? "met" : "MISSED";
}

int goalsMet = 0, goalsMissed = 0;
void goal(const char* name, const std::string& figure, const char* target, bool ok) {
    std::printf("  %-30s %-26s goal %-22s %s\n", name, figure.c_str(), target, verdict(ok));
    (ok ? goalsMet : goalsMissed)++;
}

// The realistic shape on one layer: a service of its own on a store of kPlayers players with
// 1 KB records, and two players whose records grew to about 116 KB: one as written whole (its
// text stored), one after a leaf write inside it.
struct Many {
    std::string dir;
    Child server;
    std::vector<User> players;
    std::vector<WrkResult> reads, leafReads, mixedReads, mixedWrites;
    std::vector<WrkResult> wholeOne, leafedOne, leafed64, smallAlone, smallBeside, bigBeside;
};

// Signs the players up on a service with the cheapest password hashes (the measured one keeps
// the default cost), then starts the measured service on the same store.
bool seedMany(Many& m, const std::string& binary, const std::string& serveAs) {
    fs::create_directories(m.dir);
    std::vector<std::string> args{"taskset", "-c",    kServerCores, binary,
                                  "--serve", serveAs, m.dir,        m.dir + "/port"};
    std::vector<User> big;
    {
        setenv("BENCH_CHEAP_PASSWORDS", "1", 1);
        Child seeding;
        seeding.start(args, m.dir + "/port");
        unsetenv("BENCH_CHEAP_PASSWORDS");
        if (seeding.port == 0) return false;
        m.players = quillo::bench::signUpUsers(seeding.port, kPlayers, "many", 120, 16, [](int c) {
            return quillo::bench::recordOfSize(c, kRecordBytes);
        });
        big = quillo::bench::signUpUsers(seeding.port, 2, "big", 120, 1, [](int) {
            return quillo::bench::bigRecord(kBigLeafBytes);
        });
        if (m.players.empty() || big.size() != 2) return false;
        httplib::Client cli("127.0.0.1", seeding.port);
        auto r = cli.Put(("/v1/db/OyunVerileri/" + big[1].uid + "/m500/v").c_str(),
                         {{"Authorization", "Bearer " + big[1].token}},
                         Json(std::string(kBigLeafBytes, 'y')).dump(), "application/json");
        if (!r || r->status != 204) return false;
    }
    m.server.start(args, m.dir + "/port");
    if (m.server.port == 0) return false;
    writeReadScript(m.dir + "/reads.lua", m.players);
    writeReadScript(m.dir + "/leaf.lua", m.players, "/ticket");
    writeWriteScript(m.dir + "/writes.lua", m.players,
                     quillo::bench::recordOfSize(1000000000, kRecordBytes));
    writeReadScript(m.dir + "/whole.lua", {big[0]});
    writeReadScript(m.dir + "/leafed.lua", {big[1]});
    return true;
}

// Per-round ratios of what one request of a costs against one of b (b's rate over a's).
Ratio costRatio(const std::vector<WrkResult>& a, const std::vector<WrkResult>& b) {
    return ratio(b, a);
}

// The disk's own answer to a sync, as the store's writer asks for it: 200 times a few pages
// written to a file of the stores' folder and fdatasync; the times in ms, sorted.
std::vector<double> diskSyncs(const std::string& dir) {
    std::vector<double> ms;
    std::string path = dir + "/syncs.bin";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return ms;
    std::string pages(4 * 4096, 'w');
    for (int i = 0; i < 200; ++i) {
        if (::pwrite(fd, pages.data(), pages.size(), off_t(i % 64) * off_t(pages.size())) < 0)
            break;
        auto t0 = std::chrono::steady_clock::now();
        ::fdatasync(fd);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    ::close(fd);
    fs::remove(path);
    std::sort(ms.begin(), ms.end());
    return ms;
}

double at(const std::vector<double>& sorted, double p) {
    return sorted.empty() ? 0
                          : sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--serve") return serve(argv[2], argv[3], argv[4]);
    if (!have("wrk") || !have("nginx")) {
        std::printf("needs wrk and nginx: apt-get install wrk nginx-light\n");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string self = fs::canonical("/proc/self/exe").string();
    auto root = fs::temp_directory_path() / ("quillo-bench-backend-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::string load = quillo::bench::loadCores(kServerCores);
    quillo::bench::pinSelf(load);  // wrk and our clients inherit this
    std::printf(
        "backend load: server on cores %s, load on %s, %d and %d players, %d rounds of %d s "
        "phases (medians; ratios are per round, median [lowest-highest])\n",
        kServerCores.c_str(), load.c_str(), kUsers, kPlayers, kRounds, kPhaseSeconds);

    // The layers and the references run side by side on the same cores and take turns, round
    // after round, so that a busy machine slows each of them alike; each figure is the median
    // round. BENCH_BASELINE names another build of this program whose service runs beside as
    // "before" (say, main before a change).
    struct Layer {
        std::string name, title, binary, serveAs;
        std::string dir;
        Child server;
        std::vector<User> users;
        std::vector<WrkResult> reads, writes, mixedReads, mixedWrites;
        long fdatasyncs = -1, writesTraced = 0;
        bool small = true;  // the 64-player shape
        std::unique_ptr<Many> many;
    };
    std::vector<Layer> layers(2);
    layers[0].name = "beast";
    layers[0].title = "this HTTP layer (Boost.Beast)";
    layers[0].binary = self;
    layers[0].serveAs = "beast";
    layers[1].name = "httplib";
    layers[1].title = "previous HTTP layer (cpp-httplib)";
    layers[1].binary = self;
    layers[1].serveAs = "httplib";
    std::string baseline = env("BENCH_BASELINE", "");
    if (!baseline.empty()) {
        layers.emplace_back();
        layers.back().name = "before";
        layers.back().title = "before (" + baseline + ")";
        layers.back().binary = baseline;
        layers.back().serveAs = "beast";
    }
    for (auto& layer : layers) {
        layer.dir = (root / layer.name).string();
        fs::create_directories(layer.dir);
        layer.small = kSmall;
        if (kMany && layer.name != "httplib") {
            layer.many = std::make_unique<Many>();
            layer.many->dir = layer.dir + "/many";
            if (!seedMany(*layer.many, layer.binary, layer.serveAs)) {
                std::printf("%s: the %d players were not signed up\n", layer.name.c_str(),
                            kPlayers);
                return 1;
            }
        }
        if (!layer.small) continue;
        layer.server.start({"taskset", "-c", kServerCores, layer.binary, "--serve", layer.serveAs,
                            layer.dir, layer.dir + "/port"},
                           layer.dir + "/port");
        if (layer.server.port == 0) {
            std::printf("%s: the server did not start\n", layer.name.c_str());
            return 1;
        }
        layer.users = quillo::bench::signUpUsers(layer.server.port, kUsers, "player", 120);
        if (layer.users.empty()) {
            std::printf("%s: sign-up failed\n", layer.name.c_str());
            return 1;
        }
        writeScripts(layer.dir, layer.users);
    }
    std::erase_if(layers, [](const Layer& l) { return !l.small && !l.many; });
    if (layers.empty()) return std::printf("nothing to measure\n"), 1;
    auto& beast = layers[0];

    // The least this HTTP stack can do, asked the same requests as the service's reads.
    std::string echoDir = (root / "echo").string();
    fs::create_directories(echoDir);
    Child echo;
    if (kSmall)
        echo.start(
            {"taskset", "-c", kServerCores, self, "--serve", "echo", echoDir, echoDir + "/port"},
            echoDir + "/port");

    // The reference: nginx serving files of the replies' sizes on the same cores: a record of
    // the 64 players, a 1 KB record, a leaf, the 116 KB record.
    std::string ngx = (root / "nginx").string();
    fs::create_directories(ngx + "/www");
    std::ofstream(ngx + "/www/record.json") << record(12345);
    std::ofstream(ngx + "/www/record1k.json") << quillo::bench::recordOfSize(12345, kRecordBytes);
    std::ofstream(ngx + "/www/leaf.json") << kPlayers / 2;
    std::ofstream(ngx + "/www/big.json") << quillo::bench::bigRecord(kBigLeafBytes);
    Child nginxServer;
    int ngxPort =
        quillo::bench::startNginx(nginxServer, ngx, kServerCores, "    root " + ngx + "/www;\n");

    std::vector<WrkResult> nginxRounds, echoRounds, nginx1k, nginxLeaf, nginxBig;
    std::vector<double> syncP50, syncP99;
    for (int round = 0; round < kRounds; ++round) {
        // What a write answered after its sync cannot beat, this round.
        auto syncs = diskSyncs(root.string());
        syncP50.push_back(at(syncs, 0.5));
        syncP99.push_back(at(syncs, 0.99));
        // Each round starts with another layer, so none always follows the heaviest phase, and
        // a phase that writes starts with no other layer's writes still being flushed.
        auto inTurn = [&](auto phase) {
            for (size_t k = 0; k < layers.size(); ++k)
                phase(layers[(k + size_t(round)) % layers.size()]);
        };
        if (kSmall) {
            nginxRounds.push_back(wrk(nginxServer.pid, ngxPort, 64, "", "/record.json"));
            if (echo.port)
                echoRounds.push_back(wrk(echo.pid, echo.port, 64, beast.dir + "/reads.lua"));
            inTurn([&](Layer& l) {
                if (l.small)
                    l.reads.push_back(wrk(l.server.pid, l.server.port, 64, l.dir + "/reads.lua"));
            });
            inTurn([&](Layer& l) {
                if (!l.small) return;
                ::sync();
                l.writes.push_back(wrk(l.server.pid, l.server.port, 64, l.dir + "/writes.lua"));
            });
            inTurn([&](Layer& l) {
                if (!l.small) return;
                ::sync();
                auto [r, w] = wrkPair(l.server.pid, l.server.port, l.dir + "/reads.lua",
                                      l.dir + "/writes.lua", 32);
                l.mixedReads.push_back(r);
                l.mixedWrites.push_back(w);
            });
        }
        if (!kMany) continue;
        nginx1k.push_back(wrk(nginxServer.pid, ngxPort, 64, "", "/record1k.json"));
        nginxLeaf.push_back(wrk(nginxServer.pid, ngxPort, 64, "", "/leaf.json"));
        nginxBig.push_back(wrk(nginxServer.pid, ngxPort, 64, "", "/big.json"));
        // Each phase of the realistic shape in turn on every layer that has it.
        auto manyTurn = [&](auto phase) {
            inTurn([&](Layer& l) {
                if (l.many) phase(*l.many);
            });
        };
        manyTurn([&](Many& m) {
            m.reads.push_back(wrk(m.server.pid, m.server.port, 64, m.dir + "/reads.lua"));
        });
        manyTurn([&](Many& m) {
            m.leafReads.push_back(wrk(m.server.pid, m.server.port, 64, m.dir + "/leaf.lua"));
        });
        manyTurn([&](Many& m) {
            ::sync();
            auto [r, w] = wrkPair(m.server.pid, m.server.port, m.dir + "/reads.lua",
                                  m.dir + "/writes.lua", 32);
            m.mixedReads.push_back(r);
            m.mixedWrites.push_back(w);
        });
        manyTurn([&](Many& m) {
            m.wholeOne.push_back(wrk(m.server.pid, m.server.port, 1, m.dir + "/whole.lua"));
            m.leafedOne.push_back(wrk(m.server.pid, m.server.port, 1, m.dir + "/leafed.lua"));
            m.leafed64.push_back(wrk(m.server.pid, m.server.port, 64, m.dir + "/leafed.lua"));
        });
        manyTurn([&](Many& m) {
            m.smallAlone.push_back(wrk(m.server.pid, m.server.port, 60, m.dir + "/reads.lua"));
            auto [small, big] = wrkBeside(m.server.pid, m.server.port, m.dir + "/reads.lua", 60,
                                          m.dir + "/leafed.lua", 4);
            m.smallBeside.push_back(small);
            m.bigBeside.push_back(big);
        });
    }
    nginxServer.stop();
    echo.stop();

    for (auto& layer : layers) {
        if (!have("strace") || !layer.small) break;
        // Every answered write must reach the disk: count the syncs of a short write load.
        std::string trace = layer.dir + "/strace.txt";
        Child tracer;
        tracer.start({"strace", "-qq", "-f", "-c", "-e", "trace=fdatasync,fsync", "-o", trace, "-p",
                      std::to_string(layer.server.pid)},
                     "");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string out = run("wrk -t1 -c8 -d3s -s " + layer.dir + "/writes.lua http://127.0.0.1:" +
                              std::to_string(layer.server.port) + "/ 2>&1");
        layer.writesTraced = parseWrk(out).requests;
        kill(tracer.pid, SIGINT);
        waitpid(tracer.pid, nullptr, 0);
        tracer.pid = -1;
        std::ifstream in(trace);
        layer.fdatasyncs = 0;
        for (std::string l; std::getline(in, l);) {
            std::istringstream f(l);
            double pct, secs;
            long usecs, calls;
            if (f >> pct >> secs >> usecs >> calls) {
                std::string rest;
                std::getline(f, rest);
                if (rest.find("fdatasync") != std::string::npos ||
                    rest.find("fsync") != std::string::npos)
                    layer.fdatasyncs += calls;
            }
        }
    }
    WrkResult signIns;
    Fairness fair;
    if (kSmall) {
        signIns = wrk(beast.server.pid, beast.server.port, 8, beast.dir + "/signins.lua");
        if (kFairSeconds > 0)
            fair = fairLoad(beast.server.pid, beast.server.port, beast.users, 200, kFairSeconds);
    }
    for (auto& l : layers) {
        l.server.stop();
        if (l.many) l.many->server.stop();
    }

    auto range = [](const Ratio& r) { return r.text(); };
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? Ratio{} : Ratio{v[v.size() / 2], v.front(), v.back()};
    };
    Ratio diskP50 = spread(syncP50), diskP99 = spread(syncP99);
    std::printf(
        "\nthe disk: fdatasync of a few pages p50 %.2f ms [%.2f-%.2f], p99 %.2f ms "
        "[%.2f-%.2f] (200 a round)\n",
        diskP50.median, diskP50.low, diskP50.high, diskP99.median, diskP99.low, diskP99.high);
    auto p99 = [](const std::vector<WrkResult>& rounds) {
        std::vector<double> p;
        for (auto& r : rounds) p.push_back(r.p99Ms);
        std::sort(p.begin(), p.end());
        return p.empty() ? Ratio{} : Ratio{p[p.size() / 2], p.front(), p.back()};
    };
    if (kSmall) {
        std::printf("\nreferences\n");
        line("nginx, a record-sized file, 64 clients", median(nginxRounds));
        if (!echoRounds.empty()) line("minimal Beast server, 64 clients", median(echoRounds));
        for (auto& l : layers) {
            if (!l.small) continue;
            std::printf("%s\n", l.title.c_str());
            line("read record, 64 clients", median(l.reads));
            line("replace record (changing), 64 clients", median(l.writes));
            line("mixed: 32 readers", median(l.mixedReads));
            line("mixed: 32 writers", median(l.mixedWrites));
            if (l.fdatasyncs >= 0)
                std::printf("  disk syncs: %ld fdatasync/fsync for %ld answered writes\n",
                            l.fdatasyncs, l.writesTraced);
        }
        line("sign-in (default cost), 8 clients", signIns);
        if (kFairSeconds > 0)
            std::printf(
                "200 keep-alive clients at %d reads/s each, %d s: %.0f reads/s, least client %ld, "
                "median %ld, p99 %.2f ms, errors %ld, rss %.1f MB early, %.1f MB late\n",
                kFairRate, kFairSeconds, fair.perSecond, fair.minCount, fair.medianCount,
                fair.p99Ms, fair.errors, fair.rssEarlyKb / 1024.0, fair.rssLateKb / 1024.0);

        std::printf("\nratios and goals (this layer, %d players)\n", kUsers);
        Ratio vsNginx = ratio(beast.reads, nginxRounds);
        goal("reads / nginx", range(vsNginx), ">= 0.5", vsNginx.median >= 0.5);
        auto& old = layers[1];
        Ratio readsVsOld = ratio(beast.reads, old.reads),
              writesVsOld = ratio(beast.writes, old.writes);
        goal("reads / previous layer", range(readsVsOld), ">= 1", readsVsOld.median >= 1);
        goal("writes / previous layer", range(writesVsOld), ">= 1", writesVsOld.median >= 1);
        WrkResult mixed = median(beast.mixedWrites);
        goal("mixed: writes/s", fmt("%.0f", mixed.perSecond), ">= 5000", mixed.perSecond >= 5000);
        Ratio mp = p99(beast.mixedWrites);
        goal("mixed: write p99", fmt("%.2f ms [%.2f-%.2f]", mp.median, mp.low, mp.high), "< 10 ms",
             !beast.mixedWrites.empty() && mp.median < 10);
        std::printf("  %-30s %.2f\n", "mixed: write p99 / disk's sync p99",
                    diskP99.median > 0 ? mp.median / diskP99.median : 0);
        long rss64 = 0;
        for (auto* v : {&beast.reads, &beast.writes, &beast.mixedReads})
            for (auto& r : *v) rss64 = std::max(rss64, r.maxRssKb);
        goal("rss under 64 clients", fmt("%.1f MB", rss64 / 1024.0), "<= 80 MB",
             rss64 <= 80 * 1024);
        if (beast.fdatasyncs >= 0)
            // Group commit: up to one sync per answered write, at least one per 8 (8 writers).
            goal("answered writes per sync",
                 fmt("%.2f", beast.fdatasyncs ? double(beast.writesTraced) / beast.fdatasyncs : 0),
                 "1..8 (8 writers)",
                 beast.writesTraced > 0 && beast.fdatasyncs * 8 >= beast.writesTraced);
        goal("sign-ins (default cost)",
             fmt("%.0f/s, errors %.0f", signIns.perSecond, double(signIns.errors)), ">= 60/s",
             signIns.perSecond >= 60 && signIns.errors == 0);
        if (kFairSeconds > 0) {
            goal("200 clients: least/median",
                 fmt("%.2f", fair.medianCount ? double(fair.minCount) / fair.medianCount : 0),
                 ">= 0.5", fair.minCount * 2 >= fair.medianCount);
            goal("200 clients: read p99", fmt("%.2f ms", fair.p99Ms), "< 10 ms", fair.p99Ms < 10);
            goal("200 clients: errors", fmt("%.0f", double(fair.errors)), "0", fair.errors == 0);
            goal("200 clients: memory flat",
                 fmt("%.1f -> %.1f MB", fair.rssEarlyKb / 1024.0, fair.rssLateKb / 1024.0),
                 "late <= early + 10%",
                 fair.rssLateKb <= fair.rssEarlyKb + fair.rssEarlyKb / 10 + 4096);
        }
        if (!echoRounds.empty()) {
            Ratio echoVsNginx = ratio(echoRounds, nginxRounds),
                  vsEcho = ratio(beast.reads, echoRounds);
            std::printf("  the stack's ceiling: minimal Beast server / nginx %s; reads / it %s\n",
                        range(echoVsNginx).c_str(), range(vsEcho).c_str());
        }
    }

    Layer* manyLayer = nullptr;
    for (auto& l : layers)
        if (l.many && !manyLayer) manyLayer = &l;
    if (manyLayer) {
        std::printf("\nreferences, %d players\n", kPlayers);
        line("nginx, a 1 KB file, 64 clients", median(nginx1k));
        line("nginx, a leaf's bytes, 64 clients", median(nginxLeaf));
        line("nginx, the 116 KB record, 64 clients", median(nginxBig));
        for (auto& l : layers) {
            if (!l.many) continue;
            Many& m = *l.many;
            std::printf("%s, %d players with 1 KB records\n", l.title.c_str(), kPlayers);
            line("read record, 64 clients", median(m.reads));
            line("read a leaf, 64 clients", median(m.leafReads));
            line("mixed: 32 readers", median(m.mixedReads));
            line("mixed: 32 writers", median(m.mixedWrites));
            line("116 KB record as written, 1 client", median(m.wholeOne));
            line("116 KB after a leaf write, 1 client", median(m.leafedOne));
            line("116 KB after a leaf write, 64 clients", median(m.leafed64));
            line("60 readers of 1 KB records alone", median(m.smallAlone));
            line("60 readers beside 4 of the 116 KB", median(m.smallBeside));
            line("  the 4 readers of the 116 KB record", median(m.bigBeside));
        }
        Many& m = *manyLayer->many;
        std::printf("\nratios and goals (%s, %d players)\n", manyLayer->name.c_str(), kPlayers);
        Ratio reads = ratio(m.reads, nginx1k), leaf = ratio(m.leafReads, nginxLeaf);
        goal("whole 1 KB record / nginx", range(reads), ">= 0.5", reads.median >= 0.5);
        goal("leaf read / nginx", range(leaf), ">= 0.5", leaf.median >= 0.5);
        WrkResult mixed = median(m.mixedWrites);
        goal("mixed: writes/s", fmt("%.0f", mixed.perSecond), ">= 5000", mixed.perSecond >= 5000);
        Ratio mp = p99(m.mixedWrites);
        goal("mixed: write p99", fmt("%.2f ms [%.2f-%.2f]", mp.median, mp.low, mp.high), "< 10 ms",
             !m.mixedWrites.empty() && mp.median < 10);
        std::printf("  %-30s %.2f\n", "mixed: write p99 / disk's sync p99",
                    diskP99.median > 0 ? mp.median / diskP99.median : 0);
        Ratio leafed = costRatio(m.leafedOne, m.wholeOne);
        goal("116 KB after a leaf write", range(leafed) + " x", "<= 2x as written",
             leafed.median > 0 && leafed.median <= 2);
        Ratio bigVsNginx = ratio(m.leafed64, nginxBig);
        std::printf("  %-30s %s\n", "116 KB, 64 clients / nginx", range(bigVsNginx).c_str());
        Ratio beside = ratio(m.smallBeside, m.smallAlone);
        goal("60 beside 4 big / alone", range(beside), ">= 0.8", beside.median >= 0.8);
        for (auto& l : layers)
            if (l.many && &l != manyLayer)
                std::printf(
                    "  against %s: reads %s, leaf reads %s, mixed writes %s, 116 KB after a leaf "
                    "write %s\n",
                    l.name.c_str(), range(ratio(m.reads, l.many->reads)).c_str(),
                    range(ratio(m.leafReads, l.many->leafReads)).c_str(),
                    range(ratio(m.mixedWrites, l.many->mixedWrites)).c_str(),
                    range(ratio(m.leafedOne, l.many->leafedOne)).c_str());
    }
    if (layers.size() > 2 && kSmall) {
        auto& before = layers[2];
        std::printf("  against before (%d players): reads %s, writes %s, mixed writes %s\n", kUsers,
                    range(ratio(beast.reads, before.reads)).c_str(),
                    range(ratio(beast.writes, before.writes)).c_str(),
                    range(ratio(beast.mixedWrites, before.mixedWrites)).c_str());
    }
    std::printf("  %d of %d goals hold\n", goalsMet, goalsMet + goalsMissed);
    // BENCH_KEEP=1 leaves the stores and scripts for a look afterwards.
    if (env("BENCH_KEEP", "0") == "1")
        std::printf("kept: %s\n", root.c_str());
    else
        fs::remove_all(root);
    return 0;
}
