/*
 * Builds scenes, switches between them and keeps the lists that drive component hooks. A load only
 * queues a request; processPending later builds the scene, tears the old one down and calls
 * goLive, which sends activation to the roots. Objects enter through adopt, which activates them
 * at once if the scene is live. Changes set dirty_, and gatherActive then rebuilds the updater
 * lists on the next request. The registry, active scene and queue share one ManagerState.
 */
#include "engine/core/Scene.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Hooks.h"
#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Template.h"

namespace qe {

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() {
    roots_.clear();
    systems_.clear();
}

// Indexed because a step may make a new system and grow the vector, which would invalidate
// iterators.
void Scene::stepSystems(float dt) {
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i].second->fixedStep(dt);
}

void Scene::afterSystemsStep() {
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i].second->afterFixedStep();
}

Object& Scene::create(const std::string& name, Object* parent) {
    auto obj = std::make_shared<Object>(name);
    Object& ref = *obj;
    adopt(std::move(obj), parent);
    return ref;
}

// The object is linked and in its list before activation, so hooks run on an attached object.
// While a scene is being built live_ is false, and activation is left to goLive.
void Scene::adopt(std::shared_ptr<Object> obj, Object* parent) {
    dirty_ = true;
    obj->parent_ = parent;
    Object::treeChanged();
    obj->refreshChain();
    obj->markScene(this);
    Object& ref = *obj;
    if (parent)
        parent->children_.push_back(std::move(obj));
    else
        roots_.push_back(std::move(obj));
    if (live_ && ref.activeInHierarchy()) ref.activationChanged(true);
}

// The list may hold the last strong reference and obj is still used after the erase, so the caller
// must keep its own shared_ptr during the call.
void Scene::detach(Object& obj) {
    dirty_ = true;
    auto& list = obj.parent_ ? obj.parent_->children_ : roots_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &obj; }),
               list.end());
    obj.parent_ = nullptr;
    Object::treeChanged();
    obj.refreshChain();
}

Object* Scene::find(const std::string& name) const {
    Object* found = nullptr;
    // An inactive object hides its whole subtree, while one pending destruction is passed over and
    // its children are still searched. Returning true unwinds the recursion.
    std::function<bool(Object&)> visit = [&](Object& o) {
        if (!o.activeSelf()) return false;
        if (o.name == name && !o.pendingDestroy()) {
            found = &o;
            return true;
        }
        for (auto& ch : o.children())
            if (visit(*ch)) return true;
        return false;
    };
    for (auto& r : roots_)
        if (visit(*r)) break;
    return found;
}

