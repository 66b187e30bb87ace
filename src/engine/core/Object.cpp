/*
 * Works out world positions, rotations, scales and activity from local values by walking up the
 * parents, and runs component hooks when activity changes. A transform setter stamps the object
 * from one shared clock and pushes the stamp down its subtree, so a caller can notice movement by
 * comparing one number. Activity is cached per object until a shared change count moves on. In a
 * live scene, attach and setActive take components through awake, engineActivated and onEnable,
 * then queue their start.
 */
#include "engine/core/Object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Hooks.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace qe {
namespace {
uint64_t gTransformClock = 0;
// Starts at 1 while activeSeen_ starts at 0, so an object's first activity question is worked out,
// not read from the cache.
uint64_t treeChanges = 1;  // main thread only, as the tree is
}  // namespace

// The object must already be held by a shared_ptr, or shared_from_this throws; null gives an empty
// handle.
ObjRef::ObjRef(Object* o) {
    if (o) {
        w_ = o->shared_from_this();
        p_ = o;
    }
}

Object::Object(std::string n) : name(std::move(n)) {}
Object::~Object() = default;

void Object::setLayer(int layer) {
    if (layer < 0 || layer >= kLayerCount) {
        Log::error("layer " + std::to_string(layer) + " is out of range 0.." +
                   std::to_string(kLayerCount - 1) + "; " + name + " keeps layer " +
                   std::to_string(layer_));
        return;
    }
    layer_ = layer;
}

void Object::touchTransform() {
    version_ = ++gTransformClock;
    refreshChain();
}

void Object::refreshChain() {
    // Reads the parent's chain_, so the parent must be refreshed first, hence the walk downwards.
    // An own version of 5 under a parent at 7 gives 7.
    chain_ = parent_ ? std::max(version_, parent_->chain_) : version_;
    for (auto& c : children_) c->refreshChain();
}

uint64_t Object::transformVersion() const {
    return chain_;
}

void Object::setLocalPosition(Vec3 p) {
    localPos_ = p;
    touchTransform();
}
void Object::setLocalRotation(float degrees) {
    localRot_ = degrees;
    touchTransform();
}
void Object::setLocalScale(Vec2 s) {
    localScale_ = s;
    touchTransform();
}

// Scales, rotates, then moves, and hands the result to the parent. With scale 2, rotation 90 and
// position (5, 0), the point (1, 0) becomes (2, 0), then (0, 2), then (5, 2).
Vec2 Object::transformPoint(Vec2 l) const {
    Vec2 scaled{l.x * localScale_.x, l.y * localScale_.y};
    Vec2 p;
    if (localRot_ == 0) {
        // What the rotation gives at 0 degrees, to the bit, without its sine and cosine: most
        // objects are not turned, and each world position asks every level above it.
        p = {localPos_.x + scaled.x, localPos_.y + scaled.y};
    } else {
        float r = localRot_ * kDegToRad;
        float c = std::cos(r), s = std::sin(r);
        p = {localPos_.x + c * scaled.x - s * scaled.y, localPos_.y + s * scaled.x + c * scaled.y};
    }
    return parent_ ? parent_->transformPoint(p) : p;
}

// Undoes transformPoint in reverse: the ancestors' transforms first, then this object's move,
// rotation and scale.
Vec2 Object::inverseTransformPoint(Vec2 w) const {
    Vec2 p = parent_ ? parent_->inverseTransformPoint(w) : w;
    float r = -localRot_ * kDegToRad;
    float c = std::cos(r), s = std::sin(r);
    Vec2 d{p.x - localPos_.x, p.y - localPos_.y};
    Vec2 u{c * d.x - s * d.y, s * d.x + c * d.y};
    // A zero scale flattens its axis and cannot be undone, so that coordinate reads 0 instead of
    // dividing by zero.
    return {localScale_.x != 0 ? u.x / localScale_.x : 0,
            localScale_.y != 0 ? u.y / localScale_.y : 0};
}

namespace {
// The depths above an object and its own, summed from the top (as positions add them).
float worldZ(const Object& o) {
    return o.parent() ? worldZ(*o.parent()) + o.localPosition().z : o.localPosition().z;
}
}  // namespace

Vec3 Object::position() const {
    if (!parent_) return localPos_;
    Vec2 w = parent_->transformPoint(localPos_.xy());
    return {w.x, w.y, worldZ(*parent_) + localPos_.z};
}

void Object::setPosition(Vec3 p) {
    if (!parent_) {
        setLocalPosition(p);
        return;
    }
    Vec2 l = parent_->inverseTransformPoint(p.xy());
    // Depth ignores scale and rotation and simply adds up, so a world z of 5 under a parent at 3
    // is stored as 2.
    setLocalPosition({l.x, l.y, p.z - parent_->position().z});
}

float Object::rotation() const {
    // Angles add without wrapping: 350 under a parent at 20 reads 370.
    return parent_ ? parent_->rotation() + localRot_ : localRot_;
}
void Object::setRotation(float degrees) {
    setLocalRotation(parent_ ? degrees - parent_->rotation() : degrees);
}

