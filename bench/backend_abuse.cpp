// Floods of a hostile client, measured from outside the backend's process (the backend pinned to
// BENCH_CORES, default 0,1, at the default password cost), in one run:
//   - a sign-up flood of 200 clients from one address: accounts made per address and minute;
//   - a sign-up flood of 200 clients, each from an address of its own behind a trusted proxy: a
//     sign-in's latency during it against its latency alone;
//   - each route that writes without an account hammered from one address: what the store grew.
// BENCH_FLOOD_SECONDS (60) is the one-address flood, BENCH_SECONDS (10) each half of the latency
// figure, BENCH_ROUTE_SECONDS (60) each route's hammering. BENCH_BASELINE=PATH runs another
// build's quillomar-backend beside as "before".
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/LoadKit.h"
#include "server/util/Json.h"

using quillo::server::Json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

using quillo::bench::env;

// Texts joined by appending: GCC 12 at -O3 misreads "literal" + std::string as overlapping copies.
template <class... T>
std::string cat(const T&... parts) {
    // The comma fold appends the parts from left to right. append takes no bare number, so callers
    // turn numbers into strings with text() first.
    std::string s;
    (s.append(parts), ...);
    return s;
}

const std::string kCores = env("BENCH_CORES", "0,1");
// Must be above zero, because accountsPerAddressMinute divides by it; atoi gives 0 for a value
// that is no number.
const int kFloodSeconds = std::atoi(env("BENCH_FLOOD_SECONDS", "60").c_str());
// Needs at least 2: the sign-ins during the flood run one second less than this, so 1 would leave
// them no time and the ratio would come out as 0.
const int kLatencySeconds = std::atoi(env("BENCH_SECONDS", "10").c_str());
const int kRouteSeconds = std::atoi(env("BENCH_ROUTE_SECONDS", "60").c_str());
// Empty means that no second build runs.
const std::string kBaseline = env("BENCH_BASELINE", "");
constexpr int kFlooders = 200;
constexpr int kHammers = 8;

// A backend process on its cores with a SQLite store of its own.
struct Backend : quillo::bench::Child {
    // Holds the store and the port file, and is deleted with the backend, so two live backends
    // must not share a name.
    std::string dir;
    // Returns once the port file can be read. If that does not happen within about 30 seconds,
    // port stays 0.
    Backend(const std::string& binary, const std::string& name,
            const std::vector<std::string>& settings) {
        dir = (fs::temp_directory_path() / cat("quillo-abuse-", name)).string();
        // A run that was killed may have left its store here; its rows would distort both the
        // limits and the growth figures.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // taskset replaces itself with the backend, so the child's pid is the backend's own and
        // stop() signals the right process. Port 0 lets the system choose a free port, which is
        // why the port file is needed.
        std::vector<std::string> args = {
            "taskset",     "-c",          kCores,    binary,
            "--listen",    "127.0.0.1:0", "--store", cat("sqlite:", dir, "/backend.sqlite"),
            "--port-file", dir + "/port"};
        for (auto& s : settings) args.insert(args.end(), {"--set", s});
        start(args, dir + "/port");
    }
    ~Backend() {
        // The process has to be gone before its folder is. The base destructor calls stop() again,
        // which does nothing because pid is then -1.
        stop();
        fs::remove_all(dir);
    }
    // The bytes the store's pages hold (its file grows in large chunks), stopped first.
    int64_t storeBytes() {
        // Waits for the process to exit, so nothing writes to the file while it is measured. The
        // backend cannot serve any more requests after this.
        stop();
        sqlite3* db = nullptr;
        int64_t bytes = 0;
        if (sqlite3_open((dir + "/backend.sqlite").c_str(), &db) == SQLITE_OK) {
            // Gives the first column of the first row, or 0 when the statement fails. Finalizing a
            // null statement is allowed, so both outcomes share one exit.
            auto pragma = [&](const char* sql) {
                sqlite3_stmt* st = nullptr;
                int64_t v = 0;
                if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW)
                    v = sqlite3_column_int64(st, 0);
                sqlite3_finalize(st);
                return v;
            };
            // Free pages are left out because they hold no data. With 300 pages, 44 of them free,
            // and 4096-byte pages, this is 256 * 4096 = 1,048,576 bytes.
            bytes = (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) *
                    pragma("PRAGMA page_size");
        }
        // SQLite can hand back a handle even when opening failed, so the close is outside the
        // check.
        sqlite3_close(db);
        return bytes;
    }
};

