// Scale-out of the backend, in one run on one machine: reads, writes and sign-ins per second and
// their p99 with 200 keep-alive clients for
//   - one instance on SQLite,
//   - one instance on PostgreSQL,
//   - two instances on the same PostgreSQL (the clients split between them, as a balancer
//     would),
// then what a leaf costs inside a 100 KB record against a normal record, and whether writers of
// such leaves hold up the writes of everyone else.
// Each instance has two cores of its own (BENCH_CORES_A, default 0,1; BENCH_CORES_B, 2,3),
// PostgreSQL four (BENCH_CORES_PG, 4-7), wrk the rest. PostgreSQL syncs its commits, as SQLite
// does. Needs wrk and PostgreSQL (tools/packages.txt); run as any user (tools/pg-cluster.sh).
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

#include "bench/LoadKit.h"
#include "server/store/JsonTree.h"

using quillo::server::Json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

using quillo::bench::bigRecord;
using quillo::bench::env;
using quillo::bench::parseWrk;
using quillo::bench::record;
using quillo::bench::run;
using quillo::bench::User;
using Figures = quillo::bench::WrkResult;

const std::string kCoresA = env("BENCH_CORES_A", "0,1");
const std::string kCoresB = env("BENCH_CORES_B", "2,3");
const std::string kCoresPg = env("BENCH_CORES_PG", "4-7");
const std::string kCoresLoad = env("BENCH_CORES_LOAD", "8-14");
const int kSeconds = std::atoi(env("BENCH_SECONDS", "5").c_str());
constexpr int kClients = 200;
// Enough accounts that one has at most two sign-ins in flight: a third would count as a
// failure still being tried, and the throttle holds it back.
constexpr int kUsers = 256;
const std::string kBin = std::string(QUILLO_BIN_DIR) + "/quillomar-backend";
const std::string kScript = std::string(QUILLO_SOURCE_DIR) + "/tools/pg-cluster.sh";

// A backend process on its cores, serving until stopped.
struct Instance : quillo::bench::Child {
    Instance(const std::string& cores, const std::string& store, const std::string& dir) {
        fs::create_directories(dir);
        start({"taskset", "-c", cores, kBin, "--listen", "127.0.0.1:0", "--store", store,
               "--data-dir", dir, "--port-file", dir + "/port", "--set",
               "Backend.SignUpsPerAddressPerHour=0"},
              dir + "/port");
    }
};

std::vector<User> signUpUsers(int port, const std::string& prefix) {
    return quillo::bench::signUpUsers(port, kUsers, prefix, 60);
}

// wrk scripts for reads of a record, writes of its ticket, and sign-ins.
void writeScripts(const std::string& dir, const std::vector<User>& users) {
    std::string table = "users = {\n";
    for (auto& u : users)
        table += "  {\"" + u.uid + "\", \"Bearer " + u.token + "\", \"" + u.email + "\"},\n";
    table += "}\n";
    std::string common =
        quillo::bench::kWrkThreads +
        R"(-- Each of the 4 threads of each of (at most) 2 wrk runs takes its own eighth of the users.
local base = 0
local reqs = {}
function at()
  counter = counter + 1
  return (counter * 8 + (tid or 1) - 1 + 4 * base) % #users + 1
end
function pick()
  return users[at()]
end
function init(args)
  base = tonumber(args[1]) or 0
  for i, u in ipairs(users) do
    reqs[i] = wrk.format("GET", "/v1/db/OyunVerileri/" .. u[1], {["Authorization"] = u[2]})
  end
end
)";
    std::ofstream(dir + "/reads.lua") << table << common << R"(
function request()
  return reqs[at()]
end
)";
    std::ofstream(dir + "/writes.lua") << table << common << R"(
function request()
  local u = pick()
  return wrk.format("PUT", "/v1/db/OyunVerileri/" .. u[1] .. "/ticket",
                    {["Authorization"] = u[2], ["Content-Type"] = "application/json"},
                    tostring(counter))
end
)";
    std::ofstream(dir + "/signins.lua") << table << common << R"(
function request()
  local u = pick()
  return wrk.format("POST", "/v1/auth/signIn", {["Content-Type"] = "application/json"},
                    '{"email":"' .. u[3] .. '","password":"bench-pass"}')
end
)";
}

std::string wrkCommand(int port, int connections, const std::string& script, int seconds,
                       int base = 0) {
    return "taskset -c " + kCoresLoad + " wrk -t4 -c" + std::to_string(connections) + " -d" +
           std::to_string(seconds) + "s --latency --timeout 20s -s " + script +
           " http://127.0.0.1:" + std::to_string(port) + "/ -- " + std::to_string(base) + " 2>&1";
}

