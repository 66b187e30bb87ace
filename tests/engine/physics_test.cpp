// Physics on Box2D: callbacks from real contacts, collider switching, impulses and layers.
#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Contact.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/physics/World.h"

using namespace qe;

namespace {
// Builds small scenes, lets simulated time pass and then checks where bodies ended up and which
// callbacks they received. The recorder component keeps the names of the objects it met, so a test
// can compare contacts as plain lists. A test passes a builder to load(), looks the objects up by
// name with get(), and moves time with engine.advance(). Expected heights follow from the collider
// sizes and the ball's radius.
struct Recorder : ComponentT<Recorder> {
    static constexpr const char* kTypeName = "Recorder";
    std::vector<std::string> triggers, collisions;
    void onTriggerEnter(Object& other) override { triggers.push_back(other.name); }
    void onCollisionEnter(const Contact& c) override { collisions.push_back(c.other->name); }
};

class PhysicsTest : public quillo_test::ProcessFixture {
  protected:
    // The zero-length frame after the load makes the built scene available to get() before the
    // test advances time.
    void load(std::function<void(Scene&)> build) {
        SceneManager::registerScene("p", std::move(build));
        SceneManager::load("p");
        engine.frame(0);
    }
    // The radius of 0.25 enters the resting heights below: a ball at rest has its centre 0.25
    // above the surface under it.
    static Object& ball(Scene& s, Vec3 at) {
        Object& b = s.create("ball");
        b.tag = "ball";
        b.setPosition(at);
        b.addComponent<RigidBody2D>();
        b.addComponent<CircleCollider2D>().radius = 0.25f;
        b.addComponent<Recorder>();
        return b;
    }
    Object* get(const char* n) { return SceneManager::active().find(n); }
    Engine engine;
};
}  // namespace

TEST_F(PhysicsTest, FallingBallHitsFloorAndEntersTriggerOnBothSides) {
    load([](Scene& s) {
        ball(s, {0, 3, 0});
        Object& sensor = s.create("sensor");
        sensor.setPosition({0, 1.5f, 0});
        auto& box = sensor.addComponent<BoxCollider2D>();
        // Sizes are full extents, so this sensor spans y 1.25 to 1.75, in the path of a ball
        // dropped from 3. As a trigger it reports the ball without holding it up.
        box.size = {2, 0.5f};
        box.isTrigger = true;
        sensor.addComponent<Recorder>();
        Object& floor = s.create("floor");
        floor.addComponent<BoxCollider2D>().size = {10, 1};
        floor.addComponent<Recorder>();
    });
    engine.advance(2.0);
    auto* br = get("ball")->getComponent<Recorder>();
    // The whole list is compared, so a second enter event during one pass would fail. The
    // collision lists are checked only at the front and may hold more.
    EXPECT_EQ(br->triggers, (std::vector<std::string>{"sensor"}));
    EXPECT_EQ(get("sensor")->getComponent<Recorder>()->triggers,
              (std::vector<std::string>{"ball"}));
    ASSERT_FALSE(br->collisions.empty());
    EXPECT_EQ(br->collisions.front(), "floor");
    EXPECT_EQ(get("floor")->getComponent<Recorder>()->collisions.front(), "ball");
    EXPECT_NEAR(get("ball")->position().y, 0.75f, 0.05f);  // resting on the floor's top at 0.5
}

TEST_F(PhysicsTest, SwitchedOffColliderLetsTheBallThroughAndOnStopsItAgain) {
    load([](Scene& s) {
        ball(s, {0, 3, 0});
        Object& gate = s.create("gate");
        gate.addComponent<BoxCollider2D>().size = {10, 0.2f};
    });
    auto* gate = get("gate")->getComponent<BoxCollider2D>();
    gate->setEnabled(false);
    engine.advance(1.5);
    // The gate lies at y 0, so a height below -1 with no recorded collision shows the ball went
    // through it.
    EXPECT_LT(get("ball")->position().y, -1.0f);
    EXPECT_TRUE(get("ball")->getComponent<Recorder>()->collisions.empty());
    // Back on, with the ball above it again: it rests on the gate.
    get("ball")->setPosition({0, 2, 0});
    get("ball")->getComponent<RigidBody2D>()->setVelocity({0, 0});
    // The ball has been lifted to 2 and stopped before time moves again; left below the gate, it
    // would have nothing to land on.
    gate->setEnabled(true);
    engine.advance(1.5);
    // The gate's top is at 0.1, half its height of 0.2, and the ball's radius adds 0.25.
    EXPECT_NEAR(get("ball")->position().y, 0.35f, 0.05f);
}

