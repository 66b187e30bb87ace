/*
 * Runs a component's side of the engine: switching it on and off with the matching hooks, its
 * routines, and delayed calls by name. setEnabled runs hooks only in a live scene and under an
 * active owner, and flags keep onEnable and onDisable paired. invoke adds to one list shared by
 * all components, which Engine::stepInvocations works through; callOperation then finds the
 * function by name through describe().
 */
#include "platform/engine/Component.h"

#include <algorithm>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

namespace qe {

// Copies carry the field values only; the engine gives the copy its own life.
Component::Component(const Component& o)
    : std::enable_shared_from_this<Component>(), enabled_(o.enabled_) {}

// enabled_ is left alone, since it is a field value and not engine state.
void Component::resetEngineState() {
    owner_ = nullptr;
    awoken_ = enableCalled_ = started_ = destroyed_ = false;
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
        if (!awoken_) {
            // Each flag is set before its hook, so a nested setEnabled cannot run the same hook
            // again.
            awoken_ = true;
            Engine::callHook(*this, "awake", [&] { awake(); });
        }
        if (!enableCalled_) {
            enableCalled_ = true;
            Engine::callHook(*this, "onEnable", [&] { onEnable(); });
            if (!started_) owner_->scene()->queueStart(*this);
        }
    } else if (enableCalled_) {
        enableCalled_ = false;
        Engine::callHook(*this, "onDisable", [&] { onDisable(); });
    }
}

RoutineHandle Component::startRoutine(Routine routine) {
    // A handle of 0 means that nothing was started.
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
// owner tells whether the component still lives; key is only compared, never dereferenced, so it
// may dangle.
struct Invocation {
    std::weak_ptr<Component> owner;
    const Component* key;
    std::string name;
    double at;
    bool cancelled = false;
};
std::vector<Invocation>& invocations() {
    static std::vector<Invocation> v;
    return v;
}

// Passed to describe(), it keeps the first operation with the wanted name. It holds the name by
// reference, so the string must outlive it.
class OpFinder : public Fields {
  public:
    explicit OpFinder(const std::string& n) : name(n) {}
    void op(const char* n, const std::function<void()>& fn) override {
        if (!found && name == n) found = fn;
    }
    const std::string& name;
    std::function<void()> found;
};
}  // namespace

void Component::invoke(const std::string& name, float delay) {
    // The small subtraction absorbs rounding: asked at 2.0 with a delay of 0.5, the call is due at
    // 2.4999999, so a step just short of 2.5 still runs it.
    invocations().push_back({weak_from_this(), this, name, Time::timeExact() + delay - 1e-7});
}

void Component::cancelInvoke(const std::string& name) {
    // Entries are only marked here, and the next step erases them. An empty name matches every
    // call of this component.
    for (auto& inv : invocations())
        if (inv.key == this && (name.empty() || inv.name == name)) inv.cancelled = true;
}

bool Component::isInvoking(const std::string& name) const {
    for (auto& inv : invocations())
        if (inv.key == this && !inv.cancelled && (name.empty() || inv.name == name)) return true;
    return false;
}

bool Component::callOperation(const std::string& name) {
    OpFinder f(name);
    describe(f);
    if (!f.found) return false;
    Engine::callHook(*this, name.c_str(), f.found);
    return true;
}

void Engine::stepInvocations() {
    auto& all = invocations();
    double now = Time::timeExact();
    // Due calls are copied out before any runs, because an operation may call invoke and grow the
    // shared list. Calls added that way wait for a later step.
    std::vector<Invocation> due;
    for (auto& inv : all)
        if (!inv.cancelled && inv.at <= now) {
            due.push_back(inv);
            inv.cancelled = true;
        }
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const Invocation& i) { return i.cancelled || i.owner.expired(); }),
              all.end());
    // A stable sort keeps calls with equal times in the order they were asked for.
    std::stable_sort(due.begin(), due.end(),
                     [](const Invocation& a, const Invocation& b) { return a.at < b.at; });
    for (auto& inv : due) {
        // An earlier call in this loop may have destroyed the component; the lock keeps it alive
        // while its own call runs.
        auto c = inv.owner.lock();
        if (!c || c->isDestroyed()) continue;
        if (!c->callOperation(inv.name))
            Log::warning(std::string("delayed call to unknown operation ") + c->typeName() + "." +
                         inv.name);
    }
}

void Engine::clearInvocations() {
    invocations().clear();
}

}  // namespace qe
