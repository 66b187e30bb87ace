/*
 * Runs the game loop over the active scene and keeps two process-wide queues, for destroys and
 * delayed calls, that hooks may fill at any time and the frame empties at fixed points. Both hold
 * their targets weakly, so an entry never keeps an object or component alive. The hook loops walk
 * raw pointers in a copied batch, and deferring destroys until after those loops keeps queued
 * objects in the scene meanwhile.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <memory>

#include "engine/core/Hooks.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"

namespace qe {
namespace {

std::vector<std::weak_ptr<Object>>& destroyQueue() {
    static std::vector<std::weak_ptr<Object>> q;
    return q;
}

struct Invocation {
    std::weak_ptr<Component> owner;
    // Identity for matching only, never dereferenced; owner tells whether the component still
    // exists.
    const Component* key;
    std::string name;
    double at;
    // Cancelling just marks the entry; stepInvocations erases it later.
    bool cancelled = false;
};
std::vector<Invocation>& invocations() {
    static std::vector<Invocation> v;
    return v;
}

}  // namespace

const bool Engine::registered_ =
    ProcessState::onReset(ResetStage::Scenes, "engine", [] { Engine::resetState(); });

void Engine::resetState() {
    // Unloading comes first because it runs onDisable and onDestroy, which may queue more work;
    // the clears below then drop that too.
    SceneManager::unloadAll();
    Routines::clear();
    invocations().clear();
    destroyQueue().clear();
    // Completions still queued were for components that are gone now.
    MainThread::discard();
    Time::reset();
    Input::reset();
    Screen::set(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

Engine::~Engine() {
    SceneManager::unloadAll();
    Routines::clear();
    invocations().clear();
    destroyQueue().clear();
    MainThread::discard();
}

void Engine::enter(int buildIndex) {
    SceneManager::load(buildIndex);
    // Carries out the load right away instead of leaving it pending until the end of a frame.
    SceneManager::processPending();
}

void Engine::frame(double dt) {
    auto& t = Time::s();
    t.frame++;
    t.unscaledDelta = dt;
    t.unscaled += dt;
    // Only the scaled values feed game time and the fixed steps: at scale 0.5 a frame of 1/60 s
    // adds 1/120 s to both, and at scale 0 they stand still while update() keeps running.
    t.delta = dt * t.scale;
    t.time += t.delta;
    t.accumulator += t.delta;

    // 1. Input.
    Input::poll();
    for (auto& fn : afterInput_) fn();

    if (SceneManager::hasActive()) {
        Scene& scene = SceneManager::active();
        // 2. Fixed steps with the scene's systems (physics).
        fixedSteps(scene);
        // 3. Completions from background threads.
        MainThread::drain();
        // 4. Updates.
        scene.flushStarts();
        // A copy: hooks may change the tree while we walk.
        batch_ = scene.updaters();
        // Activity is checked just before each call, because an earlier update in the batch may
        // have disabled this component or deactivated its object.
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
    // At 1/60 s per frame and scale 1, the first frame runs no step and the next five run one
    // each, ending at a remainder of zero. The 1e-9 tolerance keeps that sixth frame's step when
    // the sum falls just short of 0.02.
    while (t.accumulator >= step - 1e-9) {
        t.accumulator -= step;
        // After a 1 s frame 50 steps are owed: eight run, and the ninth pass drops the rest.
        // Exactly eight owed steps end the loop normally and keep their remainder.
        if (++steps > kMaxFixedStepsPerFrame) {
            t.accumulator = 0;  // a long stall: drop the backlog rather than spiral
            break;
        }
        scene.flushStarts();
        t.inFixed = true;
        batch_ = scene.fixedUpdaters();
        for (Component* c : batch_)
            if (c->isActiveAndEnabled()) callHook(*c, "fixedUpdate", [&] { c->fixedUpdate(); });
        scene.stepSystems(float(step));
        // Cleared before afterSystemsStep, so the callbacks of the step run with inFixed off.
        t.inFixed = false;
        scene.afterSystemsStep();
    }
}

void Engine::advance(double seconds) {
    // Rounds to the nearest whole frame: 1 s gives 60 frames, 0.01 s gives one, and 0.005 s gives
    // none.
    int frames = int(seconds / kHeadlessFrame + 0.5);
    for (int i = 0; i < frames; ++i) frame(kHeadlessFrame);
}

void Engine::queueDestroy(Object& obj) {
    obj.pendingDestroy_ = true;
    destroyQueue().push_back(obj.weak_from_this());
}

void Engine::processDestroys() {
    // Takes the whole queue first, so an object destroyed from an onDestroy hook lands in the
    // emptied queue and waits for the next frame instead of changing the list being walked.
    auto queue = std::move(destroyQueue());
    destroyQueue().clear();
    for (auto& w : queue) {
        auto obj = w.lock();
        if (!obj || !obj->scene_) continue;
        Scene* scene = obj->scene_;
        scene->markDirty();
        // Deactivation precedes the onDestroy pass, and is skipped for objects that were already
        // inactive.
        if (scene->live() && obj->activeInHierarchy()) obj->activationChanged(false);
        obj->walk([](Object& o) {
            for (auto& c : o.components_) {
                if (c->destroyed_) continue;
                // Set before the hook, so startRoutine refuses new routines during onDestroy.
                // Routines and delayed calls are dropped after it, which also catches an invoke()
                // made inside the hook.
                c->destroyed_ = true;
                if (c->awoken_) callHook(*c, "onDestroy", [&] { c->onDestroy(); });
                c->stopAllRoutines();
                c->cancelInvoke();
                c->engineDestroyed();
            }
        });
        // The local shared_ptr keeps the object alive through detach and markScene, even if the
        // scene held the last other reference.
        scene->detach(*obj);
        obj->markScene(nullptr);
    }
}

void Engine::addInvocation(Component& c, const std::string& name, double at) {
    invocations().push_back({c.weak_from_this(), &c, name, at});
}

void Engine::cancelInvocations(const Component& c, const std::string& name) {
    // An empty name matches every pending call of the component.
    for (auto& inv : invocations())
        if (inv.key == &c && (name.empty() || inv.name == name)) inv.cancelled = true;
}

bool Engine::hasInvocation(const Component& c, const std::string& name) {
    for (auto& inv : invocations())
        if (inv.key == &c && !inv.cancelled && (name.empty() || inv.name == name)) return true;
    return false;
}

void Engine::stepInvocations() {
    auto& all = invocations();
    double now = Time::timeExact();
    // Due calls are copied out and marked before any of them fires, because an operation may call
    // invoke() and grow the vector. One that re-invokes itself with no delay therefore fires again
    // next frame, not in this loop.
    std::vector<Invocation> due;
    for (auto& inv : all)
        if (!inv.cancelled && inv.at <= now) {
            due.push_back(inv);
            inv.cancelled = true;
        }
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const Invocation& i) { return i.cancelled || i.owner.expired(); }),
              all.end());
    // Earliest due time first; equal times keep the order in which they were queued.
    std::stable_sort(due.begin(), due.end(),
                     [](const Invocation& a, const Invocation& b) { return a.at < b.at; });
    for (auto& inv : due) {
        auto c = inv.owner.lock();
        if (!c || c->isDestroyed()) continue;
        if (!c->callOperation(inv.name))
            Log::warning(std::string("delayed call to unknown operation ") + c->typeName() + "." +
                         inv.name);
    }
}

}  // namespace qe