Vec2 Object::lossyScale() const {
    if (!parent_) return localScale_;
    Vec2 p = parent_->lossyScale();
    // A per-axis product that leaves rotation out, so it is inexact below a turned parent whose
    // two scales differ.
    return {p.x * localScale_.x, p.y * localScale_.y};
}

void Object::treeChanged() {
    ++treeChanges;
}

bool Object::activeInHierarchy() const {
    if (activeSeen_ != treeChanges) {
        activeCached_ = active_ && (!parent_ || parent_->activeInHierarchy());
        activeSeen_ = treeChanges;
    }
    return activeCached_;
}

void Object::setActive(bool on) {
    if (active_ == on) return;
    // Read before the flag flips: under an inactive parent both answers are false, and no hooks
    // run.
    bool was = activeInHierarchy();
    active_ = on;
    treeChanged();
    if (scene_) scene_->markDirty();
    bool now = activeInHierarchy();
    if (scene_ && scene_->live() && was != now) activationChanged(now);
}

void Object::activationChanged(bool now) {
    // Components may change the tree from their hooks; hold the objects while we walk.
    std::vector<std::shared_ptr<Object>> objs;
    std::function<void(Object&)> collect = [&](Object& o) {
        objs.push_back(o.shared_from_this());
        // A child switched off by its own flag stays inactive either way, so its subtree is left
        // out.
        for (auto& ch : o.children_)
            if (ch->active_) collect(*ch);
    };
    collect(*this);
    for (auto& o : objs) {
        // A copy, because a hook may add components and so move the list under the loop.
        auto comps = o->components_;
        for (auto& c : comps) {
            if (now) {
                // Asked again for each component, since an earlier hook may have switched the
                // object off or destroyed the component.
                if (!o->activeInHierarchy() || c->destroyed_) continue;
                if (!c->awoken_) {
                    // Set before the hook runs, so a hook that changes activity again cannot cause
                    // a second awake.
                    c->awoken_ = true;
                    callHook(*c, "awake", [&] { c->awake(); });
                }
                c->engineActivated(true);
                if (c->enabled_ && !c->enableCalled_ && o->activeInHierarchy()) {
                    c->enableCalled_ = true;
                    callHook(*c, "onEnable", [&] { c->onEnable(); });
                    if (!c->started_ && scene_) scene_->queueStart(*c);
                }
            } else {
                if (c->enableCalled_) {
                    c->enableCalled_ = false;
                    callHook(*c, "onDisable", [&] { c->onDisable(); });
                }
                // Runs for disabled components too, not just those that had onEnable.
                c->stopAllRoutines();
                c->cancelInvoke();
                c->engineActivated(false);
            }
        }
    }
}

void Object::attach(std::shared_ptr<Component> c) {
    c->owner_ = this;
    components_.push_back(c);
    if (scene_) scene_->markDirty();
    // On a live, active object the hooks run before addComponent returns; otherwise awake and
    // onEnable are left for a later activation.
    if (scene_ && scene_->live() && activeInHierarchy()) {
        if (!c->awoken_) {
            c->awoken_ = true;
            callHook(*c, "awake", [&] { c->awake(); });
        }
        c->engineActivated(true);
        if (c->enabled_ && !c->enableCalled_) {
            c->enableCalled_ = true;
            callHook(*c, "onEnable", [&] { c->onEnable(); });
            scene_->queueStart(*c);
        }
    }
}

Object* Object::child(const std::string& path) const {
    auto slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (auto& ch : children_) {
        if (ch->name != head) continue;
        if (slash == std::string::npos) return ch.get();
        // Siblings may share a name: if this one lacks the rest of the path, the next match is
        // tried.
        if (Object* found = ch->child(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

void Object::setParent(Object* p, bool keepWorld) {
    if (p == parent_ || p == this) return;
    // World position and rotation are read before the links change, since both depend on the old
    // parent. World scale is not kept.
    Vec3 wp = position();
    float wr = rotation();
    // Holds the object while it is between parents, as the old parent's list may be its last
    // owner.
    auto self = shared_from_this();
    if (scene_) {
        scene_->detach(*this);
        scene_->adopt(self, p);
    } else {
        if (parent_) {
            auto& sib = parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), self), sib.end());
        }
        parent_ = p;
        treeChanged();
        if (p) p->children_.push_back(self);
        refreshChain();
    }
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
    }
    // Needed when keepWorld is false: the local values are unchanged, but the world transform may
    // not be.
    touchTransform();
}

std::string Object::path() const {
    return parent_ ? parent_->path() + "/" + name : name;
}

Component* Object::getComponentByName(const std::string& typeName) const {
    for (auto& c : components_)
        if (typeName == c->typeName()) return c.get();
    return nullptr;
}

void Object::markScene(Scene* s) {
    scene_ = s;
    for (auto& ch : children_) ch->markScene(s);
}

}  // namespace qe