// Shared by all the threads of one hammer() call, hence the atomics. Read the totals after
// hammer() has returned.
struct Tally {
    std::atomic<long> ok{0}, limited{0}, other{0};
    void count(const httplib::Result& r) {
        // Integer division groups the whole 2xx range: 204 / 100 is 2. A request without a reply
        // has a null result and ends up in other, along with the remaining statuses.
        if (r && r->status / 100 == 2)
            ok++;
        else if (r && r->status == 429)
            limited++;
        else
            other++;
    }
};

// `clients` threads calling `call(client, i)` with their own connection until the deadline.
void hammer(int port, int clients, int seconds,
            const std::function<httplib::Result(httplib::Client&, int, long)>& call, Tally& t) {
    // One deadline for all threads. It is checked only between requests, so a request already sent
    // is waited for and the call can last longer than `seconds`.
    auto until = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client cli("127.0.0.1", port);
            // Under a flood a reply may queue for a long time; within 120 seconds it still counts
            // by its status and not as a failure.
            cli.set_read_timeout(120, 0);
            // i starts at 0 in each thread, so only the pair (c, i) is unique; callers build their
            // fresh names from both.
            for (long i = 0; Clock::now() < until; ++i) t.count(call(cli, c, i));
        });
    // The threads hold references to this function's locals and arguments, so they must end before
    // it returns.
    for (auto& th : threads) th.join();
}

httplib::Result postJson(httplib::Client& cli, const std::string& path, const Json& body,
                         httplib::Headers headers = {}) {
    return cli.Post(path.c_str(), headers, body.dump(), "application/json");
}

std::string text(long n) {
    return std::to_string(n);
}

// Accounts made per minute by a flood from one address.
double accountsPerAddressMinute(const std::string& binary, const char* name) {
    // No extra settings: the backend's own default limits are what is being measured.
    Backend b(binary, name, {});
    Tally t;
    hammer(
        b.port, kFlooders, kFloodSeconds,
        [](httplib::Client& cli, int c, long i) {
            return postJson(cli, "/v1/auth/signUp",
                            {{"email", cat("f", text(c), "-", text(i), "@example.com")},
                             {"password", "flood-pass"}});
        },
        t);
    std::printf("  %-8s sign-ups answered 200: %ld, 429: %ld, other: %ld in %d s\n", name,
                t.ok.load(), t.limited.load(), t.other.load(), kFloodSeconds);
    // Scales to a minute: 20 accounts in 30 seconds give 40. The 60.0 keeps the division in
    // floating point.
    return double(t.ok) * 60.0 / kFloodSeconds;
}

struct Latency {
    double medianMs = 0, p90Ms = 0;
    long signIns = 0;
};

