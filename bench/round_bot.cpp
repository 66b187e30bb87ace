// The bot playing real rounds headless on one core: game seconds simulated per wall second.
// Target: at least 2000 (a minute-long round in under 30 ms).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdio>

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
double gRatio = 0;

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
    return 0;
}
