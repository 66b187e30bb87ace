/*
 * Runs one scene's Box2D world and turns its contacts into component callbacks. fixedStep pushes
 * transforms, steps and pulls poses back, while the listener just records the contacts that begin.
 * afterFixedStep then delivers them, so that callbacks run outside the step and may create or
 * destroy bodies freely. Layer pairs are decided by a process-wide bit matrix that the contact
 * filter reads. Components register themselves as raw pointers and must unregister before they go;
 * the token tells them when the world went first.
 */
#include "engine/physics/World.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>

#include "engine/core/Hooks.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Contact.h"
#include "engine/physics/RigidBody2D.h"

// Box2D times every step, its contacts, islands and time of impact for its profile
// (b2World::GetProfile), which nothing here reads; each of those times is two reads of the wall
// clock, and on a virtual machine the clock reads cost more than a small world's step. The
// library calls its timer through the dynamic linker, so these definitions take the place of
// its own, and time nothing.
b2Timer::b2Timer() {}
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const {
    return 0;
}

namespace qe::physics {
namespace {
// Row a holds bit b when layers a and b meet. Box2D's own filter bits are 16 wide; the layers
// are checked in World::Filter instead, so all of them work.
std::array<uint32_t, kLayerCount>& matrix() {
    static std::array<uint32_t, kLayerCount> m = [] {
        std::array<uint32_t, kLayerCount> a{};
        a.fill(0xFFFFFFFFu);
        return a;
    }();
    return m;
}
// `what` names the calling method in the log line.
bool inRange(int l, const char* what) {
    if (l >= 0 && l < kLayerCount) return true;
    Log::error(std::string(what) + ": layer " + std::to_string(l) + " is out of range 0.." +
               std::to_string(kLayerCount - 1));
    return false;
}
}  // namespace

void Layers::setCollision(int a, int b, bool collide) {
    if (!inRange(a, "Layers::setCollision") || !inRange(b, "Layers::setCollision")) return;
    auto& m = matrix();
    if (collide) {
        // Both rows change together, so the order of the arguments never matters. Parting layers 2
        // and 5 clears bit 5 in row 2 and bit 2 in row 5.
        m[size_t(a)] |= 1u << b;
        m[size_t(b)] |= 1u << a;
    } else {
        m[size_t(a)] &= ~(1u << b);
        m[size_t(b)] &= ~(1u << a);
    }
}
bool Layers::collides(int a, int b) {
    if (!inRange(a, "Layers::collides") || !inRange(b, "Layers::collides")) return false;
    return matrix()[size_t(a)] & (1u << b);
}

class World::Filter : public b2ContactFilter {
  public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        auto* ca = reinterpret_cast<Collider2D*>(a->GetUserData().pointer);
        auto* cb = reinterpret_cast<Collider2D*>(b->GetUserData().pointer);
        // A fixture without a collider or object has no layer to check, so it is allowed to touch.
        if (!ca || !cb || !ca->objectPtr() || !cb->objectPtr()) return true;
        return Layers::collides(ca->object().layer(), cb->object().layer());
    }
};

// A contact waiting for delivery. The references are weak because a callback for an earlier event
// may destroy either collider.
struct World::Event {
    bool trigger;
    std::weak_ptr<Component> a, b;
    Vec2 point, normal;
    float speed;
};

class World::Listener : public b2ContactListener {
  public:
    std::vector<Event> events;
    // Box2D calls this in the middle of a step, while the world is locked against adding or
    // removing bodies, so the contact is just noted here.
    void BeginContact(b2Contact* contact) override {
        auto* ca = reinterpret_cast<Collider2D*>(contact->GetFixtureA()->GetUserData().pointer);
        auto* cb = reinterpret_cast<Collider2D*>(contact->GetFixtureB()->GetUserData().pointer);
        if (!ca || !cb) return;
        Event e;
        // One sensor is enough to make the pair a trigger, even if the other fixture is solid.
        e.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        e.a = ca->weak_from_this();
        e.b = cb->weak_from_this();
        e.speed = 0;
        // Box2D computes no contact points for sensors, so point, normal and speed are worked out
        // for solid pairs alone.
        if (!e.trigger) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            e.point = {wm.points[0].x, wm.points[0].y};
            e.normal = {wm.normal.x, wm.normal.y};
            b2Body* ba = contact->GetFixtureA()->GetBody();
            b2Body* bb = contact->GetFixtureB()->GetBody();
            // Velocity is taken at the contact point, so spin counts too. The speed is the full
            // difference, sliding included: (3, 0) against (-1, 0) gives 4.
            b2Vec2 va = ba->GetLinearVelocityFromWorldPoint(wm.points[0]);
            b2Vec2 vb = bb->GetLinearVelocityFromWorldPoint(wm.points[0]);
            e.speed = (vb - va).Length();
        }
        events.push_back(std::move(e));
    }
};

