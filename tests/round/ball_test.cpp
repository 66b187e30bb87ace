// Ball creation, kicks and the speed cap on real physics; the camera's three bands.
#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Template.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/physics/World.h"
#include "engine/render/Camera.h"
#include "kernel/PrefKeys.h"
#include "round/BallManager.h"
#include "round/cameraMove.h"

using namespace qe;
using quillo::round::BallManager;
using quillo::round::cameraMove;

namespace {

// Reads the ball's speed after the cap and before the physics step.
struct SpeedProbe : ComponentT<SpeedProbe> {
    static constexpr const char* kTypeName = "SpeedProbe";
    // Filled in by load() once the ball exists; until then fixedUpdate() records nothing.
    Ref<RigidBody2D> body;
    float maxSpeed = 0;
    void fixedUpdate() override {
        // A running maximum, so a single step above the cap stays visible even after the speed has
        // come down again.
        if (body) maxSpeed = std::max(maxSpeed, body->velocity().length());
    }
};

// Physical settings for one made-up skin template; its index in the list given to skins() becomes
// the ball's number.
struct Skin {
    const char* name;
    float mass, gravityScale;
    BodyType type;
};

class BallTest : public quillo_test::ProcessFixture {
  protected:
    void skins(std::vector<Skin> list) {
        // The list is captured by value because the callback is kept after this call returns.
        // Tests call skins() before load(), so the templates are registered by the time the
        // manager wants them.
        Templates::registerFolder("balls", [list] {
            std::vector<ObjRef> out;
            for (size_t i = 0; i < list.size(); ++i) {
                Object& b = Templates::create(list[i].name);
                b.tag = "ball";
                auto& rb = b.addComponent<RigidBody2D>();
                rb.mass = list[i].mass;
                rb.gravityScale = list[i].gravityScale;
                rb.bodyType = list[i].type;
                b.addComponent<CircleCollider2D>().radius = 0.3f;
                // The index is stored in the component, so a test can go from the placed copy back
                // to its template in manager().balls.
                b.addComponent<quillo::round::ball>().number = int(i);
                out.push_back(ObjRef(b));
            }
            return out;
        });
    }
    void load(bool floor = false) {
        SceneManager::registerScene("round", [floor](Scene& s) {
            s.create("BallManager").addComponent<BallManager>();
            s.create("probe").addComponent<SpeedProbe>();
            s.create("soundManager2").addComponent<AudioSource>().clip = "bounce";
            if (floor) {
                Object& f = s.create("floor");
                f.setPosition({0, 0, 0});
                f.addComponent<BoxCollider2D>().size = {20, 1};
            }
        });
        SceneManager::load("round");
        // A frame of zero length lets the manager place the ball without moving it. body()
        // dereferences what it finds, so the probe can be connected only after this frame.
        engine.frame(0);
        probe().body = Ref<RigidBody2D>(body());
    }
    BallManager& manager() {
        return *SceneManager::active().find("BallManager")->getComponent<BallManager>();
    }
    SpeedProbe& probe() {
        return *SceneManager::active().find("probe")->getComponent<SpeedProbe>();
    }
    // The placed copy goes by the name "ball" whatever its template is called, so this lookup
    // works for any skin list.
    Object& ballObj() { return *SceneManager::active().find("ball"); }
    RigidBody2D& body() { return *ballObj().getComponent<RigidBody2D>(); }
    // The kick happens in the frame of the press. The release gets a frame of its own so that the
    // next tap counts as a new press, and that frame has zero length so the velocity under test is
    // not changed by more simulated time.
    void tap() {
        Input::queuePointerDown({100, 100});
        engine.frame();
        Input::queuePointerUp({100, 100});
        engine.frame(0);
    }
    static void expectVec(Vec2 got, Vec2 want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
    }
    Engine engine;
};

}  // namespace

TEST_F(BallTest, KicksAlternateAfterAStrongFirstOneAndIgnoreThePreviousVelocity) {
    // Mass 2 makes the impulse and the velocity change differ, and gravity scale 0 keeps the fall
    // during the tap's frame out of the expected values.
    skins({{"heavy", 2, 0, BodyType::Dynamic}});
    load();
    // The kick is an impulse: the velocity change is the impulse over the mass (2 here).
    struct Case {
        // Velocity set before the tap, velocity expected after it, and the impulse the manager
        // should then hold for the next kick. The rows form one sequence: the side a row kicks to
        // follows from the row before it.
        Vec2 before, after, next;
    } cases[] = {
        {{0, 0}, {1.75f, 3}, {-2, 6}},
        {{-6, -30}, {-1, 3}, {2, 6}},  // falling fast: stopped first, then kicked
        {{3, 1}, {1, 3}, {-2, 6}},
        {{0, 0}, {-1, 3}, {2, 6}},
    };
    for (const auto& c : cases) {
        // Were the old velocity kept, the second row would end near y = -30 + 3 = -27 instead of
        // 3.
        body().setVelocity(c.before);
        tap();
        expectVec(body().velocity(), c.after);
        expectVec(manager().vpower, c.next);
    }
}