// The 200 clients split evenly over the instances; the rates add up, the p99 is the worst.
Figures load(const std::vector<int>& ports, const std::string& script, int seconds = kSeconds) {
    std::vector<std::string> outs(ports.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ports.size(); ++i)
        threads.emplace_back([&, i] {
            outs[i] =
                run(wrkCommand(ports[i], kClients / int(ports.size()), script, seconds, int(i)));
        });
    for (auto& t : threads) t.join();
    Figures total;
    for (auto& o : outs) {
        Figures f = parseWrk(o);
        if (f.perSecond == 0) std::fprintf(stderr, "wrk said:\n%s\n", o.c_str());
        total.perSecond += f.perSecond;
        total.p99Ms = std::max(total.p99Ms, f.p99Ms);
        total.errors += f.errors;
    }
    return total;
}

struct Row {
    std::string name;
    Figures reads, writes, signins;
};

// The hash gate still works through the sign-ins of clients that wrk has left: wait until a
// sign-in is quick again, so the next figure does not share the cores with them.
void settle(const std::vector<int>& ports, const User& user) {
    for (int port : ports) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(120, 0);
        c.set_tcp_nodelay(true);
        std::string body = Json{{"email", user.email}, {"password", "bench-pass"}}.dump();
        for (int i = 0; i < 100; ++i) {
            auto t0 = Clock::now();
            auto r = c.Post("/v1/auth/signIn", body, "application/json");
            if (r && Clock::now() - t0 < std::chrono::milliseconds(200)) break;
        }
    }
}

Row measure(const std::string& name, const std::vector<int>& ports, const std::string& dir,
            const User& user) {
    Row r{name, {}, {}, {}};
    r.reads = load(ports, dir + "/reads.lua");
    r.writes = load(ports, dir + "/writes.lua");
    r.signins = load(ports, dir + "/signins.lua");
    settle(ports, user);
    return r;
}

// Mean milliseconds of `n` requests one after another on one keep-alive connection.
double meanMs(int port, const std::string& method, const std::string& path,
              const std::string& token, const std::function<std::string(int)>& body, int n) {
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);  // else a PUT's body waits for the ack of its head (40 ms)
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    auto once = [&](int i) {
        auto r = method == "GET" ? c.Get(path.c_str(), h)
                                 : c.Put(path.c_str(), h, body(i), "application/json");
        return r && (r->status == 200 || r->status == 204);
    };
    for (int i = 0; i < 20; ++i) once(i);  // warm
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        if (!once(i)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / n;
}

struct LeafCosts {
    double normalRead, leafRead, bigRead, normalWrite, leafWrite;
    double writesAlone, writesBeside;
};

// Costs on one instance: a leaf of the big record against the whole small record.
LeafCosts leafCosts(int port, const std::vector<User>& users, const std::string& dir) {
    LeafCosts c{};
    const User& small = users[0];
    const User& big = users[1];
    std::string bigPath = "/v1/db/OyunVerileri/" + big.uid;
    httplib::Client cli("127.0.0.1", port);
    auto put = cli.Put(bigPath.c_str(), {{"Authorization", "Bearer " + big.token}}, bigRecord(),
                       "application/json");
    if (!put || put->status != 204) std::fprintf(stderr, "the 100 KB record was refused\n");
    std::string smallPath = "/v1/db/OyunVerileri/" + small.uid;
    auto none = [](int) { return std::string(); };
    c.normalRead = meanMs(port, "GET", smallPath, small.token, none, 2000);
    c.leafRead = meanMs(port, "GET", bigPath + "/m500/v", big.token, none, 2000);
    c.bigRead = meanMs(port, "GET", bigPath, big.token, none, 200);
    c.normalWrite = meanMs(
        port, "PUT", smallPath, small.token, [](int i) { return record(1000 + i); }, 1000);
    c.leafWrite = meanMs(
        port, "PUT", bigPath + "/m500/v", big.token,
        [](int i) { return Json(std::string(80, 'y') + std::to_string(i)).dump(); }, 1000);
    // Everyone's ticket writes alone, then with four clients writing leaves of the big record.
    std::string leafScript = dir + "/bigleaf.lua";
    std::ofstream(leafScript) << "local n = 0\nfunction request()\n  n = n + 1\n"
                              << "  return wrk.format(\"PUT\", \"" << bigPath
                              << "/m\" .. (n % 1000) .. \"/v\", {[\"Authorization\"] = \"Bearer "
                              << big.token
                              << "\", [\"Content-Type\"] = \"application/json\"}, '\"' .. "
                                 "string.rep(\"z\", 80) .. n .. '\"')\nend\n";
    c.writesAlone = load({port}, dir + "/writes.lua").perSecond;
    std::string side;
    std::thread t([&] {
        side = run("taskset -c " + kCoresLoad + " wrk -t1 -c4 -d" + std::to_string(kSeconds) +
                   "s -s " + leafScript + " http://127.0.0.1:" + std::to_string(port) + "/ 2>&1");
    });
    c.writesBeside = load({port}, dir + "/writes.lua").perSecond;
    t.join();
    return c;
}

