#pragma once
// Colliders: circle, box, polygon and chain shapes with friction and bounciness, solid or
// trigger (sensor). Switching the component off removes it from the world; on adds it back.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace qe {

namespace physics {
class World;
}
class RigidBody2D;

class Collider2D : public Component {
  public:
    Collider2D() = default;
    Collider2D(const Collider2D& o);

    bool isTrigger = false;
    float friction = 0.4f;
    float bounciness = 0;
    Vec2 offset;

    void describe(Fields& f) override;
    void onEnable() override;
    void onDisable() override;
    void engineDestroyed() override;

    // Engine side.
    RigidBody2D* attachedBody() const { return attached_; }
    void rebuild();
    // Drops the fixtures (the body is about to go).
    void release() { destroy(); }
    void syncStatic();
    bool hasFixtures() const { return !fixtures_.empty(); }

  protected:
    // Appends the shape(s) in the frame given by `toFrame` (collider-local point → body-local).
    virtual void makeShapes(const std::function<Vec2(Vec2)>& toFrame, float radiusScale,
                            std::vector<std::unique_ptr<b2Shape>>& out) const = 0;

  private:
    void create();
    void destroy();
    std::vector<b2Fixture*> fixtures_;
    b2Body* staticBody_ = nullptr;
    RigidBody2D* attached_ = nullptr;
    physics::World* world_ = nullptr;
    std::weak_ptr<bool> token_;
    uint64_t syncedVersion_ = 0;
    Vec2 syncedScale_{1, 1};
};

class CircleCollider2D : public ComponentT<CircleCollider2D, Collider2D> {
  public:
    static constexpr const char* kTypeName = "CircleCollider2D";
    float radius = 0.5f;
    void describe(Fields& f) override;

  protected:
    void makeShapes(const std::function<Vec2(Vec2)>& toFrame, float radiusScale,
                    std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

class BoxCollider2D : public ComponentT<BoxCollider2D, Collider2D> {
  public:
    static constexpr const char* kTypeName = "BoxCollider2D";
    Vec2 size{1, 1};
    void describe(Fields& f) override;

  protected:
    void makeShapes(const std::function<Vec2(Vec2)>& toFrame, float radiusScale,
                    std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

// Convex polygons of up to 8 points are one shape; larger ones are split into a fan.
class PolygonCollider2D : public ComponentT<PolygonCollider2D, Collider2D> {
  public:
    static constexpr const char* kTypeName = "PolygonCollider2D";
    std::vector<Vec2> points;

  protected:
    void makeShapes(const std::function<Vec2(Vec2)>& toFrame, float radiusScale,
                    std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

// An open or closed line of two-sided edges (walls).
class ChainCollider2D : public ComponentT<ChainCollider2D, Collider2D> {
  public:
    static constexpr const char* kTypeName = "EdgeCollider2D";
    std::vector<Vec2> points;
    bool loop = false;

  protected:
    void makeShapes(const std::function<Vec2(Vec2)>& toFrame, float radiusScale,
                    std::vector<std::unique_ptr<b2Shape>>& out) const override;
};

}  // namespace qe