TEST_F(BallTest, SpaceAndTapInOneFrameKickTwice) {
    skins({{"heavy", 2, 0, BodyType::Dynamic}});
    load();
    // Both inputs are queued before one frame, so the manager has to handle them in the same
    // update.
    Input::queueKeyDown(Key::Space);
    Input::queuePointerDown({100, 100});
    engine.frame();
    // Two kicks: (3.5, 6) then (-2, 6), the second from rest; the next kick goes right.
    expectVec(body().velocity(), {-1, 3});
    expectVec(manager().vpower, {2, 6});
}

TEST_F(BallTest, SpeedIsCappedAtExactlyEightInEveryDirection) {
    skins({{"float", 1, 0, BodyType::Dynamic}});
    load();
    // The length is 50, so the cap scales by 8 / 50 = 0.16 and gives (4.8, 6.4): the direction is
    // kept, where clamping x and y separately would turn it.
    body().setVelocity({30, 40});
    engine.frame(0.02);
    expectVec(body().velocity(), {4.8f, 6.4f});
    // The length is about 7.6. One component being close to 8 is not enough to trigger the cap.
    body().setVelocity({7, -3});  // under the cap: untouched
    engine.frame(0.02);
    expectVec(body().velocity(), {7, -3});
}

TEST_F(BallTest, ALongFallIsHeldAtEight) {
    skins({{"stone", 1, 1, BodyType::Dynamic}});
    load();
    // The cap is reached after about 8 / 9.81 = 0.82 s, so most of the run is spent held at it.
    engine.advance(3.0);  // free fall would reach 29 units/s
    // Checks both sides: the ball did get to 8 and was not seen above it. The probe is needed
    // because the physics step after the cap adds gravity again, about 0.2 units/s in 0.02 s.
    EXPECT_NEAR(probe().maxSpeed, 8.f, 1e-4f);
}

TEST_F(BallTest, AKinematicSkinWaitsAtTheStartUntilTheFirstTap) {
    skins({{"waiting", 1, 1, BodyType::Kinematic}});
    load();
    // Gravity scale is 1, so a dynamic body would have fallen almost 5 units in this second.
    engine.advance(1.0);
    EXPECT_FLOAT_EQ(ballObj().position().x, -1);
    EXPECT_FLOAT_EQ(ballObj().position().y, 3.5f);
    // The tap makes the body dynamic and kicks it in one go. With mass 1 the first kick gives
    // (3.5, 6), so after 0.2 s the ball is about 1 unit higher and 0.7 further right.
    tap();
    EXPECT_EQ(body().type(), BodyType::Dynamic);
    engine.advance(0.2);
    EXPECT_GT(ballObj().position().y, 3.5f);
    EXPECT_GT(ballObj().position().x, -1);
    // Made kinematic again (as a revive does), space also wakes it.
    body().setKinematic(true);
    Input::queueKeyDown(Key::Space);
    engine.frame();
    EXPECT_EQ(body().type(), BodyType::Dynamic);
}

TEST_F(BallTest, TheChosenSkinIsPlacedAsTheBall) {
    struct Case {
        // Index of the chosen skin. With three skins, values outside 0..2 fall back to skin 0, as
        // an absent preference does. The -1 is a marker for this table and is never stored.
        int pref;  // -1: absent
        const char* skin;
    } cases[] = {{-1, "zero"}, {1, "one"}, {2, "two"}, {7, "zero"}, {-3, "zero"}};
    for (const auto& c : cases) {
        quillo_test::resetProcess();  // each row from a fresh process
        skins({{"zero", 1, 1, BodyType::Kinematic},
               {"one", 1, 1, BodyType::Kinematic},
               {"two", 1, 1, BodyType::Kinematic}});
        if (c.pref == -1)
            quillo::kernel::deletePref("ball");
        else
            quillo::kernel::setPrefInt("ball", c.pref);
        // Cleared here so that the names collected below come from this row's load.
        Log::clear();
        load();
        Object& b = ballObj();
        EXPECT_EQ(b.tag, "ball");
        EXPECT_FLOAT_EQ(b.position().y, 3.5f);
        ASSERT_EQ(manager().balls.size(), 3u);
        // The copy keeps the skin's drawing and settings; its template is the chosen one.
        auto* skin = b.getComponent<quillo::round::ball>();
        ASSERT_NE(skin, nullptr);
        // The copy is named "ball", so its skin is identified through the number it carries.
        EXPECT_EQ(manager().balls[size_t(skin->number)]->name, c.skin) << c.pref;
        auto lines = Log::all();
        ASSERT_GE(lines.size(), 3u);
        std::vector<std::string> names;
        for (auto& l : lines)
            if (l.text == "zero" || l.text == "one" || l.text == "two") names.push_back(l.text);
        // Exact equality also proves the order of the templates and that no name is logged twice.
        EXPECT_EQ(names, (std::vector<std::string>{"zero", "one", "two"}));
    }
}