// Sign-ins of one player one after another for `seconds`: their latencies.
Latency signInLatency(int port, int seconds) {
    std::vector<double> ms;
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(120, 0);
    auto until = Clock::now() + std::chrono::seconds(seconds);
    // One request at a time: the next sign-in starts only after the previous one has been
    // answered, so this loop never queues behind itself.
    while (Clock::now() < until) {
        auto t0 = Clock::now();
        auto r = postJson(cli, "/v1/auth/signIn",
                          {{"email", "player@example.com"}, {"password", "player-pass"}},
                          {{"X-Forwarded-For", "198.51.100.1"}});
        // Only successful sign-ins enter the figures, and the loop tries again at once. signIns
        // tells how many samples the figures rest on.
        if (!r || r->status != 200) continue;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    Latency l;
    l.signIns = long(ms.size());
    // Without samples the figures stay 0; the indexing below needs at least one.
    if (ms.empty()) return l;
    std::sort(ms.begin(), ms.end());
    // With 10 sorted samples the median is ms[5] and the p90 is ms[9]. Both indexes stay below the
    // size for any non-empty list.
    l.medianMs = ms[ms.size() / 2];
    l.p90Ms = ms[ms.size() * 9 / 10];
    return l;
}

// A sign-in alone, then during a sign-up flood from kFlooders addresses; the ratio of medians.
double signInDuringFlood(const std::string& binary, const char* name) {
    // Every client here connects from loopback. These settings make the backend go by
    // X-Forwarded-For instead, so the flood looks like many addresses and the player has one of
    // its own.
    Backend b(binary, name,
              {"Backend.TrustForwardedFor=true", "Backend.TrustedProxies=127.0.0.1",
               "Backend.SignInMaxFailuresPerAddress=1000000"});
    httplib::Client cli("127.0.0.1", b.port);
    cli.set_read_timeout(120, 0);
    // The player has to exist before signInLatency() can sign in. Should this fail, no sign-in
    // succeeds and the returned ratio is 0, which main counts as a miss.
    postJson(cli, "/v1/auth/signUp", {{"email", "player@example.com"}, {"password", "player-pass"}},
             {{"X-Forwarded-For", "198.51.100.1"}});
    Latency alone = signInLatency(b.port, kLatencySeconds);
    Tally t;
    // hammer() blocks until its deadline, so it gets a thread of its own while the sign-ins run
    // here.
    std::thread flood([&] {
        hammer(
            b.port, kFlooders, kLatencySeconds,
            [](httplib::Client& c, int client, long i) {
                return postJson(c, "/v1/auth/signUp",
                                {{"email", cat("d", text(client), "-", text(i), "@example.com")},
                                 {"password", "flood-pass"}},
                                {{"X-Forwarded-For",
                                  cat("10.0.", text(client / 250), ".", text(client % 250 + 1))}});
            },
            t);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the flood under way
    // One second shorter than the flood, so the samples lie inside it: at 10 seconds the flood
    // runs from 0 to 10 and the sign-ins from about 0.5 to 9.5.
    Latency during = signInLatency(b.port, kLatencySeconds - 1);
    // The tally is final only after the join.
    flood.join();
    std::printf(
        "  %-8s sign-in alone: median %.1f ms, p90 %.1f ms (%ld); during a flood of %ld sign-ups "
        "(%ld refused by the limit, %ld as too many at once): median %.1f ms, p90 %.1f ms (%ld)\n",
        name, alone.medianMs, alone.p90Ms, alone.signIns, t.ok.load(), t.limited.load(),
        t.other.load(), during.medianMs, during.p90Ms, during.signIns);
    // 0 stands for "not measured"; main does not accept it as a good ratio.
    return alone.medianMs > 0 ? during.medianMs / alone.medianMs : 0;
}

// One kind of request to hammer. growth() runs prepare once and hands its string to every call.
struct Route {
    const char* name;
    // Set-up on a fresh backend (a device or a player to act with); its value goes to `call`.
    std::function<std::string(httplib::Client&)> prepare;
    // Receives the client, the prepared string, the thread's number and that thread's request
    // count. Several threads run it at once, so it must not change anything it captured.
    std::function<httplib::Result(httplib::Client&, const std::string&, int, long)> call;
};

std::vector<Route> routes() {
    auto none = [](httplib::Client&) { return std::string(); };
    // Gives an empty string when the player cannot be made or the reply has no idToken.
    auto gamesToken = [](httplib::Client& cli) -> std::string {
        auto r = postJson(cli, "/v1/games/players", {{"displayName", "Hammer"}});
        return r && r->status == 200 ? Json::parse(r->body).value("idToken", "") : "";
    };
    // Captured by copy in the routes below, because they outlive this function.
    auto bearer = [](const std::string& token) {
        return httplib::Headers{{"Authorization", cat("Bearer ", token)}};
    };
    // 16 values of 256 characters: 4096 bytes of text in each ad request, besides the keys.
    Json extras = Json::object();
    for (int i = 0; i < 16; ++i) extras[cat("extra", text(i))] = std::string(256, 'x');
    return {
        {"auth/signUp", none,
         [](httplib::Client& c, const std::string&, int t, long i) {
             return postJson(c, "/v1/auth/signUp",
                             {{"email", cat("h", text(t), "-", text(i), "@example.com")},
                              {"password", "hammer-pass"}});
         }},
        {"auth/signIn (wrong)", none,
         [](httplib::Client& c, const std::string&, int t, long i) {
             // Each guess names a different account, so no single account collects repeated
             // failures.
             return postJson(c, "/v1/auth/signIn",
                             {{"email", cat("g", text(t), "-", text(i), "@example.com")},
                              {"password", "guess"}});
         }},
        {"auth/sendReset", none,
         [](httplib::Client& c, const std::string&, int t, long i) {
             return postJson(c, "/v1/auth/sendReset",
                             {{"email", cat("r", text(t), "-", text(i), "@example.com")}});
         }},
        {"auth/phone/send", none,
         [](httplib::Client& c, const std::string&, int t, long i) {
             // Threads start a million numbers apart: thread 3's request 5 sends +905513000005.
             // The ranges do not overlap until a thread has made a million requests.
             return postJson(c, "/v1/auth/phone/send",
                             {{"phoneNumber", cat("+9055", text(10000000 + t * 1000000 + i))}});
         }},
        {"forms (8 KB rows)", none,
         [](httplib::Client& c, const std::string&, int, long) {
             return c.Post("/v1/forms/ticket", cat("note=", std::string(8000, 'y')),
                           "application/x-www-form-urlencoded");
         }},
        {"config (new device ids)", none,
         [](httplib::Client& c, const std::string&, int t, long i) {
             // Each request claims to be a device not seen before.
             return c.Get("/v1/config", {{"X-Device-Id", cat("d", text(t), "-", text(i))}});
         }},
        {"messaging/register", none,
         [](httplib::Client& c, const std::string&, int, long) {
             return postJson(c, "/v1/messaging/register", Json::object());
         }},
        {"messaging/topics (new)",
         [](httplib::Client& cli) -> std::string {
             auto r = postJson(cli, "/v1/messaging/register", Json::object());
             return r && r->status == 200 ? Json::parse(r->body).value("token", "") : "";
         },
         [bearer](httplib::Client& c, const std::string& device, int t, long i) {
             // The topic name is new each time, while the device token from prepare stays the
             // same.
             return c.Post(cat("/v1/messaging/topics/t", text(t), "-", text(i)).c_str(),
                           bearer(device), "", "application/json");
         }},
        {"games/players", none,
         [](httplib::Client& c, const std::string&, int, long) {
             return postJson(c, "/v1/games/players", {{"displayName", "Hammer"}});
         }},
        {"games scores (new boards)", gamesToken,
         [bearer](httplib::Client& c, const std::string& token, int t, long i) {
             return postJson(c, cat("/v1/games/leaderboards/b", text(t), "-", text(i), "/scores"),
                             {{"score", i}}, bearer(token));
         }},
        {"games progress", gamesToken,
         [bearer](httplib::Client& c, const std::string& token, int, long i) {
             // The player and the achievement stay the same; only the progress value climbs with
             // each thread's count.
             return postJson(c, "/v1/games/achievements/achievement_prospect/progress",
                             {{"progress", i}}, bearer(token));
         }},
        {"ads/request (16 extras)", none,
         [extras](httplib::Client& c, const std::string&, int, long) {
             return postJson(c, "/v1/ads/request",
                             {{"unitId", "hammer"}, {"format", "rewarded"}, {"extras", extras}});
         }},
        {"ads/events",
         [](httplib::Client& cli) -> std::string {
             auto r = postJson(cli, "/v1/ads/request", {{"unitId", "u"}, {"format", "rewarded"}});
             return r && r->status == 200 ? Json::parse(r->body).value("adId", "") : "";
         },
         [](httplib::Client& c, const std::string& adId, int, long i) {
             // Cycles through the four kinds for the one prepared ad: request 5 sends "reward",
             // since 5 % 4 is 1.
             const char* kinds[] = {"impression", "reward", "close", "showFailed"};
             return postJson(c, "/v1/ads/events", {{"adId", adId}, {"event", kinds[i % 4]}});
         }},
    };
}

// What a minute of one route from one address added to the store.
int64_t growth(const std::string& binary, const char* build, const Route& r, Tally& t) {
    // A fresh store already takes up some pages. They are measured on an unused backend and
    // subtracted, so only what the requests added remains.
    int64_t empty = 0;
    {
        // The block ends this backend before the next one starts, so the two do not compete for
        // the cores.
        Backend b(binary, std::string(build) + "-empty", {});
        empty = b.storeBytes();
    }
    Backend b(binary, std::string(build) + "-route", {});
    std::string prepared;
    {
        httplib::Client cli("127.0.0.1", b.port);
        // Whatever the set-up writes counts towards the growth too.
        prepared = r.prepare(cli);
    }
    hammer(
        b.port, kHammers, kRouteSeconds,
        [&](httplib::Client& c, int client, long i) { return r.call(c, prepared, client, i); }, t);
    // For example, 40 used pages when empty and 140 afterwards, at 4096 bytes each, give 409,600
    // bytes or 400 KiB.
    return b.storeBytes() - empty;
}

// Only prints the verdict; a missed goal does not change the exit code.
void goal(const char* what, const std::string& figure, const char* target, bool holds) {
    std::printf("GOAL %-58s %-24s %-10s %s\n", what, figure.c_str(), target,
                holds ? "holds" : "MISSED");
}

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

}  // namespace

int main() {
    const std::string binary = std::string(QUILLO_BIN_DIR) + "/quillomar-backend";
    // This build must stay first: the goals read index 0 of the result lists, and the growth loop
    // finds it by the name "this".
    std::vector<std::pair<std::string, std::string>> builds = {{"this", binary}};
    if (!kBaseline.empty()) builds.push_back({"before", kBaseline});

    std::printf("Sign-up flood from one address, %d clients, %d s:\n", kFlooders, kFloodSeconds);
    std::vector<double> perMinute;
    for (auto& [name, bin] : builds)
        perMinute.push_back(accountsPerAddressMinute(bin, name.c_str()));

    std::printf("A sign-in during a sign-up flood of %d addresses, %d s each:\n", kFlooders,
                kLatencySeconds);
    std::vector<double> ratio;
    for (auto& [name, bin] : builds) ratio.push_back(signInDuringFlood(bin, name.c_str()));

    std::printf("Store growth from one address, %d clients, %d s per route:\n", kHammers,
                kRouteSeconds);
    int64_t worst = 0;
    for (auto& r : routes())
        for (auto& [name, bin] : builds) {
            Tally t;
            int64_t grown = growth(bin, name.c_str(), r, t);
            // The baseline's growth is printed but has no say in the goal.
            if (name == "this") worst = std::max(worst, grown);
            std::printf("  %-8s %-28s %9.1f KiB   answered %ld, refused %ld, other %ld\n",
                        name.c_str(), r.name, double(grown) / 1024, t.ok.load(), t.limited.load(),
                        t.other.load());
        }

    std::printf("\n");
    goal("accounts made per address and minute under a flood", fmt("%.1f", perMinute[0]), "<= 30",
         perMinute[0] <= 30);
    // The check for a ratio above 0 keeps a run without usable sign-ins from passing as a fast
    // one.
    goal("a sign-in's median during a sign-up flood / alone", fmt("%.2f", ratio[0]), "<= 3",
         ratio[0] > 0 && ratio[0] <= 3);
    // Compared in bytes, not by the rounded text: 1 << 20 is 1,048,576, exactly 1024 KiB, so one
    // byte more prints as 1024 KiB and still misses.
    goal("store growth of the worst route in a minute from one address",
         fmt("%.0f KiB", double(worst) / 1024), "<= 1024", worst <= (1 << 20));
    // Starts after this build's entry, so nothing is printed when no baseline was given.
    for (size_t i = 1; i < builds.size(); ++i)
        std::printf("before: %.1f accounts per address and minute, sign-in ratio %.2f\n",
                    perMinute[i], ratio[i]);
    return 0;
}
