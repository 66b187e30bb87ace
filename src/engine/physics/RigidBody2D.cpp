/*
 * Keeps a Box2D body in step with an object's transform. The body is made on demand by ensureBody,
 * from onEnable or from the first collider that needs it, and is kept but disabled while the
 * component is off. Around each step the world calls syncToBody to push poses changed by game
 * code, then syncFromBody to pull the simulated ones back; syncedVersion_ tells the two kinds of
 * change apart. Calls that touch the body first check the world's token or run from the world
 * itself.
 */
#include "engine/physics/RigidBody2D.h"

#include <box2d/box2d.h>

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/World.h"

namespace qe {
namespace {
b2BodyType toB2(BodyType t) {
    switch (t) {
        case BodyType::Dynamic:
            return b2_dynamicBody;
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Static:
            return b2_staticBody;
    }
    return b2_dynamicBody;
}
}  // namespace

// A copy gets the settings, never the original's Box2D body.
RigidBody2D::RigidBody2D(const RigidBody2D& o)
    : ComponentT<RigidBody2D>(o),
      bodyType(o.bodyType),
      mass(o.mass),
      gravityScale(o.gravityScale),
      drag(o.drag),
      angularDrag(o.angularDrag),
      fixedRotation(o.fixedRotation),
      bullet(o.bullet) {}

void RigidBody2D::describe(Fields& f) {
    f.field("mass", mass);
    f.field("gravityScale", gravityScale);
    f.field("drag", drag);
    f.field("angularDrag", angularDrag);
    f.field("fixedRotation", fixedRotation);
}

b2Body* RigidBody2D::ensureBody() {
    // A body whose token has expired belonged to a world that is gone; a new one is then made in
    // the object's present scene.
    if (body_ && !token_.expired()) return body_;
    Object* o = objectPtr();
    if (!o || !o->scene() || !o->scene()->live()) return nullptr;
    world_ = &physics::World::of(*o->scene());
    token_ = world_->token();
    b2BodyDef def;
    def.type = toB2(bodyType);
    Vec3 p = o->position();
    def.position.Set(p.x, p.y);
    def.angle = o->rotation() * kDegToRad;
    def.gravityScale = gravityScale;
    def.linearDamping = drag;
    def.angularDamping = angularDrag;
    def.fixedRotation = fixedRotation;
    def.bullet = bullet;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    // A velocity set before the body existed is handed over once, then forgotten.
    if (hasPendingVelocity_) def.linearVelocity.Set(pendingVelocity_.x, pendingVelocity_.y);
    hasPendingVelocity_ = false;
    body_ = world_->native().CreateBody(&def);
    world_->addBody(this);
    syncedVersion_ = o->transformVersion();
    applyMass();
    return body_;
}

// Box2D derives mass from the fixtures, so this runs again whenever fixtures or body type change.
// Centre and distribution come from the shapes, and the total comes from `mass`.
void RigidBody2D::applyMass() {
    if (!body_ || body_->GetType() != b2_dynamicBody) return;
    body_->ResetMassData();
    b2MassData md;
    body_->GetMassData(&md);
    // Box2D would take a mass of zero or less as 1, so a tiny positive one is used instead.
    float m = mass > 0 ? mass : 0.0001f;
    if (md.mass > 0) {
        // Inertia grows in proportion to mass: fixtures weighing 2 with mass set to 3 scale it by
        // 1.5.
        md.I *= m / md.mass;
    } else {
        md.center.SetZero();
        md.I = m * 0.125f;
    }
    md.mass = m;
    body_->SetMassData(&md);
}

void RigidBody2D::onEnable() {
    if (ensureBody()) {
        // Enabling comes first because syncToBody skips a disabled body. Clearing the version then
        // makes it push the current pose, as the object may have moved while the body was off.
        body_->SetEnabled(true);
        syncedVersion_ = 0;
        syncToBody();
    }
}

void RigidBody2D::onDisable() {
    if (body_ && !token_.expired()) body_->SetEnabled(false);
}

void RigidBody2D::engineDestroyed() {
    destroyBody();
}

void RigidBody2D::destroyBody() {
    if (!body_) return;
    if (!token_.expired()) {
        // Colliders on this body must forget their fixtures before the body goes.
        if (Object* o = objectPtr())
            o->walk([&](Object& obj) {
                // A collider below this object may belong to a nearer body of its own; the check
                // leaves it alone.
                for (auto* c : obj.getComponents<Collider2D>())
                    if (c->attachedBody() == this) c->release();
            });
        world_->removeBody(this);
        world_->native().DestroyBody(body_);
    }
    body_ = nullptr;
}

void RigidBody2D::setBodyType(BodyType t) {
    bodyType = t;
    if (body_ && !token_.expired()) {
        // Changing the type makes Box2D recompute the mass from density, hence the applyMass that
        // follows.
        body_->SetType(toB2(t));
        applyMass();
        body_->SetAwake(true);
    }
}

Vec2 RigidBody2D::velocity() const {
    // Until a body exists, the velocity waiting for it is reported, so a set value reads back at
    // once.
    if (!body_ || token_.expired()) return hasPendingVelocity_ ? pendingVelocity_ : Vec2{};
    b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}

void RigidBody2D::setVelocity(Vec2 v) {
    if (!body_ || token_.expired()) {
        pendingVelocity_ = v;
        hasPendingVelocity_ = true;
        return;
    }
    body_->SetLinearVelocity({v.x, v.y});
    // Setting zero does not wake a sleeping body.
    if (v.x != 0 || v.y != 0) body_->SetAwake(true);
}

float RigidBody2D::angularVelocity() const {
    // Box2D works in radians: pi per second reads as 180.
    return body_ && !token_.expired() ? body_->GetAngularVelocity() / kDegToRad : 0;
}

void RigidBody2D::setAngularVelocity(float d) {
    if (body_ && !token_.expired()) body_->SetAngularVelocity(d * kDegToRad);
}

void RigidBody2D::addImpulse(Vec2 i) {
    if (!body_ || token_.expired()) return;
    body_->ApplyLinearImpulseToCenter({i.x, i.y}, true);
}

void RigidBody2D::addForce(Vec2 f) {
    if (!body_ || token_.expired()) return;
    body_->ApplyForceToCenter({f.x, f.y}, true);
}

void RigidBody2D::setMass(float m) {
    mass = m;
    applyMass();
}

void RigidBody2D::setGravityScale(float g) {
    gravityScale = g;
    if (body_ && !token_.expired()) body_->SetGravityScale(g);
}

void RigidBody2D::setDrag(float d) {
    drag = d;
    if (body_ && !token_.expired()) body_->SetLinearDamping(d);
}

Vec2 RigidBody2D::position() const {
    if (!body_ || token_.expired()) return objectPtr() ? object().position().xy() : Vec2{};
    b2Vec2 p = body_->GetPosition();
    return {p.x, p.y};
}

void RigidBody2D::syncToBody() {
    if (!body_ || !body_->IsEnabled()) return;
    uint64_t v = object().transformVersion();
    // Pushing an unmoved pose would wake the body on each step and keep it from ever sleeping.
    if (v == syncedVersion_) return;
    Vec3 p = object().position();
    body_->SetTransform({p.x, p.y}, object().rotation() * kDegToRad);
    body_->SetAwake(true);
    syncedVersion_ = v;
}

void RigidBody2D::syncFromBody() {
    if (!body_ || !body_->IsEnabled() || body_->GetType() == b2_staticBody) return;
    Object& o = object();
    b2Vec2 p = body_->GetPosition();
    Vec3 cur = o.position();
    // Box2D has no depth, so the object keeps its own z.
    o.setPosition({p.x, p.y, cur.z});
    // With fixed rotation the object's angle stays as game code set it.
    if (!fixedRotation) o.setRotation(body_->GetAngle() / kDegToRad);
    // Our own write raised the version; recording it keeps the next syncToBody from taking it for
    // a move by game code.
    syncedVersion_ = o.transformVersion();
}

}  // namespace qe