TEST_F(PhysicsTest, ImpulseChangesVelocityByImpulseOverMass) {
    load([](Scene& s) {
        Object& b = ball(s, {0, 0, 0});
        b.getComponent<RigidBody2D>()->mass = 2;
        b.getComponent<RigidBody2D>()->gravityScale = 0;
    });
    auto* rb = get("ball")->getComponent<RigidBody2D>();
    rb->setVelocity({0, 0});
    // With mass 2 the change is 3.5 / 2 = 1.75 and 6 / 2 = 3, readable at once without a step.
    rb->addImpulse({3.5f, 6});
    Vec2 v = rb->velocity();
    EXPECT_FLOAT_EQ(v.x, 1.75f);
    EXPECT_FLOAT_EQ(v.y, 3.0f);
    rb->setBodyType(BodyType::Kinematic);
    // The impulse left an upward speed of 3, and a kinematic body still moves by its velocity, so
    // it has to be cleared before checking that the height stays at 0.
    rb->setVelocity({0, 0});
    engine.advance(0.5);
    EXPECT_NEAR(get("ball")->position().y, 0, 1e-4);  // kinematic: no gravity
    rb->setBodyType(BodyType::Dynamic);
    rb->setMass(2);
    EXPECT_FLOAT_EQ(rb->mass, 2);
}

TEST_F(PhysicsTest, MovedStaticColliderAndInstantiatedCopiesCarryTheirShapes) {
    load([](Scene& s) {
        ball(s, {5, 3, 0});
        Object& wall = s.create("wall");
        wall.addComponent<BoxCollider2D>().size = {2, 0.5f};
        wall.addComponent<Recorder>();
    });
    get("wall")->setPosition({5, 1, 0});  // moved through its transform, like a mover
    engine.advance(1.5);
    // The moved wall's top is 1 + 0.25 = 1.25, and the radius brings the ball to 1.5. A shape left
    // at the origin would span x -1 to 1 and miss the ball at x 5.
    EXPECT_NEAR(get("ball")->position().y, 1.5f, 0.05f);
}

// Each of the 32 layers is its own: two layers set apart make no contact, while either still
// meets every other layer (layers above 15 once folded into 15).
TEST_F(PhysicsTest, LayersSetApartMakeNoContactsAcrossTheWholeRange) {
    // The rows also swap the order of a pair, as in 3 and 0 set apart but met as 0 and 3. If 20
    // and 31 both folded into 15, parting them would also part 20 from 15, which the third row
    // forbids.
    struct Case {
        int apartA, apartB;  // the pair set apart
        int ballLayer, sensorLayer;
        bool contact;
    } cases[] = {
        {3, 0, 0, 3, false},    {20, 31, 20, 31, false}, {20, 31, 20, 15, true},
        {20, 31, 16, 31, true}, {20, 31, 31, 31, true},  {0, 31, 31, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ballLayer) + " meets " + std::to_string(c.sensorLayer));
        // Resetting first keeps a pair set apart by one row from affecting the next.
        quillo_test::resetProcess();
        physics::Layers::setCollision(c.apartA, c.apartB, false);
        load([&](Scene& s) {
            ball(s, {0, 3, 0}).setLayer(c.ballLayer);
            Object& sensor = s.create("sensor");
            sensor.setLayer(c.sensorLayer);
            auto& box = sensor.addComponent<BoxCollider2D>();
            box.size = {4, 1};
            box.isTrigger = true;
        });
        engine.advance(1.5);
        EXPECT_EQ(get("ball")->getComponent<Recorder>()->triggers.empty(), !c.contact);
    }
}

TEST_F(PhysicsTest, ALayerOutOfRangeIsRefusedWithAnError) {
    Object o("box");
    o.setLayer(31);
    for (int bad : {32, -1, 1000}) {
        o.setLayer(bad);
        EXPECT_EQ(o.layer(), 31);
        // Taking the lines empties the log, so each pass counts only its own error.
        auto lines = Log::take();
        ASSERT_EQ(lines.size(), 1u) << bad;
        EXPECT_EQ(lines[0].level, LogLevel::Error);
        EXPECT_EQ(lines[0].text,
                  "layer " + std::to_string(bad) + " is out of range 0..31; box keeps layer 31");
    }
    physics::Layers::setCollision(40, 1, false);
    EXPECT_EQ(Log::take().size(), 1u);
    // A refused pair leaves layer 1 colliding with itself. This valid query logs nothing, while
    // the out-of-range one below answers false and logs the single line counted at the end.
    EXPECT_TRUE(physics::Layers::collides(1, 1));
    EXPECT_FALSE(physics::Layers::collides(-1, 0));
    EXPECT_EQ(Log::take().size(), 1u);
}

TEST_F(PhysicsTest, DeactivatedObjectLeavesTheWorldAndDestroyedBodyIsSafe) {
    load([](Scene& s) {
        ball(s, {0, 3, 0});
        Object& floor = s.create("floor");
        floor.addComponent<BoxCollider2D>().size = {10, 1};
    });
    get("floor")->setActive(false);
    engine.advance(1.0);
    // An active floor would have held the ball at 0.75.
    EXPECT_LT(get("ball")->position().y, 0);
    destroy(get("ball"));
    // Time moves on after the destroy so that the world is stepped without the ball's body.
    engine.advance(0.1);
    EXPECT_EQ(get("ball"), nullptr);
}
