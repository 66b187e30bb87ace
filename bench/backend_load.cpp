// Load on the backend over loopback: 64 keep-alive clients against the SQLite store. Reports
// requests per second and p50/p99 latency for reading and replacing a player record, and
// sign-ins per second at the default password cost, each beside a ping baseline of this run.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/JsonTree.h"
#include "server/Server.h"

using namespace quillo::server;
using Clock = std::chrono::steady_clock;

namespace {

const int kClients = std::getenv("BENCH_CLIENTS") ? std::atoi(std::getenv("BENCH_CLIENTS")) : 64;

const char* kRecord =
    R"({"KullaniciIsim":"","eposta":"a@example.com","Name":"Ada","Surname":"L","Country":"TR",)"
    R"("City":"Izmir","PhoneNumber":"","Twitter":"","Instagram":"","Telegram":"","OpenSea":"",)"
    R"("exp":0.0,"ticket":3,"level":1,"Age":30,"crateOne":0,"crateTwo":0,"crateThree":0,)"
    R"("crateFour":0,"crateFive":0,"crateSix":0,"crateSeven":0,"crateEight":0,"crateNine":0,)"
    R"("crateTen":0,"crateEleven":0,"crateTwelve":0})";

struct Result {
    double perSecond = 0, p50Ms = 0, p99Ms = 0;
    int failures = 0;
};

// Each client runs `perClient` requests (bounded also by `maxSeconds`).
Result run(int port, int perClient, double maxSeconds,
           const std::function<bool(httplib::Client&, int client, int i)>& request) {
    std::vector<std::vector<double>> lat(kClients);
    std::atomic<int> failures{0};
    auto deadline = Clock::now() + std::chrono::duration<double>(maxSeconds);
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client cli("127.0.0.1", port);
            cli.set_keep_alive(true);
            cli.set_tcp_nodelay(true);  // headers and body go out in two writes
            cli.set_read_timeout(120);  // password hashing queues behind the cores
            lat[c].reserve(perClient);
            for (int i = 0; i < perClient && Clock::now() < deadline; ++i) {
                auto t0 = Clock::now();
                if (!request(cli, c, i)) failures++;
                lat[c].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    for (auto& t : threads) t.join();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Result r;
    r.failures = failures;
    if (all.empty()) return r;
    r.perSecond = all.size() / secs;
    r.p50Ms = all[all.size() / 2];
    r.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return r;
}

void report(const char* name, const Result& r, const Result& base, double target) {
    std::printf("%-22s %10.0f /s  p50 %6.2f ms  p99 %6.2f ms  %.2fx ping  failures %d", name,
                r.perSecond, r.p50Ms, r.p99Ms,
                base.perSecond > 0 ? r.perSecond / base.perSecond : 0, r.failures);
    if (target > 0)
        std::printf("  target %.0f/s, p99 < 10 ms: %s", target,
                    r.perSecond >= target && r.p99Ms < 10 && r.failures == 0 ? "met" : "MISSED");
    std::printf("\n");
}

}  // namespace

int main() {
    auto dir = std::filesystem::temp_directory_path() / "quillo-bench-backend";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ServerConfig config;  // the defaults: full sync, interactive password cost
    config.dataDir = dir.string();
    config.signInMaxFailuresPerAddress = 1 << 30;
    Server server(config,
                  openStore("sqlite:" + (dir / "backend.sqlite").string(), config.fullSync));
    int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });
    while (!server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::printf("backend load: %d keep-alive clients, SQLite store, %u cores\n", kClients,
                std::thread::hardware_concurrency());
    std::vector<std::string> uids(kClients), tokens(kClients), emails(kClients);
    Result signUps = run(port, 1, 120, [&](httplib::Client& cli, int c, int) {
        emails[c] = "player" + std::to_string(c) + "@example.com";
        auto r = cli.Post("/v1/auth/signUp",
                          Json{{"email", emails[c]}, {"password", "bench-pass"}}.dump(),
                          "application/json");
        if (!r || r->status != 200) {
            std::fprintf(stderr, "sign-up: %s\n",
                         r ? r->body.c_str() : httplib::to_string(r.error()).c_str());
            return false;
        }
        Json j = Json::parse(r->body);
        uids[c] = j["uid"];
        tokens[c] = j["idToken"];
        return true;
    });
    if (signUps.failures) {
        std::printf("sign-up failed\n");
        server.stop();
        serving.join();
        return 1;
    }
    auto recordPath = [&](int c) { return "/v1/db/OyunVerileri/" + uids[c]; };
    auto auth = [&](int c) { return httplib::Headers{{"Authorization", "Bearer " + tokens[c]}}; };

    Result ping = run(port, 3000, 20, [](httplib::Client& cli, int, int) {
        auto r = cli.Get("/v1/ping");
        return r && r->status == 204;
    });
    Result writes = run(port, 1000, 20, [&](httplib::Client& cli, int c, int) {
        auto r = cli.Put(recordPath(c).c_str(), auth(c), kRecord, "application/json");
        return r && r->status == 204;
    });
    Result reads = run(port, 3000, 20, [&](httplib::Client& cli, int c, int) {
        auto r = cli.Get(recordPath(c).c_str(), auth(c));
        return r && r->status == 200 && r->body.size() > 100;
    });
    Result signIns = run(port, 4, 60, [&](httplib::Client& cli, int c, int) {
        auto r = cli.Post("/v1/auth/signIn",
                          Json{{"email", emails[c]}, {"password", "bench-pass"}}.dump(),
                          "application/json");
        return r && r->status == 200;
    });

    report("ping (baseline)", ping, ping, 0);
    report("read player record", reads, ping, 20000);
    report("replace player record", writes, ping, 5000);
    report("sign-in (default cost)", signIns, ping, 0);
    server.stop();
    serving.join();
    std::filesystem::remove_all(dir);
    return 0;
}
