// The balance report: the bot policies play a few hundred seeded rounds and the report prints,
// per policy, how long rounds last and what they score, how many reach the ticket scores, how
// deep into the tiers they get and where the ball was lost.
//
//   build/bench_balance [--rounds N] [--sessions S] [--jobs J] [--seed FIRST]
//                       [--policy simple|casual|skilled] [--max-seconds T]
//
// Each policy plays S sessions of N/S consecutive rounds, as a player plays one round after
// another (template cool-downs and the combo carry over). Session i plays exactly what
// `quillomar --bot N/S --policy P --seed FIRST+i` plays: the rounds need no network, so the
// sessions run in-process without the backend, side by side in child processes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bots/Bot.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Template.h"
#include "round/Assets.h"
#include "round/Segments.h"
#include "round/obstacle.h"
#include "scenes/Scenes.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The zero in jobs is a marker that main replaces with the core count. It can only come from this
// default, because parse raises an explicit --jobs 0 to 1. The round count is per policy, so the
// defaults give 300 / 20 = 15 rounds to a session.
struct Args {
    int rounds = 300;
    int sessions = 20;
    int jobs = 0;  // processes at a time; 0: one per core
    uint64_t seed = 1;
    std::vector<std::string> policies{"simple", "casual", "skilled"};
    double maxSeconds = 600;
};

// Plays one session and writes one JSON line per round to `path`.
void playSession(const std::string& policy, uint64_t seed, int rounds, double maxSeconds,
                 const fs::path& path) {
    // Runs in a forked child, so the logging switch, the random seed and the registered scenes set
    // here do not reach the parent or the sibling sessions.
    qe::Log::setStderr(false);
    qe::Engine engine;
    qe::Random::seed(seed);
    quillo::scenes::registerAll();
    // One bot and one engine serve the whole session. Building them inside the loop would cut the
    // carry-over between consecutive rounds.
    quillo::bots::Bot bot(quillo::bots::makePolicy(policy, quillo::bots::policySeed(seed)));
    std::ofstream out(path);
    for (int i = 0; i < rounds; ++i) {
        quillo::bots::RoundResult r = bot.playRound(engine, maxSeconds);
        // A visit is stored as a plain array, and main reads it back by position, so a change of
        // order here needs the same change there and in Round::Visit.
        json visits = json::array();
        for (const auto& v : r.visits)
            visits.push_back({v.name, v.points, v.seconds, v.clean, v.breaks});
        out << json{{"score", r.score},
                    {"seconds", r.seconds},
                    {"timedOut", r.timedOut},
                    {"lostIn", r.lostIn},
                    {"lostAt", {r.lostAt.x, r.lostAt.y}},
                    {"tier", r.tier},
                    {"visits", visits},
                    {"taps", r.taps}}
                   .dump()
            << "\n";
        qe::Log::take();
    }
}

// The parent's copy of one JSON line. main fills it by aggregate initialisation, so the order of
// the fields matters: a new or moved field must be matched in that initialiser.
struct Round {
    int score;
    double seconds;
    bool timedOut;
    std::string lostIn;
    float lostX, lostY;
    int tier;
    struct Visit {
        std::string name;
        int points;
        double seconds;
        int clean, breaks;
    };
    std::vector<Visit> visits;
    int taps;
};