TEST_F(BallTest, BouncingOnAWallPlaysTheBounceSound) {
    skins({{"bouncy", 1, 1, BodyType::Dynamic}});
    load(true);
    // The ball starts at y 3.5 above a floor centred on 0, so it lands in under 0.85 s. It may
    // bounce more than once in two seconds, hence the lower bound on plays.
    engine.advance(2.0);
    auto* s = SceneManager::active().find("soundManager2")->getComponent<AudioSource>();
    EXPECT_GE(s->plays(), 1);
}

namespace {

class CameraTest : public quillo_test::ProcessFixture {
  protected:
    // Camera at (0.5, 0, -8) with size 5 (the view spans y -5..5); the ball at `ballY`.
    void load(float ballY, float smoothTime = 0.3f) {
        SceneManager::registerScene("cam", [=](Scene& s) {
            // The ball's x is off centre on purpose: the expected camera positions head for x 0,
            // not for the ball.
            s.create("ball").setPosition({0.3f, ballY, 0});
            Object& cam = s.create("Main Camera");
            cam.setPosition({0.5f, 0, -8});
            auto& c = cam.addComponent<Camera>();
            c.orthographicSize = 5;
            auto& m = cam.addComponent<cameraMove>();
            m.came = Ref<Camera>(&c);
            m.direction = 1.5f;
            m.smoothTime = smoothTime;
        });
        SceneManager::load("cam");
        engine.frame(0);
    }
    Vec3 camPos() { return SceneManager::active().find("Main Camera")->position(); }
    Engine engine;
};

}  // namespace

TEST_F(CameraTest, ThreeBandsOfFollowing) {
    struct Case {
        float ballY;  // 4 → 90 % of the screen height, 1 → 60 %, -1 → 40 %
        float smoothTime;
        // The camera moves a fraction of the way from (0.5, 0, -8) to its target at x 0 and z -10.
        // With fraction 0.3 and the ball at -1 the target y is -3, giving (0.35, -0.9, -8.6).
        Vec3 after;  // after one physics step
    } cases[] = {
        {4, 0.3f, {0.5f * 0.95f, 5.5f * 0.05f, -8 - 2 * 0.05f}},  // drift toward ball + 1.5
        {1, 0.3f, {0.5f, 0, -8}},                                 // free band: no move
        {-1, 0.3f, {0.5f * 0.7f, -3 * 0.3f, -8 - 2 * 0.3f}},      // catch up toward ball - 2
        {-1, 4.0f, {0, -3, -10}},                                 // the fraction stops at 1
    };
    for (const auto& c : cases) {
        // Reloading puts the camera back at its starting point, so the rows do not build on one
        // another.
        load(c.ballY, c.smoothTime);
        engine.frame(0.02);
        Vec3 p = camPos();
        EXPECT_NEAR(p.x, c.after.x, 1e-5f) << c.ballY;
        EXPECT_NEAR(p.y, c.after.y, 1e-5f) << c.ballY;
        EXPECT_NEAR(p.z, c.after.z, 1e-5f) << c.ballY;
        auto* m = SceneManager::active().find("Main Camera")->getComponent<cameraMove>();
        // The ball's height is recorded in the free band too, where the camera stays put.
        EXPECT_FLOAT_EQ(m->yPosiyion, c.ballY);
    }
}

TEST_F(CameraTest, StartTargetsTheBallAndLogsTheScaledScreen) {
    // Set before load() because the size is logged at start. Three quarters of 721 is 540.75, so
    // rounding to whole pixels would show in the text.
    Screen::set(721, 1280);
    load(2.5f);
    engine.frame(0);  // start
    auto* m = SceneManager::active().find("Main Camera")->getComponent<cameraMove>();
    // The starting target is the ball's own height, without the offsets used while following.
    EXPECT_EQ(m->pos, (Vec3{0, 2.5f, -10}));
    EXPECT_FLOAT_EQ(m->yPosiyion, 2.5f);
    bool found = false;
    for (auto& l : Log::all()) found |= l.text == "width : 540.75 height :960";
    EXPECT_TRUE(found);
}
