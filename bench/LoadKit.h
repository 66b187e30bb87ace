#pragma once
// What the backend's load benchmarks share: settings from the environment, shell commands, cores,
// the player record they read and write, wrk's figures and their ratios, backend processes,
// nginx as the reference, and signed-up players.
#include <httplib.h>
#include <netinet/in.h>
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
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/store/JsonTree.h"

namespace quillo::bench {

inline std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Runs a shell command; what it printed.
inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

inline bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::vector<int> coreList(const std::string& cores) {
    std::vector<int> out;
    std::stringstream ss(cores);
    for (std::string part; std::getline(ss, part, ',');) out.push_back(std::stoi(part));
    return out;
}

// The load side runs on BENCH_LOAD_CORES, by default on the cores the server does not use.
inline std::string loadCores(const std::string& serverCores) {
    if (const char* c = std::getenv("BENCH_LOAD_CORES")) return c;
    int n = int(std::thread::hardware_concurrency());
    std::vector<int> server = coreList(serverCores);
    std::string out;
    for (int c = 0; c < n; ++c)
        if (std::find(server.begin(), server.end(), c) == server.end())
            out.append(out.empty() ? "" : ",").append(std::to_string(c));
    return out.empty() ? serverCores : out;
}

inline void pinSelf(const std::string& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : coreList(cores)) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// A loopback port nobody listens on just now.
inline int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

inline std::string fmt(const char* f, double a, double b = 0, double c = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

// A player record; writes change "ticket" each time.
inline std::string record(long ticket) {
    return R"({"KullaniciIsim":"","eposta":"a@example.com","Name":"Ada","Surname":"L",)"
           R"("Country":"TR","City":"Izmir","PhoneNumber":"","Twitter":"","Instagram":"",)"
           R"("Telegram":"","OpenSea":"","exp":0.0,"ticket":)" +
           std::to_string(ticket) +
           R"(,"level":1,"Age":30,"crateOne":0,"crateTwo":0,"crateThree":0,"crateFour":0,)"
           R"("crateFive":0,"crateSix":0,"crateSeven":0,"crateEight":0,"crateNine":0,)"
           R"("crateTen":0,"crateEleven":0,"crateTwelve":0})";
}

// A player record of about `bytes` bytes (at least the plain one's): the names and handles
// are as long as a real player's may be. Writes change "ticket" each time.
inline std::string recordOfSize(long ticket, size_t bytes) {
    std::string plain = record(ticket);
    if (bytes <= plain.size()) return plain;
    size_t pad = bytes - plain.size();
    // Spread over the five texts that a player fills in, the rest to the last one.
    const char* fields[] = {"KullaniciIsim", "Twitter", "Instagram", "Telegram", "OpenSea"};
    for (size_t i = 0; i < 5; ++i) {
        std::string empty = std::string("\"") + fields[i] + "\":\"\"";
        size_t at = plain.find(empty);
        size_t n = i < 4 ? pad / 5 : pad - 4 * (pad / 5);
        plain.insert(at + empty.size() - 1, std::string(n, char('a' + i)));
    }
    return plain;
}

// A record grown large: 1000 members of about `leafBytes` + 16 bytes, each an object holding
// one text leaf (2001 nodes).
inline std::string bigRecord(size_t leafBytes = 90) {
    using quillo::server::Json;
    Json j = Json::object();
    for (int i = 0; i < 1000; ++i) {
        std::string key = "m";
        key += std::to_string(i);
        j[key] = {{"v", std::string(leafBytes, 'x')}};
    }
    return j.dump();
}

// What one wrk run reports (and the memory its server reached, where that was sampled).
struct WrkResult {
    double perSecond = 0, p50Ms = 0, p99Ms = 0;
    long requests = 0, errors = 0;
    long maxRssKb = 0;
};

// "12.5us", "3.1ms", "1.2s" in milliseconds.
inline double toMs(const std::string& v) {
    double x = std::atof(v.c_str());
    if (v.find("us") != std::string::npos) return x / 1000;
    if (v.find("ms") != std::string::npos) return x;
    if (v.find('s') != std::string::npos) return x * 1000;
    return x;
}

// wrk's --latency output; non-2xx replies and socket errors all count as errors.
inline WrkResult parseWrk(const std::string& out) {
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

// The round with the median throughput.
inline WrkResult median(std::vector<WrkResult> rounds) {
    if (rounds.empty()) return {};
    std::sort(rounds.begin(), rounds.end(),
              [](const WrkResult& a, const WrkResult& b) { return a.perSecond < b.perSecond; });
    return rounds[rounds.size() / 2];
}

// Per-round ratios a/b: their median and range.
struct Ratio {
    double median = 0, low = 0, high = 0;
    std::string text() const { return fmt("%.2f [%.2f-%.2f]", median, low, high); }
};
inline Ratio ratio(const std::vector<WrkResult>& a, const std::vector<WrkResult>& b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i].perSecond > 0) r.push_back(a[i].perSecond / b[i].perSecond);
    if (r.empty()) return {};
    std::sort(r.begin(), r.end());
    return {r[r.size() / 2], r.front(), r.back()};
}

// A child process serving until stopped; its port comes through a file.
struct Child {
    pid_t pid = -1;
    int port = 0;
    void start(const std::vector<std::string>& args, const std::string& portFile) {
        std::filesystem::remove(portFile);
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

// nginx on a loopback port with a worker per core, pinned to those cores: the reference the
// service is measured against. `server` is the body of its server block.
inline int startNginx(Child& nginx, const std::string& dir, const std::string& cores,
                      const std::string& server) {
    std::filesystem::create_directories(dir);
    int port = freePort();
    std::ofstream(dir + "/nginx.conf")
        << "worker_processes " << coreList(cores).size() << ";\ndaemon off;\npid " << dir
        << "/nginx.pid;\nerror_log " << dir << "/error.log;\nevents { worker_connections 4096; }\n"
        << "http {\n  access_log off;\n  keepalive_requests 1000000;\n  server {\n    listen "
           "127.0.0.1:"
        << port << ";\n"
        << server << "  }\n}\n";
    nginx.start({"taskset", "-c", cores, "nginx", "-e", dir + "/error.log", "-p", dir, "-c",
                 dir + "/nginx.conf"},
                "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return port;
}

struct User {
    std::string uid, token, email;
};

// The start of a wrk script: a request counter, and each thread's number as `tid` (from 1).
inline const std::string kWrkThreads = R"(
local counter = 0
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end
)";

// `count` players signed up as <prefix><n>@example.com by `clients` clients at once, each with
// the record recordOf(n); none when a sign-up fails.
inline std::vector<User> signUpUsers(int port, int count, const std::string& prefix,
                                     time_t readTimeoutSeconds, int clients = 1,
                                     const std::function<std::string(int)>& recordOf = {}) {
    using quillo::server::Json;
    std::vector<User> users(static_cast<size_t>(count));
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            httplib::Client cli("127.0.0.1", port);
            cli.set_read_timeout(readTimeoutSeconds, 0);
            cli.set_tcp_nodelay(true);
            for (int c = t; c < count && !failed; c += clients) {
                users[c].email = prefix + std::to_string(c) + "@example.com";
                auto r =
                    cli.Post("/v1/auth/signUp",
                             Json{{"email", users[c].email}, {"password", "bench-pass"}}.dump(),
                             "application/json");
                if (!r || r->status != 200) {
                    failed = true;
                    return;
                }
                Json j = Json::parse(r->body);
                users[c].uid = j["uid"];
                users[c].token = j["idToken"];
                httplib::Headers auth{{"Authorization", "Bearer " + users[c].token}};
                auto put = cli.Put(("/v1/db/OyunVerileri/" + users[c].uid).c_str(), auth,
                                   recordOf ? recordOf(c) : record(c), "application/json");
                if (!put || put->status != 204) failed = true;
            }
        });
    for (auto& t : threads) t.join();
    if (failed) return {};
    return users;
}

}  // namespace quillo::bench
