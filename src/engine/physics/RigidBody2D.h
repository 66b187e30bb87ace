#pragma once
// A 2D rigid body. Colliders on the same object (or on descendants without a body of their
// own) attach to it. Mass is set explicitly, as the scenes expect.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class b2Body;

namespace qe {

namespace physics {
class World;
}

enum class BodyType { Dynamic = 0, Kinematic = 1, Static = 2 };

class RigidBody2D : public ComponentT<RigidBody2D> {
  public:
    static constexpr const char* kTypeName = "Rigidbody2D";
    RigidBody2D() = default;
    RigidBody2D(const RigidBody2D& o);

    // Settings (copied with templates).
    BodyType bodyType = BodyType::Dynamic;
    float mass = 1;
    float gravityScale = 1;
    float drag = 0;  // linear damping
    float angularDrag = 0.05f;
    bool fixedRotation = false;
    bool bullet = false;  // continuous collision for fast small bodies

    void describe(Fields& f) override;
    void onEnable() override;
    void onDisable() override;
    void engineDestroyed() override;

    BodyType type() const { return bodyType; }
    void setBodyType(BodyType t);
    bool isKinematic() const { return bodyType == BodyType::Kinematic; }
    void setKinematic(bool k) { setBodyType(k ? BodyType::Kinematic : BodyType::Dynamic); }
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    float angularVelocity() const;  // degrees per second
    void setAngularVelocity(float degPerSec);
    void addImpulse(Vec2 impulse);  // instant change of momentum at the centre
    void addForce(Vec2 force);
    void setMass(float m);
    void setGravityScale(float g);
    void setDrag(float d);
    Vec2 position() const;

    // Engine side.
    b2Body* body() const { return body_; }
    b2Body* ensureBody();
    void applyMass();
    void syncToBody();
    void syncFromBody();
    void refreshColliders();

  private:
    void destroyBody();
    b2Body* body_ = nullptr;
    physics::World* world_ = nullptr;
    std::weak_ptr<bool> token_;
    uint64_t syncedVersion_ = 0;
    Vec2 pendingVelocity_;
    bool hasPendingVelocity_ = false;
};

}  // namespace qe