// Takes the vector by value because it sorts it; the caller's order stays as it was.
template <class T>
T percentile(std::vector<T> v, double p) {
    // Besides giving 0 for no data, this keeps size() - 1 below from wrapping around.
    if (v.empty()) return T{};
    std::sort(v.begin(), v.end());
    // In effect the index is p * n rounded down and capped at the last element. With 300 values, p
    // = 0.5 gives 149.5 + 0.5, so v[150]; p = 1.0 is clamped to 299 and gives v[299], the maximum.
    size_t i = size_t(std::clamp(p * double(v.size()) - 0.5, 0.0, double(v.size() - 1)) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Percentage of rounds that satisfy pred; an empty list gives 0 instead of dividing by zero.
double share(const std::vector<Round>& rs, auto pred) {
    if (rs.empty()) return 0;
    return 100.0 * double(std::count_if(rs.begin(), rs.end(), pred)) / double(rs.size());
}

// Returns false for an unknown option and also for one without its value: v then stays null, no
// branch matches and the chain ends in the final else. Text that is not a number reads as 0, which
// the counts raise to 1.
bool parse(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        // Moves i onto the value, so the loop does not take it for an option. The && in the
        // conditions below calls this only once the name has matched.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (k == "--rounds" && (v = next()))
            a.rounds = std::max(1, std::atoi(v));
        else if (k == "--sessions" && (v = next()))
            a.sessions = std::max(1, std::atoi(v));
        else if (k == "--jobs" && (v = next()))
            a.jobs = std::max(1, std::atoi(v));
        else if (k == "--seed" && (v = next()))
            a.seed = std::strtoull(v, nullptr, 10);
        else if (k == "--policy" && (v = next()))
            a.policies = {v};
        else if (k == "--max-seconds" && (v = next()))
            a.maxSeconds = std::atof(v);
        else
            return false;
    }
    // Builds a policy just to test its name, so a bad one ends in the usage text before any
    // process is forked.
    for (auto& p : a.policies)
        if (!quillo::bots::makePolicy(p, 0)) return false;
    return true;
}

// The segment templates and their tiers, in the director's order.
std::vector<std::pair<std::string, int>> templates() {
    // Each template needs an obstacle component, as its difficulty is read straight through the
    // pointer.
    std::vector<std::pair<std::string, int>> out;
    for (const auto& t : quillo::round::loadSegments(quillo::round::assetsDir() + "/segments"))
        out.emplace_back(t->name, t->getComponent<quillo::round::obstacle>()->difficulty);
    return out;
}

void report(const std::string& policy, const std::vector<Round>& rs,
            const std::vector<std::pair<std::string, int>>& segs) {
    // pace and tapRate can hold fewer entries than rs: rounds without visits or without length are
    // left out, which also avoids dividing by zero. A 40 s round with 8 visits adds a pace of 5.0.
    std::vector<double> secs, pace, tapRate;
    std::vector<int> scores, reached;
    for (const auto& r : rs) {
        secs.push_back(r.seconds);
        scores.push_back(r.score);
        reached.push_back(int(r.visits.size()));
        if (!r.visits.empty()) pace.push_back(r.seconds / double(r.visits.size()));
        if (r.seconds > 0) tapRate.push_back(r.taps / r.seconds);
    }
    std::printf("\n== %s: %zu rounds\n", policy.c_str(), rs.size());
    std::printf("  %-22s %8s %8s %8s %8s %8s %8s\n", "", "p10", "p25", "median", "p75", "p90",
                "max");
    std::printf("  %-22s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", "round length (s)",
                percentile(secs, 0.1), percentile(secs, 0.25), percentile(secs, 0.5),
                percentile(secs, 0.75), percentile(secs, 0.9), percentile(secs, 1.0));
    std::printf("  %-22s %8d %8d %8d %8d %8d %8d\n", "score", percentile(scores, 0.1),
                percentile(scores, 0.25), percentile(scores, 0.5), percentile(scores, 0.75),
                percentile(scores, 0.9), percentile(scores, 1.0));
    std::printf("  %-22s %8d %8d %8d %8d %8d %8d\n", "segments reached", percentile(reached, 0.1),
                percentile(reached, 0.25), percentile(reached, 0.5), percentile(reached, 0.75),
                percentile(reached, 0.9), percentile(reached, 1.0));
    std::printf("  median pace: %.1f s per segment, %.2f taps per second\n", percentile(pace, 0.5),
                percentile(tapRate, 0.5));
    // The shares overlap: a round scoring 210 counts in all three.
    std::printf("  rounds reaching 50: %.1f%%   100: %.1f%%   200: %.1f%%\n",
                share(rs, [](const Round& r) { return r.score >= 50; }),
                share(rs, [](const Round& r) { return r.score >= 100; }),
                share(rs, [](const Round& r) { return r.score >= 200; }));
    std::printf("  tier reached (the highest open where the ball got to):");
    for (int t = 0; t <= 3; ++t)
        std::printf("  %d: %.1f%%", t, share(rs, [t](const Round& r) { return r.tier == t; }));
    std::printf("\n  timed out (still playing after the time limit): %.1f%%\n",
                share(rs, [](const Round& r) { return r.timedOut; }));

    // Holds sums over the rounds; they become per-visit averages only when printed.
    struct Row {
        int visits = 0, losses = 0;
        long points = 0;
        double seconds = 0;
        int clean = 0, breaks = 0;
        int place[2][3] = {};  // losses by side (left, right) and third (top, middle, bottom)
    };
    std::map<std::string, Row> rows;
    int lostAtStart = 0;
    for (const auto& r : rs) {
        for (const auto& v : r.visits) {
            rows[v.name].visits++;
            rows[v.name].points += v.points;
            rows[v.name].seconds += v.seconds;
            rows[v.name].clean += v.clean;
            rows[v.name].breaks += v.breaks;
        }
        // The start area is no template, so its losses are counted apart. An empty lostIn adds no
        // loss anywhere.
        if (r.lostIn == "start")
            lostAtStart++;
        else if (!r.lostIn.empty()) {
            Row& row = rows[r.lostIn];
            row.losses++;
            // The thirds meet at about 1.67 and -1.67. A loss at (-0.8, 2.0) goes to place[0][0],
            // left top; one at (0, -3) goes to place[1][2], right bottom, since x = 0 counts as
            // right.
            row.place[r.lostX < 0 ? 0 : 1][r.lostY > 5.f / 3 ? 0 : r.lostY > -5.f / 3 ? 1 : 2]++;
        }
    }
    std::printf("  where rounds ended:\n");
    std::printf("    %-24s %4s %6s %6s %10s %7s %7s %7s %7s\n", "segment template", "tier",
                "visits", "losses", "loss/visit", "points", "clean", "breaks", "seconds");
    std::printf("    %-24s %4s %6s %6s %10s %29s\n", "", "", "", "", "", "(per visit)");
    for (const auto& [name, tier] : segs) {
        // Indexing the map creates a zero row for a template that was never visited, so it still
        // gets its line in the table.
        const Row& row = rows[name];
        // At least 1, so an unvisited template divides cleanly, and a double, so the integer sums
        // are not truncated. 12 losses in 150 visits print as 8.0%.
        double n = std::max(1, row.visits);
        std::printf("    %-24s %4d %6d %6d %9.1f%% %7.2f %7.2f %7.2f %7.1f\n", name.c_str(), tier,
                    row.visits, row.losses, 100.0 * row.losses / n, double(row.points) / n,
                    row.clean / n, row.breaks / n, row.seconds / n);
    }
    std::printf("  where in the template (left top/middle/bottom | right top/middle/bottom):\n");
    for (const auto& [name, tier] : segs) {
        const Row& row = rows[name];
        if (row.losses == 0) continue;
        std::printf("    %-24s %3d %3d %3d | %3d %3d %3d\n", name.c_str(), row.place[0][0],
                    row.place[0][1], row.place[0][2], row.place[1][0], row.place[1][1],
                    row.place[1][2]);
    }
    if (lostAtStart) std::printf("    %-24s %4s %6s %6d\n", "(start area)", "", "", lostAtStart);
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    // Help counts only as the sole argument; next to other options, parse rejects it and the exit
    // code is 2.
    bool help = argc == 2 && std::string(argv[1]) == "--help";
    if (help || !parse(argc, argv, a)) {
        std::fprintf(help ? stdout : stderr,
                     "usage: bench_balance [--rounds N] [--sessions S] [--jobs J] [--seed FIRST] "
                     "[--policy simple|casual|skilled] [--max-seconds T]\n");
        return help ? 0 : 2;
    }
    // Keeps every session at one round or more: 5 rounds with 20 sessions become 5 sessions of one
    // round.
    a.sessions = std::min(a.sessions, a.rounds);
    // sysconf can return -1, which max turns into a single process.
    if (a.jobs == 0) a.jobs = std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
    auto started = std::chrono::steady_clock::now();
    fs::path dir = fs::temp_directory_path() / ("quillo-balance-" + std::to_string(getpid()));
    fs::create_directories(dir);

    // Every session in its own process, `jobs` of them at a time.
    struct Job {
        std::string policy;
        int session;
        int rounds;
        fs::path out;
    };
    // Filled completely before the first fork, because running keeps pointers into this vector and
    // growth would invalidate them. The remainder of the division goes to the first sessions: 300
    // rounds in 7 sessions make six of 43 and one of 42.
    std::vector<Job> jobs;
    // The slower policy's sessions start first.
    for (auto policy = a.policies.rbegin(); policy != a.policies.rend(); ++policy)
        for (int s = 0; s < a.sessions; ++s)
            jobs.push_back({*policy, s, a.rounds / a.sessions + (s < a.rounds % a.sessions ? 1 : 0),
                            dir / (*policy + "-" + std::to_string(s) + ".jsonl")});
    bool failed = false;
    size_t next = 0;
    std::map<pid_t, const Job*> running;
    // Tops up the free slots, then blocks until one child ends, until nothing is queued or
    // running.
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && int(running.size()) < a.jobs) {
            const Job& j = jobs[next++];
            // Text still buffered at the fork would be copied into the child and printed twice.
            std::fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) {
                // The seed depends on the session number alone, so session i of each policy starts
                // from the same seed.
                playSession(j.policy, a.seed + uint64_t(j.session), j.rounds, a.maxSeconds, j.out);
                std::fflush(nullptr);
                // Leaves without running the exit handlers and static destructors inherited from
                // the parent. It does not flush stdio either, hence the fflush before it; the
                // session's file was closed when playSession returned.
                _exit(0);
            }
            running[pid] = &j;
        }
        int status = 0;
        pid_t done = wait(&status);
        if (done < 0) break;
        // A child killed by a signal has not exited normally, so it counts as failed too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "session %d of %s failed\n", running[done]->session,
                         running[done]->policy.c_str());
            failed = true;
        }
        // Comes after the message, which still looks the job up by its pid, and frees the slot.
        running.erase(done);
    }

    std::map<std::string, std::vector<Round>> results;
    // Reads in job order, not in the order the children finished, so the number of parallel
    // processes does not change the order of the rounds.
    for (auto& j : jobs) {
        std::ifstream in(j.out);
        for (std::string line; std::getline(in, line);) {
            json r = json::parse(line);
            Round round{r["score"],     r["seconds"],   r["timedOut"], r["lostIn"],
                        r["lostAt"][0], r["lostAt"][1], r["tier"],     {},
                        r["taps"]};
            for (auto& v : r["visits"]) round.visits.push_back({v[0], v[1], v[2], v[3], v[4]});
            results[j.policy].push_back(std::move(round));
        }
    }
    fs::remove_all(dir);

    // The children silenced only their own copies of the log; the parent needs this before it
    // loads the templates.
    qe::Log::setStderr(false);
    auto segs = templates();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("Balance report: %d rounds per policy in %d sessions (seeds %llu-%llu), %.1f s\n",
                a.rounds, a.sessions, (unsigned long long)a.seed,
                (unsigned long long)(a.seed + uint64_t(a.sessions) - 1), wall);
    // Reports follow the order of the policy list, although the sessions were started in reverse.
    for (const auto& policy : a.policies) report(policy, results[policy], segs);
    return failed ? 1 : 0;
}
