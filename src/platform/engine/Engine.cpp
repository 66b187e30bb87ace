/*
 * Runs the game loop and carries out deferred destroys. The clocks advance before any stage runs,
 * so the hooks of one frame share one set of times. Destroying an object only marks and queues it;
 * it stays attached to its scene until the queue is worked off late in the frame, after updates
 * and routines have run. The queue is process-wide, so both constructor and destructor empty it.
 */
#include "platform/engine/Engine.h"

#include "platform/engine/Input.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/physics/World.h"

namespace qe {
namespace {
Engine* gCurrent = nullptr;
// Weak references: waiting here does not keep an object alive.
std::vector<std::weak_ptr<Object>>& destroyQueue() {
    static std::vector<std::weak_ptr<Object>> q;
    return q;
}
}  // namespace

Engine::Engine() {
    SceneManager::unloadAll();
    Routines::clear();
    clearInvocations();
    destroyQueue().clear();
    Time::reset();
    Input::reset();
    gCurrent = this;
}

Engine::~Engine() {
    SceneManager::unloadAll();
    Routines::clear();
    clearInvocations();
    destroyQueue().clear();
    // Completions still queued were for components that are gone now.
    MainThread::discard();
    if (gCurrent == this) gCurrent = nullptr;
}

Engine* Engine::current() {
    return gCurrent;
}

void Engine::frame(double dt) {
    auto& t = Time::s();
    t.frame++;
    t.unscaledDelta = dt;
    t.unscaled += dt;
    // At scale 0.5 a 0.02 s frame adds 0.02 to unscaled but 0.01 to time and the accumulator, so
    // fixed steps slow down with the game.
    t.delta = dt * t.scale;
    t.time += t.delta;
    t.accumulator += t.delta;

    // 1. Input.
    Input::poll();
    for (auto& fn : afterInput_) fn();

    if (SceneManager::hasActive()) {
        Scene& scene = SceneManager::active();
        // 2. Fixed steps with physics.
        fixedSteps(scene);
        // 3. Completions from background threads.
        MainThread::drain();
        // 4. Updates.
        scene.flushStarts();
        // A copy: hooks may change the tree while we walk.
        batch_ = scene.activeComponents();
        // Enabled state is checked again for each component, since an earlier hook in this walk
        // may have switched it off.
        for (Component* c : batch_)
            if (c->isActiveAndEnabled()) callHook(*c, "update", [&] { c->update(); });
    } else {
        MainThread::drain();
    }
    // 5. Routines and delayed calls.
    Routines::step();
    stepInvocations();
    // 6. Destroys, then a pending scene switch.
    processDestroys();
    SceneManager::processPending();
    // 7. Draw.
    if (draw_ && SceneManager::hasActive()) draw_(SceneManager::active());
}

void Engine::fixedSteps(Scene& scene) {
    auto& t = Time::s();
    constexpr double step = Time::kFixedStep;
    int steps = 0;
    // The tolerance lets a sum that rounding left a hair under 0.02 still count as a full step.
    while (t.accumulator >= step - 1e-9) {
        t.accumulator -= step;
        // At most eight steps run, 0.16 s of scaled time; the ninth pass discards what is left.
        if (++steps > kMaxFixedStepsPerFrame) {
            t.accumulator = 0;  // a long stall: drop the backlog rather than spiral
            break;
        }
        scene.flushStarts();
        t.inFixed = true;
        batch_ = scene.activeComponents();
        for (Component* c : batch_)
            if (c->isActiveAndEnabled()) callHook(*c, "fixedUpdate", [&] { c->fixedUpdate(); });
        scene.physics().step(float(step));
        // Cleared before the events go out, so trigger and collision callbacks run with inFixed
        // off.
        t.inFixed = false;
        scene.physics().dispatchEvents();
    }
}

void Engine::advance(double seconds) {
    // Rounds to the nearest frame: 0.5 s gives 30 frames, 0.01 s gives one.
    int frames = int(seconds / kHeadlessFrame + 0.5);
    for (int i = 0; i < frames; ++i) frame(kHeadlessFrame);
}

void Engine::queueDestroy(Object& obj) {
    obj.pendingDestroy_ = true;
    destroyQueue().push_back(obj.weak_from_this());
}

void Engine::processDestroys() {
    // Taken out first, so destroys queued by onDestroy hooks wait for the next frame.
    auto queue = std::move(destroyQueue());
    destroyQueue().clear();
    for (auto& w : queue) {
        auto obj = w.lock();
        if (!obj || !obj->scene_) continue;
        Scene* scene = obj->scene_;
        scene->markDirty();
        if (scene->live() && obj->activeInHierarchy()) obj->activationChanged(false);
        obj->walk([](Object& o) {
            for (auto& c : o.components_) {
                if (c->destroyed_) continue;
                c->destroyed_ = true;
                // A component that was not awoken gets no onDestroy, but its routines and delayed
                // calls are still cancelled.
                if (c->awoken_) callHook(*c, "onDestroy", [&] { c->onDestroy(); });
                c->stopAllRoutines();
                c->cancelInvoke();
                c->engineDestroyed();
            }
        });
        scene->detach(*obj);
        obj->markScene(nullptr);
    }
}

}  // namespace qe
