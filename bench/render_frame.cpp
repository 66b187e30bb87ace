// Software-rendered frame time at 720×1280: a busy round-like scene of 200 shapes, 30 labels and
// one particle burst, against a frame of the background alone, measured in one run.
// Target: under 4 ms per busy frame on one core (busy_ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/Presenter.h"
#include "engine/render/Shape.h"
#include "engine/ui/Theme.h"
#include "engine/ui/Widget.h"

using namespace qe;

namespace {

void buildBusy(Scene& s) {
    Object& cam = s.create("Main Camera");
    cam.setPosition({0, 0, -10});
    styleNightSky(cam.addComponent<Camera>());
    const ShapeKind kinds[] = {ShapeKind::Circle, ShapeKind::Rect,    ShapeKind::RoundRect,
                               ShapeKind::Ring,   ShapeKind::Polygon, ShapeKind::Line,
                               ShapeKind::Arc};
    for (int i = 0; i < 200; ++i) {
        Object& o = s.create("shape" + std::to_string(i));
        o.setPosition({float(i % 10) * 0.6f - 2.7f, float(i / 10) * 0.5f - 4.8f, 0});
        if (i % 5 == 0) o.setRotation(float(i * 7));
        auto& r = o.addComponent<ShapeRenderer>();
        r.kind = kinds[i % 7];
        r.color = i % 2 ? theme::kWall : theme::kHoopRim;
        r.gradient = i % 9 == 0;
        r.color2 = theme::kGold;
        r.size = {0.5f, 0.3f};
        r.radius = 0.22f;
        r.thickness = 0.06f;
        r.arcTo = 270;
        r.points = {{-0.25f, -0.15f}, {0.25f, -0.15f}, {0.1f, 0.2f}};
        r.sortingLayer = i % 3;
    }
    for (int i = 0; i < 30; ++i) {
        auto& l = s.create("label" + std::to_string(i)).addComponent<Label>();
        l.rect.anchor = {0.5f, 1};
        l.rect.pos = {0, -30 - float(i) * 40};
        l.rect.size = {640, 40};
        l.fontSize = 28;
        l.text = "Score line " + std::to_string(i) + ": " + std::to_string(i * 37);
    }
    Object& fx = s.create("burst");
    auto& p = fx.addComponent<ParticleSystem>();
    p.count = 80;
    p.speed = 4;
}

// Each iteration draws the busy scene and, as the baseline, a scene with nothing in it (the
// background alone), so the ratio holds on any machine.
void BM_BusyFrame(benchmark::State& state) {
    ProcessState::resetAll();
    Log::setStderr(false);
    SceneManager::registerScene("bench", buildBusy);
    Engine engine;
    render::Presenter presenter;
    SceneManager::load("bench");
    engine.frame();
    engine.advance(0.2);  // the burst is in full flight
    Scene empty("empty", -1);
    Scene& busy = SceneManager::active();
    presenter.drawOffscreen(busy);  // warm the caches
    presenter.drawOffscreen(empty);
    using Clock = std::chrono::steady_clock;
    Clock::duration busyTime{}, emptyTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        presenter.drawOffscreen(busy);
        auto t1 = Clock::now();
        presenter.drawOffscreen(empty);
        auto t2 = Clock::now();
        busyTime += t1 - t0;
        emptyTime += t2 - t1;
    }
    double n = double(state.iterations());
    double busyMs = std::chrono::duration<double, std::milli>(busyTime).count() / n;
    double emptyMs = std::chrono::duration<double, std::milli>(emptyTime).count() / n;
    state.counters["busy_ms"] = busyMs;
    state.counters["empty_ms"] = emptyMs;
    state.counters["busy_over_empty"] = busyMs / emptyMs;
    state.counters["target_ms"] = 4;
    ProcessState::resetAll();
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
