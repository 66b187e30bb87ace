// The bot playing real rounds headless on one core: game seconds simulated per wall second.
// Target: at least 2000 (a minute-long round in under 30 ms). Then the real command, exec to
// exit on the same core: `quillomar --bot 200 --seed 1` with a data folder a first run made (as
// a player's is), the median of BENCH_BOT_RUNS (5) runs. Target: at least 5000.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bots/Bot.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"
#include "scenes/Scenes.h"

namespace {

constexpr double kTarget = 2000;
constexpr double kCommandTarget = 5000;
double gRatio = 0;

// One run of the command: wall seconds from exec to exit, and the game seconds its rounds lasted.
struct CommandRun {
    double wall = 0, game = 0;
    bool ok = false;
};
CommandRun runCommand(const std::string& dataDir) {
    std::string cmd = std::string(QUILLO_BIN_DIR) + "/quillomar --bot 200 --seed 1 --data-dir " +
                      dataDir + " 2>/dev/null";
    CommandRun r;
    auto t0 = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    r.ok = pclose(p) == 0;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        auto line = nlohmann::json::parse(out.substr(at, end - at), nullptr, false);
        if (line.is_object()) r.game += line.value("seconds", 0.0);
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return r;
}

void BM_BotRounds(benchmark::State& state) {
    qe::ProcessState::resetAll();
    qe::Log::setStderr(false);
    quillo::scenes::registerAll();
    qe::Engine engine;
    qe::Random::seed(1);
    quillo::bots::Bot bot(1);
    double game = 0;
    long rounds = 0;
    for (auto _ : state) {
        game += bot.playRound(engine).seconds;
        ++rounds;
        qe::Log::take();
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(game, benchmark::Counter::kIsRate);
    state.counters["round_game_s"] = game / double(rounds);
    qe::ProcessState::resetAll();
}
BENCHMARK(BM_BotRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    // One core, as the target is stated for: stay on the one we started on.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    benchmark::Initialize(&argc, argv);
    struct Reporter : benchmark::ConsoleReporter {
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (auto& r : runs) {
                auto it = r.counters.find("game_s_per_wall_s");
                if (it != r.counters.end()) gRatio = it->second;
            }
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("bot rounds: %.0f game seconds per wall second (target >= %.0f): %s\n", gRatio,
                kTarget, gRatio >= kTarget ? "met" : "NOT met");
    benchmark::Shutdown();

    auto dir = std::filesystem::temp_directory_path() / ("quillo-bot-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    runCommand(dir.string());  // makes the data folder
    const char* n = std::getenv("BENCH_BOT_RUNS");
    int runs = std::max(1, n ? std::atoi(n) : 5);
    std::vector<double> ratios;
    double game = 0;
    for (int i = 0; i < runs; ++i) {
        CommandRun r = runCommand(dir.string());
        if (!r.ok || r.wall <= 0) {
            std::printf("quillomar --bot 200 --seed 1 failed\n");
            return 1;
        }
        game = r.game;
        ratios.push_back(r.game / r.wall);
    }
    std::filesystem::remove_all(dir);
    std::sort(ratios.begin(), ratios.end());
    double median = ratios[ratios.size() / 2];
    std::printf(
        "quillomar --bot 200 --seed 1, exec to exit: %.0f game seconds in %.2f s, %.0f game "
        "seconds per wall second [%.0f-%.0f] (target >= %.0f): %s\n",
        game, game / median, median, ratios.front(), ratios.back(), kCommandTarget,
        median >= kCommandTarget ? "met" : "NOT met");
    return 0;
}
