#pragma once
// The physics world of one scene, on Box2D. Game code never sees Box2D: it uses RigidBody2D and
// the collider components, and gets onTriggerEnter / onCollisionEnter after each step.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"

class b2World;
class b2Body;

namespace qe {
class RigidBody2D;
class Collider2D;
}  // namespace qe

namespace qe::physics {

// Which collision layers (0 .. kLayerCount - 1, Object.h) meet; process-wide like a project
// setting, every pair meeting at start. A layer out of range is refused with an error in the
// log: setCollision changes nothing and collides answers false.
class Layers {
  public:
    static void setCollision(int a, int b, bool collide);
    static bool collides(int a, int b);
};

// One per scene, made when the scene's first body or collider appears; the engine steps it
// after the fixedUpdate hooks of each fixed step.
class World : public SceneSystem {
  public:
    World();
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& of(Scene& scene) { return scene.system<World>(); }

    Vec2 gravity() const;
    void setGravity(Vec2 g);

    // Pushes moved transforms to bodies, steps, pulls dynamic poses back, records contacts.
    void fixedStep(float dt) override;
    // Delivers the callbacks of contacts that began in the last step.
    void afterFixedStep() override;

    // Used by the components.
    b2World& native() { return *world_; }
    void addBody(RigidBody2D* rb);
    void removeBody(RigidBody2D* rb);
    void addStatic(Collider2D* c);
    void removeStatic(Collider2D* c);
    // Alive token so components outliving the world do not touch it.
    std::weak_ptr<bool> token() const { return token_; }

    struct Event;

  private:
    class Listener;
    class Filter;
    std::unique_ptr<b2World> world_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<Filter> filter_;
    std::vector<RigidBody2D*> bodies_;
    std::vector<Collider2D*> statics_;
    std::shared_ptr<bool> token_;
};

}  // namespace qe::physics
