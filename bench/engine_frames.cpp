// Headless frame cost: a scene with one dynamic ball and 60 moving static/kinematic colliders,
// against an empty scene, measured in the same run. Target: under 50 µs per full frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"

using namespace qe;

namespace {
// Slides its object back and forth through its transform, like a segment's mover.
struct Slider : ComponentT<Slider> {
    static constexpr const char* kTypeName = "Slider";
    Vec3 origin;
    void start() override { origin = object().position(); }
    void update() override {
        float t = pingPong(Time::time() * 0.5f, 1);
        object().setPosition(origin + Vec3{2 * t, 0, 0});
    }
};

void buildBusy(Scene& s) {
    Object& ball = s.create("ball");
    ball.setPosition({0, 5, 0});
    ball.addComponent<RigidBody2D>();
    ball.addComponent<CircleCollider2D>().radius = 0.3f;
    for (int i = 0; i < 60; ++i) {
        Object& o = s.create("obstacle" + std::to_string(i));
        o.setPosition({float(i % 6) * 1.5f - 4, -float(i / 6) * 2.f, 0});
        if (i % 2 == 0) {
            o.addComponent<BoxCollider2D>().size = {1, 0.2f};
            o.addComponent<Slider>();
        } else {
            auto& rb = o.addComponent<RigidBody2D>();
            rb.bodyType = BodyType::Kinematic;
            rb.setAngularVelocity(90);
            o.addComponent<BoxCollider2D>().size = {1.2f, 0.2f};
        }
    }
    // A floor so the ball keeps touching things.
    s.create("floor").addComponent<BoxCollider2D>().size = {20, 1};
}

void runFrames(benchmark::State& state, SceneManager::Builder build) {
    ProcessState::resetAll();
    Log::setStderr(false);
    SceneManager::registerScene("bench", std::move(build));
    Engine engine;
    SceneManager::load("bench");
    engine.frame();
    for (auto _ : state) engine.frame();
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    ProcessState::resetAll();
}

void BM_EmptyScene(benchmark::State& state) {
    runFrames(state, [](Scene&) {});
}
void BM_BallAnd60Colliders(benchmark::State& state) {
    runFrames(state, buildBusy);
}

BENCHMARK(BM_EmptyScene);
BENCHMARK(BM_BallAnd60Colliders);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Report the ratio of the two in the same run, so the machine's speed cancels out.
    struct Ratio : benchmark::ConsoleReporter {
        double empty = 0, busy = 0;
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (auto& r : runs) {
                if (r.benchmark_name().find("Empty") != std::string::npos)
                    empty = r.GetAdjustedRealTime();
                if (r.benchmark_name().find("Ball") != std::string::npos)
                    busy = r.GetAdjustedRealTime();
            }
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.empty > 0 && reporter.busy > 0)
        std::printf("busy/empty frame cost ratio: %.1f; busy frame %.1f us (target < 50 us)\n",
                    reporter.busy / reporter.empty, reporter.busy / 1000.0);
    benchmark::Shutdown();
    return 0;
}
