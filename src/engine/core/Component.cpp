/*
 * Connects a component to the engine: switching it on or off runs its lifecycle hooks, routines
 * are handed to Routines, and delayed calls to Engine, which later comes back through
 * callOperation. Hooks and operations run here go through callHook, so an exception is logged and
 * the caller carries on. Changes that affect which components should run mark the scene dirty.
 */
#include "engine/core/Component.h"

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Hooks.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace qe {

// Copies carry the field values only; the engine gives the copy its own life.
Component::Component(const Component& o)
    : std::enable_shared_from_this<Component>(), enabled_(o.enabled_) {}

void Component::resetEngineState() {
    owner_ = nullptr;
    awoken_ = enableCalled_ = started_ = destroyed_ = false;
}

void Component::update() {
    // Reached when a subclass does not override update(); an override that calls this base version
    // sets the flag too and so opts out of updates.
    noUpdate_ = true;
    if (owner_ && owner_->scene()) owner_->scene()->markDirty();
}

void Component::fixedUpdate() {
    noFixedUpdate_ = true;
    if (owner_ && owner_->scene()) owner_->scene()->markDirty();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (owner_ && owner_->scene()) owner_->scene()->markDirty();
    if (!owner_ || !owner_->scene() || !owner_->scene()->live() || !owner_->activeInHierarchy())
        return;
    if (on) {
        // Each flag is set before its hook runs, so a hook that throws or calls setEnabled() again
        // cannot make it run twice.
        if (!awoken_) {
            awoken_ = true;
            callHook(*this, "awake", [&] { awake(); });
        }
        if (!enableCalled_) {
            enableCalled_ = true;
            callHook(*this, "onEnable", [&] { onEnable(); });
            // start() is only queued here; the engine flushes the queue before the next fixed step
            // or update.
            if (!started_) owner_->scene()->queueStart(*this);
        }
    } else if (enableCalled_) {
        enableCalled_ = false;
        callHook(*this, "onDisable", [&] { onDisable(); });
    }
}

RoutineHandle Component::startRoutine(Routine routine) {
    if (!owner_ || !owner_->activeInHierarchy() || destroyed_) {
        Log::warning(std::string("routine not started: ") + typeName() + " is inactive");
        return 0;
    }
    return Routines::start(weak_from_this(), this, std::move(routine));
}

void Component::stopRoutine(RoutineHandle h) {
    Routines::stop(h);
}
void Component::stopAllRoutines() {
    Routines::stopAll(this);
}

namespace {
class OpFinder : public Fields {
  public:
    explicit OpFinder(const std::string& n) : name(n) {}
    void op(const char* n, const std::function<void()>& fn) override {
        // The first operation registered under a name wins; later duplicates are ignored.
        if (!found && name == n) found = fn;
    }
    const std::string& name;
    std::function<void()> found;
};
}  // namespace

void Component::invoke(const std::string& name, float delay) {
    // The small slack absorbs rounding: at time 2 with a delay of 0.5 the call is due at
    // 2.4999999, so a frame that lands on 2.49999999 still fires it.
    Engine::addInvocation(*this, name, Time::timeExact() + delay - 1e-7);
}

void Component::cancelInvoke(const std::string& name) {
    Engine::cancelInvocations(*this, name);
}

bool Component::isInvoking(const std::string& name) const {
    return Engine::hasInvocation(*this, name);
}

bool Component::callOperation(const std::string& name) {
    OpFinder f(name);
    describe(f);
    if (!f.found) return false;
    // True means the operation was found, even if it threw, since callHook swallows the exception.
    callHook(*this, name.c_str(), f.found);
    return true;
}

}  // namespace qe
