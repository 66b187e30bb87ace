// Load on the backend over loopback, measured from outside its process. The backend runs pinned
// to two cores (BENCH_CORES, default 0,1); the load comes from wrk and from our own clients on
// the other cores. In one run:
//   - nginx serving a file the size of a player record on the same cores: the reference;
//   - reads and changing writes of player records, 64 keep-alive clients, on this HTTP layer and
//     on the previous one (cpp-httplib, the same routes), as ratios;
//   - a mixed load of 32 readers and 32 writers;
//   - 200 keep-alive clients for BENCH_FAIR_SECONDS (default 60): each client's share,
//     p99 and the backend's memory over time;
//   - that writes reach the disk (fdatasync calls counted with strace);
//   - sign-ins at the default password cost.
// Needs wrk and nginx (apt-get install wrk nginx-light); strace for the fdatasync count.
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
#include "server/JsonTree.h"
#include "server/Server.h"

using namespace quillo::server;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

const std::string kServerCores = env("BENCH_CORES", "0,1");
const int kFairSeconds = std::atoi(env("BENCH_FAIR_SECONDS", "60").c_str());
// Each of the 200 clients asks this often, as a running game does; a closed loop with no pause
// would only measure the queue (latency = clients / throughput).
const int kFairRate = std::atoi(env("BENCH_FAIR_RATE", "50").c_str());
const int kPhaseSeconds = std::atoi(env("BENCH_SECONDS", "5").c_str());
const int kRounds = std::max(1, std::atoi(env("BENCH_ROUNDS", "3").c_str()));
constexpr int kUsers = 64;

// A player record; writes change "ticket" each time.
std::string record(long ticket) {
    return R"({"KullaniciIsim":"","eposta":"a@example.com","Name":"Ada","Surname":"L",)"
           R"("Country":"TR","City":"Izmir","PhoneNumber":"","Twitter":"","Instagram":"",)"
           R"("Telegram":"","OpenSea":"","exp":0.0,"ticket":)" +
           std::to_string(ticket) +
           R"(,"level":1,"Age":30,"crateOne":0,"crateTwo":0,"crateThree":0,"crateFour":0,)"
           R"("crateFive":0,"crateSix":0,"crateSeven":0,"crateEight":0,"crateNine":0,)"
           R"("crateTen":0,"crateEleven":0,"crateTwelve":0})";
}

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

// The load side runs on the cores the backend does not use.
std::string loadCores() {
    int n = int(std::thread::hardware_concurrency());
    std::vector<int> server;
    std::stringstream ss(kServerCores);
    for (std::string part; std::getline(ss, part, ',');) server.push_back(std::stoi(part));
    std::string out;
    for (int c = 0; c < n; ++c)
        if (std::find(server.begin(), server.end(), c) == server.end())
            out += (out.empty() ? "" : ",") + std::to_string(c);
    return out.empty() ? kServerCores : out;
}

void pinSelf(const std::string& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream ss(cores);
    for (std::string part; std::getline(ss, part, ',');) CPU_SET(std::stoi(part), &set);
    sched_setaffinity(0, sizeof set, &set);
}

long rssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// A child process serving until killed; its port comes through a file.
struct Child {
    pid_t pid = -1;
    int port = 0;
    void start(const std::vector<std::string>& args, const std::string& portFile) {
        fs::remove(portFile);
        pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 3000 && port == 0 && !portFile.empty(); ++i) {
            std::ifstream in(portFile);
            if (!(in >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Child() { stop(); }
};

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

struct WrkResult {
    double perSecond = 0, p50Ms = 0, p99Ms = 0;
    long requests = 0, errors = 0;
    long maxRssKb = 0;
};

double toMs(const std::string& v) {
    double x = std::atof(v.c_str());
    if (v.find("us") != std::string::npos) return x / 1000;
    if (v.find("ms") != std::string::npos) return x;
    if (v.find('s') != std::string::npos) return x * 1000;
    return x;
}

WrkResult parseWrk(const std::string& out) {
    WrkResult r;
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        r.perSecond = std::atof(m[1].str().c_str());
    if (std::regex_search(out, m, std::regex(R"(\n\s+50%\s+([0-9.]+\w+))"))) r.p50Ms = toMs(m[1]);
    if (std::regex_search(out, m, std::regex(R"(\n\s+99%\s+([0-9.]+\w+))"))) r.p99Ms = toMs(m[1]);
    if (std::regex_search(out, m, std::regex(R"((\d+) requests in)")))
        r.requests = std::atol(m[1].str().c_str());
    if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses: (\d+))")))
        r.errors += std::atol(m[1].str().c_str());
    if (std::regex_search(
            out, m,
            std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
        for (int i = 1; i <= 4; ++i) r.errors += std::atol(m[i].str().c_str());
    return r;
}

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
std::pair<WrkResult, WrkResult> wrkPair(pid_t server, int port, const std::string& a,
                                        const std::string& b, int connections) {
    RssSampler rss(server);
    std::string outB;
    std::thread tb([&] { outB = run(wrkCommand(port, connections, b, kPhaseSeconds)); });
    std::string outA = run(wrkCommand(port, connections, a, kPhaseSeconds));
    tb.join();
    auto samples = rss.finish();
    auto ra = parseWrk(outA), rb = parseWrk(outB);
    for (long s : samples) ra.maxRssKb = rb.maxRssKb = std::max(ra.maxRssKb, s);
    return {ra, rb};
}

// The round with the median throughput.
WrkResult median(std::vector<WrkResult> rounds) {
    if (rounds.empty()) return {};
    std::sort(rounds.begin(), rounds.end(),
              [](const WrkResult& a, const WrkResult& b) { return a.perSecond < b.perSecond; });
    return rounds[rounds.size() / 2];
}

struct User {
    std::string uid, token, email;
};

// wrk scripts: each request picks the next user; writes carry a new ticket value every time.
void writeScripts(const std::string& dir, const std::vector<User>& users) {
    std::string table = "users = {\n";
    for (auto& u : users) table += "  {\"" + u.uid + "\", \"Bearer " + u.token + "\"},\n";
    table += "}\n";
    std::string counter = R"(
local counter = 0
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end
)";
    // Requests are made once in init(): wrk is then as cheap per request as with a fixed URL.
    std::ofstream(dir + "/reads.lua") << table << counter << R"(
local reqs = {}
function init(args)
  for i, u in ipairs(users) do
    reqs[i] = wrk.format("GET", "/v1/db/OyunVerileri/" .. u[1], {["Authorization"] = u[2]})
  end
end
function request()
  counter = counter + 1
  return reqs[(counter + (tid or 0) * 7) % #reqs + 1]
end
)";
    // Each write carries a new ticket value of a fixed width, so the head is made once too.
    std::string body = record(1000000000);
    size_t at = body.find("1000000000");
    std::string before = body.substr(0, at), after = body.substr(at + 10);
    auto quote = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
        return out + "\"";
    };
    std::ofstream(dir + "/writes.lua")
        << table << counter << "local before = " << quote(before)
        << "\nlocal after = " << quote(after) << "\nlocal length = " << body.size() << R"(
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
    std::string signins = "emails = {\n";
    for (auto& u : users) signins += "  \"" + u.email + "\",\n";
    signins += "}\n";
    std::ofstream(dir + "/signins.lua") << signins << R"(
local counter = 0
function request()
  counter = counter + 1
  local e = emails[counter % #emails + 1]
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

// The server side: `bench_backend_load --serve beast|httplib DIR PORTFILE`.
int serve(const std::string& layer, const std::string& dir, const std::string& portFile) {
    signal(SIGPIPE, SIG_IGN);
    ServerConfig config;  // the defaults: full sync, default password cost
    config.dataDir = dir;
    config.signInMaxFailuresPerAddress = 1 << 30;
    config.maxConnectionsPerAddress = 1000;
    config.configFetchesPerMinute = 0;
    if (const char* t = std::getenv("BENCH_THREADS")) config.threads = std::atoi(t);
    if (const char* t = std::getenv("BENCH_NET")) config.networkThreads = std::atoi(t);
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

std::vector<User> signUpUsers(int port) {
    std::vector<User> users(kUsers);
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(120);
    for (int c = 0; c < kUsers; ++c) {
        users[c].email = "player" + std::to_string(c) + "@example.com";
        auto r = cli.Post("/v1/auth/signUp",
                          Json{{"email", users[c].email}, {"password", "bench-pass"}}.dump(),
                          "application/json");
        if (!r || r->status != 200) return {};
        Json j = Json::parse(r->body);
        users[c].uid = j["uid"];
        users[c].token = j["idToken"];
        httplib::Headers auth{{"Authorization", "Bearer " + users[c].token}};
        cli.Put(("/v1/db/OyunVerileri/" + users[c].uid).c_str(), auth, record(c),
                "application/json");
    }
    return users;
}

void line(const char* name, const WrkResult& r) {
    std::printf("  %-34s %9.0f /s  p50 %6.2f ms  p99 %6.2f ms  errors %ld  rss %5.1f MB\n", name,
                r.perSecond, r.p50Ms, r.p99Ms, r.errors, r.maxRssKb / 1024.0);
}

const char* verdict(bool ok) {
    return ok ? "met" : "MISSED";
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
    std::string load = loadCores();
    pinSelf(load);  // wrk and our clients inherit this
    std::printf(
        "backend load: server on cores %s, load on %s, %d users, %d rounds of %d s "
        "phases (medians)\n",
        kServerCores.c_str(), load.c_str(), kUsers, kRounds, kPhaseSeconds);

    // Both layers and nginx run side by side on the same cores and take turns, round after
    // round, so that a busy machine slows each of them alike; each figure is the median round.
    struct Layer {
        const char* name;
        std::string dir;
        Child server;
        std::vector<User> users;
        std::vector<WrkResult> reads, writes, mixedReads, mixedWrites;
        long fdatasyncs = -1, writesTraced = 0;
    } layers[2];
    layers[0].name = "beast";
    layers[1].name = "httplib";
    for (auto& layer : layers) {
        layer.dir = (root / layer.name).string();
        fs::create_directories(layer.dir);
        layer.server.start({"taskset", "-c", kServerCores, self, "--serve", layer.name, layer.dir,
                            layer.dir + "/port"},
                           layer.dir + "/port");
        if (layer.server.port == 0) {
            std::printf("%s: the server did not start\n", layer.name);
            return 1;
        }
        layer.users = signUpUsers(layer.server.port);
        if (layer.users.empty()) {
            std::printf("%s: sign-up failed\n", layer.name);
            return 1;
        }
        writeScripts(layer.dir, layer.users);
    }

    // The reference: nginx serving a file of a record's size on the same cores.
    std::string ngx = (root / "nginx").string();
    fs::create_directories(ngx + "/www");
    std::ofstream(ngx + "/www/record.json") << record(12345);
    int ngxPort = 0;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ngxPort = ntohs(a.sin_port);
        ::close(fd);
    }
    int serverCores = int(std::count(kServerCores.begin(), kServerCores.end(), ',')) + 1;
    std::ofstream(ngx + "/nginx.conf")
        << "worker_processes " << serverCores << ";\ndaemon off;\npid " << ngx
        << "/nginx.pid;\nerror_log " << ngx << "/error.log;\nevents { worker_connections 4096; }\n"
        << "http {\n  access_log off;\n  keepalive_requests 1000000;\n  server {\n    listen "
           "127.0.0.1:"
        << ngxPort << ";\n    root " << ngx << "/www;\n  }\n}\n";
    Child nginxServer;
    nginxServer.start({"taskset", "-c", kServerCores, "nginx", "-e", ngx + "/error.log", "-p", ngx,
                       "-c", ngx + "/nginx.conf"},
                      "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<WrkResult> nginxRounds;
    for (int round = 0; round < kRounds; ++round) {
        nginxRounds.push_back(wrk(nginxServer.pid, ngxPort, 64, "", "/record.json"));
        for (auto& l : layers)
            l.reads.push_back(wrk(l.server.pid, l.server.port, 64, l.dir + "/reads.lua"));
        for (auto& l : layers)
            l.writes.push_back(wrk(l.server.pid, l.server.port, 64, l.dir + "/writes.lua"));
        for (auto& l : layers) {
            auto [r, w] = wrkPair(l.server.pid, l.server.port, l.dir + "/reads.lua",
                                  l.dir + "/writes.lua", 32);
            l.mixedReads.push_back(r);
            l.mixedWrites.push_back(w);
        }
    }
    nginxServer.stop();
    WrkResult nginx = median(nginxRounds);

    WrkResult signIns;
    Fairness fair;
    for (auto& layer : layers) {
        if (have("strace")) {
            // Every answered write must reach the disk: count the syncs of a short write load.
            std::string trace = layer.dir + "/strace.txt";
            Child tracer;
            tracer.start({"strace", "-qq", "-f", "-c", "-e", "trace=fdatasync,fsync", "-o", trace,
                          "-p", std::to_string(layer.server.pid)},
                         "");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::string out =
                run("wrk -t1 -c8 -d3s -s " + layer.dir +
                    "/writes.lua http://127.0.0.1:" + std::to_string(layer.server.port) + "/ 2>&1");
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
    }
    auto& beast = layers[0];
    signIns = wrk(beast.server.pid, beast.server.port, 8, beast.dir + "/signins.lua");
    if (kFairSeconds > 0)
        fair = fairLoad(beast.server.pid, beast.server.port, beast.users, 200, kFairSeconds);
    for (auto& l : layers) l.server.stop();

    struct Figures {
        const char* name;
        WrkResult reads, writes, mixedReads, mixedWrites;
        long fdatasyncs, writesTraced;
    };
    Figures figures[2];
    for (int i = 0; i < 2; ++i)
        figures[i] = {layers[i].name,
                      median(layers[i].reads),
                      median(layers[i].writes),
                      median(layers[i].mixedReads),
                      median(layers[i].mixedWrites),
                      layers[i].fdatasyncs,
                      layers[i].writesTraced};
    auto& now = figures[0];
    auto& old = figures[1];
    std::printf("\nnginx, a %zu-byte file (reference)\n", record(12345).size());
    line("GET file, 64 clients", nginx);
    for (auto& l : figures) {
        std::printf("%s\n", std::string(l.name) == "beast" ? "this HTTP layer (Boost.Beast)"
                                                           : "previous HTTP layer (cpp-httplib)");
        line("read record, 64 clients", l.reads);
        line("replace record (changing), 64 clients", l.writes);
        line("mixed: 32 readers", l.mixedReads);
        line("mixed: 32 writers", l.mixedWrites);
        if (l.fdatasyncs >= 0)
            std::printf("  disk syncs: %ld fdatasync/fsync for %ld answered writes\n", l.fdatasyncs,
                        l.writesTraced);
    }
    line("sign-in (default cost), 8 clients", signIns);
    if (kFairSeconds > 0)
        std::printf(
            "200 keep-alive clients at %d reads/s each, %d s: %.0f reads/s, least client %ld, "
            "median %ld, p99 %.2f ms, errors %ld, rss %.1f MB early, %.1f MB late\n",
            kFairRate, kFairSeconds, fair.perSecond, fair.minCount, fair.medianCount, fair.p99Ms,
            fair.errors, fair.rssEarlyKb / 1024.0, fair.rssLateKb / 1024.0);

    std::printf("\nratios and goals\n");
    double vsNginx = nginx.perSecond > 0 ? now.reads.perSecond / nginx.perSecond : 0;
    std::printf("  reads / nginx                 %.2f   goal >= 0.5: %s\n", vsNginx,
                verdict(vsNginx >= 0.5));
    double readsVsOld = old.reads.perSecond > 0 ? now.reads.perSecond / old.reads.perSecond : 0;
    double writesVsOld = old.writes.perSecond > 0 ? now.writes.perSecond / old.writes.perSecond : 0;
    std::printf("  reads / previous layer        %.2f   goal >= 1: %s\n", readsVsOld,
                verdict(readsVsOld >= 1));
    std::printf("  writes / previous layer       %.2f   goal >= 1: %s\n", writesVsOld,
                verdict(writesVsOld >= 1));
    std::printf(
        "  mixed writes                  %.0f/s p99 %.2f ms   goal >= 5000/s, < 10 ms: %s\n",
        now.mixedWrites.perSecond, now.mixedWrites.p99Ms,
        verdict(now.mixedWrites.perSecond >= 5000 && now.mixedWrites.p99Ms < 10));
    long rss64 = std::max({now.reads.maxRssKb, now.writes.maxRssKb, now.mixedReads.maxRssKb});
    std::printf("  rss under 64 clients          %.1f MB   goal <= 80 MB: %s\n", rss64 / 1024.0,
                verdict(rss64 <= 80 * 1024));
    if (now.fdatasyncs >= 0)
        // Group commit: up to one sync per answered write, at least one per 8 (8 writers).
        std::printf("  answered writes per sync      %.2f   goal 1..8 (8 writers): %s\n",
                    now.fdatasyncs ? double(now.writesTraced) / now.fdatasyncs : 0,
                    verdict(now.writesTraced > 0 && now.fdatasyncs * 8 >= now.writesTraced));
    std::printf("  sign-ins (default cost)       %.0f/s   goal >= 60/s: %s\n", signIns.perSecond,
                verdict(signIns.perSecond >= 60));
    if (kFairSeconds > 0) {
        bool fairShare = fair.minCount * 2 >= fair.medianCount;
        bool flat = fair.rssLateKb <= fair.rssEarlyKb + fair.rssEarlyKb / 10 + 4096;
        std::printf(
            "  200 clients: least/median     %.2f   goal >= 0.5: %s; p99 %.2f ms < 10: %s; "
            "memory flat: %s; errors %ld\n",
            fair.medianCount ? double(fair.minCount) / fair.medianCount : 0, verdict(fairShare),
            fair.p99Ms, verdict(fair.p99Ms < 10), verdict(flat), fair.errors);
    }
    fs::remove_all(root);
    return 0;
}