World::World()
    : world_(std::make_unique<b2World>(b2Vec2(0, -9.81f))),
      listener_(std::make_unique<Listener>()),
      filter_(std::make_unique<Filter>()),
      token_(std::make_shared<bool>(true)) {
    world_->SetContactListener(listener_.get());
    world_->SetContactFilter(filter_.get());
}

World::~World() {
    // Expiring the token first tells components that the world is gone. The Box2D world then goes
    // before the listener and filter it points to; the members' own reverse order would free those
    // two first.
    token_.reset();
    world_.reset();
}

Vec2 World::gravity() const {
    b2Vec2 g = world_->GetGravity();
    return {g.x, g.y};
}
void World::setGravity(Vec2 g) {
    world_->SetGravity({g.x, g.y});
}

void World::addBody(RigidBody2D* rb) {
    bodies_.push_back(rb);
}
void World::removeBody(RigidBody2D* rb) {
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), rb), bodies_.end());
}
void World::addStatic(Collider2D* c) {
    statics_.push_back(c);
}
void World::removeStatic(Collider2D* c) {
    statics_.erase(std::remove(statics_.begin(), statics_.end(), c), statics_.end());
}

void World::fixedStep(float dt) {
    // Moves made by game code must reach the bodies before the step, or syncFromBody would
    // overwrite them with the old poses.
    for (RigidBody2D* rb : bodies_) rb->syncToBody();
    // A static collider may rebuild itself, which edits statics_; walk a copy.
    auto statics = statics_;
    for (Collider2D* c : statics) c->syncStatic();
    // 8 velocity and 3 position iterations: more would stiffen stacks and joints at a higher cost.
    world_->Step(dt, 8, 3);
    for (RigidBody2D* rb : bodies_) rb->syncFromBody();
}

namespace {
void deliverTrigger(Object& to, Object& other) {
    // A hook may add or remove components, so a copy of the list is walked, and those destroyed by
    // an earlier hook are skipped.
    auto comps = to.components();
    for (auto& c : comps)
        if (!c->isDestroyed()) callHook(*c, "onTriggerEnter", [&] { c->onTriggerEnter(other); });
}
void deliverCollision(Object& to, const Contact& contact) {
    auto comps = to.components();
    for (auto& c : comps)
        if (!c->isDestroyed())
            callHook(*c, "onCollisionEnter", [&] { c->onCollisionEnter(contact); });
}
// Decides whether an object may still take part in a callback, as receiver or as the other side.
bool live(Object* o) {
    return o && !o->isTemplate() && o->activeInHierarchy() && !o->pendingDestroy();
}
}  // namespace

void World::afterFixedStep() {
    auto events = std::move(listener_->events);
    // A moved-from vector has no promised content; clearing it gives the next step an empty list.
    listener_->events.clear();
    for (auto& e : events) {
        // The cast holds because the listener stores nothing but colliders in these references.
        auto a = std::static_pointer_cast<Collider2D>(e.a.lock());
        auto b = std::static_pointer_cast<Collider2D>(e.b.lock());
        if (!a || !b) continue;
        Object* oa = a->objectPtr();
        Object* ob = b->objectPtr();
        if (!live(oa) || !live(ob)) continue;
        // Holding both objects keeps the raw pointers valid through both deliveries, even if a
        // hook drops the last other owner.
        auto keepA = oa->shared_from_this();
        auto keepB = ob->shared_from_this();
        if (e.trigger) {
            deliverTrigger(*oa, *ob);
            // Checked again because the first callback may have ended either object: if the first
            // destroys the second, the second gets no call.
            if (live(oa) && live(ob)) deliverTrigger(*ob, *oa);
        } else {
            Contact ca{ObjRef(ob), a.get(), b.get(), e.point, e.normal, e.speed};
            deliverCollision(*oa, ca);
            if (live(oa) && live(ob)) {
                // Box2D's normal runs from A to B, so B gets it reversed: (1, 0) becomes (-1, 0),
                // again pointing away from the receiver.
                Contact cb{ObjRef(oa), b.get(), a.get(), e.point, e.normal * -1.f, e.speed};
                deliverCollision(*ob, cb);
            }
        }
    }
}

namespace {
// The variable exists to register the reset during static initialisation; after a reset all layer
// pairs meet again.
[[maybe_unused]] const bool kReset = ProcessState::onReset(
    ResetStage::Registries, "collision layers", [] { matrix().fill(0xFFFFFFFFu); });
}  // namespace

}  // namespace qe::physics