// For "ui/panel/button" the head is "ui" and child() gets "panel/button". Roots may share a name,
// so a failed lookup moves on to the next. A path without a slash can return an inactive root.
Object* Scene::findByPath(const std::string& path) const {
    auto slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->name != head) continue;
        if (slash == std::string::npos) return r.get();
        if (Object* o = r->child(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

std::vector<Object*> Scene::findWithTag(const std::string& tag) const {
    std::vector<Object*> out;
    walk([&](Object& o) {
        if (o.tag == tag && o.activeInHierarchy() && !o.pendingDestroy()) out.push_back(&o);
    });
    return out;
}

void Scene::goLive() {
    // Set before the loop so that adopt activates objects created by hooks. The loop uses an index
    // and copies each shared_ptr because hooks can change roots_.
    live_ = true;
    for (size_t i = 0; i < roots_.size(); ++i) {
        auto r = roots_[i];
        if (r->activeInHierarchy()) r->activationChanged(true);
    }
}

// Deactivation comes first, while the tree is whole, and is skipped if the scene never went live.
// destroyed_ is set before onDestroy so that a component is not ended twice; one that never awoke
// skips the hook but still loses its routines and invokes.
void Scene::teardown() {
    for (size_t i = 0; i < roots_.size(); ++i) {
        auto r = roots_[i];
        if (live_ && r->activeInHierarchy()) r->activationChanged(false);
    }
    walk([](Object& o) {
        for (auto& c : o.components_) {
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            if (c->awoken_) callHook(*c, "onDestroy", [&] { c->onDestroy(); });
            c->stopAllRoutines();
            c->cancelInvoke();
            c->engineDestroyed();
        }
    });
    live_ = false;
    roots_.clear();
    pendingStart_.clear();
    updaters_.clear();
    fixedUpdaters_.clear();
    dirty_ = true;
}

void Scene::queueStart(Component& c) {
    pendingStart_.push_back(c.weak_from_this());
}

// The batch is taken out first, so a component queued by another's start() waits for the next
// flush. One that is inactive or disabled now leaves the queue and must be queued again to start.
void Scene::flushStarts() {
    if (pendingStart_.empty()) return;
    auto batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& w : batch) {
        auto c = w.lock();
        if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        dirty_ = true;
        callHook(*c, "start", [&] { c->start(); });
    }
}

// The lists hold raw pointers, so whatever removes, disables or destroys a component has to set
// dirty_ before they are next used. An object's components come before those of its children.
void Scene::gatherActive() {
    if (!dirty_) return;
    updaters_.clear();
    fixedUpdaters_.clear();
    std::function<void(Object&)> visit = [&](Object& o) {
        if (!o.activeSelf()) return;
        for (auto& c : o.components_) {
            if (!c->enabled_ || !c->started_ || c->destroyed_) continue;
            if (!c->noUpdate_) updaters_.push_back(c.get());
            if (!c->noFixedUpdate_) fixedUpdaters_.push_back(c.get());
        }
        for (auto& ch : o.children_) visit(*ch);
    };
    for (auto& r : roots_) visit(*r);
    dirty_ = false;
}

const std::vector<Component*>& Scene::updaters() {
    gatherActive();
    return updaters_;
}

const std::vector<Component*>& Scene::fixedUpdaters() {
    gatherActive();
    return fixedUpdaters_;
}

// --- scene registry ---

namespace {
struct Registered {
    std::string name;
    SceneManager::Builder builder;
};
struct Pending {
    int index = -1;
    std::shared_ptr<SceneLoad> async;
    std::unique_ptr<Scene> staged;
    int framesWaited = 0;
};
struct ManagerState {
    std::vector<Registered> registry;
    std::unique_ptr<Scene> active;
    std::vector<Pending> pending;  // immediate loads win over background ones
};
ManagerState& ms() {
    static ManagerState s;
    return s;
}

// If the builder throws a std::exception, the scene is still returned with what it had created so
// far.
std::unique_ptr<Scene> build(int index) {
    auto& reg = ms().registry.at(size_t(index));
    auto scene = std::make_unique<Scene>(reg.name, index);
    try {
        reg.builder(*scene);
    } catch (const std::exception& e) {
        Log::error("scene " + reg.name + " failed to build: " + e.what());
    }
    return scene;
}

}  // namespace

// The old scene is still active() during its own teardown, and the new one is stored before goLive
// so that hooks calling find or instantiate reach it.
void SceneManager::activate(std::unique_ptr<Scene> next) {
    auto& s = ms();
    if (s.active) {
        s.active->teardown();
        s.active.reset();
    }
    s.active = std::move(next);
    Log::info("scene loaded: " + s.active->name());
    s.active->goLive();
}

// Registering a known name swaps its builder and keeps its index: after "menu" (0) and "game" (1),
// "menu" again returns 0.
int SceneManager::registerScene(const std::string& name, Builder builder) {
    auto& reg = ms().registry;
    for (size_t i = 0; i < reg.size(); ++i)
        if (reg[i].name == name) {
            reg[i].builder = std::move(builder);
            return int(i);
        }
    reg.push_back({name, std::move(builder)});
    return int(reg.size() - 1);
}

int SceneManager::sceneCount() {
    return int(ms().registry.size());
}
std::string SceneManager::sceneName(int i) {
    return i >= 0 && i < sceneCount() ? ms().registry[size_t(i)].name : std::string();
}
int SceneManager::sceneIndex(const std::string& name) {
    auto& reg = ms().registry;
    for (size_t i = 0; i < reg.size(); ++i)
        if (reg[i].name == name) return int(i);
    return -1;
}

void SceneManager::load(const std::string& name) {
    int i = sceneIndex(name);
    if (i < 0) {
        Log::error("no scene named " + name);
        return;
    }
    load(i);
}

void SceneManager::load(int index) {
    if (index < 0 || index >= sceneCount()) {
        Log::error("no scene with build index " + std::to_string(index));
        return;
    }
    ms().pending.push_back({index, nullptr, nullptr, 0});
}

std::shared_ptr<SceneLoad> SceneManager::loadAsync(const std::string& name) {
    int i = sceneIndex(name);
    if (i < 0) {
        Log::error("no scene named " + name);
        auto op = std::make_shared<SceneLoad>();
        return op;
    }
    return loadAsync(i);
}

std::shared_ptr<SceneLoad> SceneManager::loadAsync(int index) {
    auto op = std::make_shared<SceneLoad>();
    if (index < 0 || index >= sceneCount()) {
        Log::error("no scene with build index " + std::to_string(index));
        return op;
    }
    ms().pending.push_back({index, op, nullptr, 0});
    return op;
}

Scene& SceneManager::active() {
    if (!ms().active) throw std::runtime_error("no active scene");
    return *ms().active;
}

bool SceneManager::hasActive() {
    return bool(ms().active);
}

void SceneManager::processPending() {
    auto& s = ms();
    if (s.pending.empty()) return;
    // An immediate load replaces everything queued before it.
    for (size_t i = s.pending.size(); i-- > 0;) {
        // Searching from the back picks the latest immediate load: with background 1, load 2, load
        // 3 and background 4 queued, only 3 is built and both background operations go back to
        // progress 0.
        if (!s.pending[i].async) {
            int index = s.pending[i].index;
            for (auto& p : s.pending)
                if (p.async) p.async->progress = 0;
            // Emptied before building, so loads requested by the builder or by hooks are kept for
            // the next call.
            s.pending.clear();
            activate(build(index));
            return;
        }
    }
    // Background loads: build over a couple of frames, switch when allowed.
    Pending& p = s.pending.front();
    // Only the front entry advances: the first call reports 0.3, the second builds and reports
    // 0.9, and the third can switch at the earliest.
    if (!p.staged) {
        if (p.framesWaited++ == 0) {
            p.async->progress = 0.3f;
            return;
        }
        p.staged = build(p.index);
        p.async->progress = 0.9f;
        return;
    }
    if (!p.async->allowSceneActivation) return;
    // Both are taken out because erase destroys p. isDone is set before the switch, so hooks run
    // by activate already see it.
    auto op = p.async;
    auto staged = std::move(p.staged);
    s.pending.erase(s.pending.begin());
    op->progress = 1;
    op->isDone = true;
    activate(std::move(staged));
}

void SceneManager::unloadAll() {
    auto& s = ms();
    s.pending.clear();
    if (s.active) {
        s.active->teardown();
        s.active.reset();
    }
}

void SceneManager::clearRegistry() {
    unloadAll();
    ms().registry.clear();
}

const bool SceneManager::registered_ =
    ProcessState::onReset(ResetStage::Registries, "scene registry", [] { clearRegistry(); });

// --- shorthands ---

Object* find(const std::string& name) {
    return SceneManager::hasActive() ? SceneManager::active().find(name) : nullptr;
}

std::vector<Object*> findWithTag(const std::string& tag) {
    return SceneManager::hasActive() ? SceneManager::active().findWithTag(tag)
                                     : std::vector<Object*>{};
}

Object& instantiate(const Object& source, Vec3 position, float rotation, Object* parent) {
    // Cloned without a scene, so activation waits for adopt, when name and position are final. The
    // suffix means find("coin") does not match a copy of "coin".
    auto copy = cloneTree(source, nullptr, nullptr);
    copy->name = source.name + "(Clone)";
    if (parent) {
        // Place in world space under the parent.
        copy->parent_ = parent;
        // The world setters need the parent link, which is undone afterwards. With an unrotated,
        // unscaled parent at x = 2, position x = 5 gives local x = 3.
        copy->setPosition(position);
        copy->setRotation(rotation);
        copy->parent_ = nullptr;
        Object::treeChanged();
        copy->refreshChain();
        // adopt re-attaches
    } else {
        copy->setLocalPosition(position);
        copy->setLocalRotation(rotation);
    }
    Object& ref = *copy;
    SceneManager::active().adopt(std::move(copy), parent);
    return ref;
}

Object& instantiate(const ObjRef& source, Vec3 position, float rotation, Object* parent) {
    return instantiate(*source, position, rotation, parent);
}

void destroy(Object* obj) {
    if (!obj || obj->pendingDestroy()) return;
    Engine::queueDestroy(*obj);
}

}  // namespace qe