void printRow(const Row& r, const Row& base) {
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("%-26s %9.0f %7.1f %5.2fx  %9.0f %7.1f %5.2fx  %9.1f %7.1f %5.2fx\n",
                r.name.c_str(), r.reads.perSecond, r.reads.p99Ms,
                ratio(r.reads.perSecond, base.reads.perSecond), r.writes.perSecond, r.writes.p99Ms,
                ratio(r.writes.perSecond, base.writes.perSecond), r.signins.perSecond,
                r.signins.p99Ms, ratio(r.signins.perSecond, base.signins.perSecond));
    if (r.reads.errors + r.writes.errors + r.signins.errors)
        std::printf("%-26s failed: %ld reads, %ld writes, %ld sign-ins\n", "", r.reads.errors,
                    r.writes.errors, r.signins.errors);
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    if (run("command -v wrk").empty()) {
        std::fprintf(stderr, "backend_scale: needs wrk (apt-get install wrk)\n");
        return 1;
    }
    std::string dir = "/tmp/quillo-scale-";
    dir += std::to_string(getpid());
    fs::create_directories(dir);
    std::string cluster = dir + "/pg";
    std::string url = run("QUILLO_PG_DURABLE=1 taskset -c " + kCoresPg + " bash " + kScript +
                          " start " + cluster);
    url.erase(url.find_last_not_of("\n") + 1);
    if (url.rfind("postgresql://", 0) != 0) {
        std::fprintf(stderr, "backend_scale: PostgreSQL did not start\n");
        return 1;
    }
    std::printf(
        "backend scale: instances on cores %s and %s, PostgreSQL on %s, wrk on %s; %d keep-alive "
        "clients, %d s per figure\n\n",
        kCoresA.c_str(), kCoresB.c_str(), kCoresPg.c_str(), kCoresLoad.c_str(), kClients, kSeconds);
    std::vector<Row> rows;
    LeafCosts sqliteLeaf{}, pgLeaf{};
    {
        Instance one(kCoresA, "sqlite:" + dir + "/sqlite/backend.sqlite", dir + "/sqlite");
        auto users = signUpUsers(one.port, "s");
        if (users.empty()) return std::fprintf(stderr, "sign-ups failed\n"), 1;
        writeScripts(dir + "/sqlite", users);
        rows.push_back(measure("1 instance, SQLite", {one.port}, dir + "/sqlite", users[2]));
        sqliteLeaf = leafCosts(one.port, users, dir + "/sqlite");
    }
    {
        Instance one(kCoresA, url, dir + "/pg-a");
        auto users = signUpUsers(one.port, "p");
        if (users.empty()) return std::fprintf(stderr, "sign-ups failed\n"), 1;
        writeScripts(dir + "/pg-a", users);
        rows.push_back(measure("1 instance, PostgreSQL", {one.port}, dir + "/pg-a", users[2]));
        Instance two(kCoresB, url, dir + "/pg-b");
        rows.push_back(
            measure("2 instances, PostgreSQL", {one.port, two.port}, dir + "/pg-a", users[2]));
        pgLeaf = leafCosts(one.port, users, dir + "/pg-a");
    }
    std::printf("%-26s %9s %7s %6s  %9s %7s %6s  %9s %7s %6s\n", "", "reads/s", "p99 ms", "",
                "writes/s", "p99 ms", "", "signins/s", "p99 ms", "");
    for (auto& r : rows) printRow(r, rows[0]);
    std::printf(
        "\n(ratios against 1 instance on SQLite; two instances against one on PostgreSQL: "
        "reads %.2fx, writes %.2fx, sign-ins %.2fx)\n",
        rows[2].reads.perSecond / std::max(1.0, rows[1].reads.perSecond),
        rows[2].writes.perSecond / std::max(1.0, rows[1].writes.perSecond),
        rows[2].signins.perSecond / std::max(1.0, rows[1].signins.perSecond));

    std::printf("\nA 90-byte leaf inside a 100 KB record (1000 members), one client, mean ms:\n");
    std::printf("%-12s %12s %12s %7s %12s %12s %12s %7s\n", "", "read record", "read leaf", "ratio",
                "read 100 KB", "write record", "write leaf", "ratio");
    for (auto [name, c] : {std::pair{"SQLite", sqliteLeaf}, std::pair{"PostgreSQL", pgLeaf}})
        std::printf("%-12s %12.3f %12.3f %6.2fx %12.3f %12.3f %12.3f %6.2fx\n", name, c.normalRead,
                    c.leafRead, c.leafRead / c.normalRead, c.bigRead, c.normalWrite, c.leafWrite,
                    c.leafWrite / c.normalWrite);
    std::printf(
        "\nTicket writes per second, %d clients, alone and beside 4 clients writing leaves "
        "of the 100 KB record:\n",
        kClients);
    for (auto [name, c] : {std::pair{"SQLite", sqliteLeaf}, std::pair{"PostgreSQL", pgLeaf}})
        std::printf("%-12s %10.0f %10.0f %6.2fx\n", name, c.writesAlone, c.writesBeside,
                    c.writesBeside / std::max(1.0, c.writesAlone));
    run("bash " + kScript + " stop " + cluster);
    fs::remove_all(dir);
    return 0;
}
