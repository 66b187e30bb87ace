// The round scene as shipped: its objects, the out-of-bounds trigger on real physics, and a
// bot round through the real stream.
#include "engine/core/Scene.h"

#include <gtest/gtest.h>

#include "bots/Bot.h"
#include "common/ProcessFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/Template.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/physics/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "kernel/PrefKeys.h"
#include "round/BallManager.h"
#include "round/Motion.h"
#include "round/cameraMove.h"
#include "round/destructor.h"
#include "round/gameManager.h"
#include "round/obstacle.h"
#include "scenes/Scenes.h"

using namespace qe;
using namespace quillo::round;
using quillo::bots::Bot;
using quillo::bots::RoundResult;

namespace {

class MainSceneTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        quillo::scenes::registerAll();
        Random::seed(42);
    }
    void loadMain() {
        SceneManager::load("main");
        engine.frame(0);
        engine.frame();
    }
    Object* find(const std::string& n) { return SceneManager::active().find(n); }
    gameManager& gm() { return *find("obstacleManager")->getComponent<gameManager>(); }
    Object& ball() { return *gm().ball; }
    int explosions() {
        int n = 0;
        SceneManager::active().walk([&](Object& o) { n += o.name == "explosionBall(Clone)"; });
        return n;
    }
    Engine engine;
};

}  // namespace

TEST_F(MainSceneTest, ScenesAreRegisteredInBuildOrder) {
    EXPECT_EQ(SceneManager::sceneIndex("startup"), 0);
    EXPECT_EQ(SceneManager::sceneIndex("home"), 1);
    EXPECT_EQ(SceneManager::sceneIndex("main"), 2);
    EXPECT_EQ(SceneManager::sceneIndex("shop"), 3);
}

TEST_F(MainSceneTest, TheRoundHasTheObjectsItsPartsFindByName) {
    loadMain();
    ASSERT_NE(find("obstacleManager"), nullptr);
    for (const char* n : {"soundManager", "soundManager2", "soundManager3"}) {
        ASSERT_NE(find(n), nullptr) << n;
        EXPECT_NE(find(n)->getComponent<AudioSource>(), nullptr) << n;
    }
    Object* b = find("ball");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->tag, "ball");
    EXPECT_EQ(gm().ball.get(), b);
    EXPECT_EQ(gm().light.get(), find("lightball"));
    EXPECT_NE(find("lightball")->getComponent<follow>(), nullptr);
    EXPECT_FALSE(gm().flame1->activeSelf());
    EXPECT_FALSE(gm().flame2->activeSelf());
    EXPECT_TRUE(gm().scr && gm().cmb && gm().sound && gm().explosionBall);
    EXPECT_EQ(gm().iteration, 4);
    EXPECT_EQ(SceneManager::active().findComponent<cameraMove>()->ball.get(), b);
    // The ball waits in view for the first tap.
    Camera* cam = SceneManager::active().findComponent<Camera>();
    Vec2 sp = cam->worldToScreenPoint(b->position());
    EXPECT_GT(sp.y, 0.5f * Screen::height());
    EXPECT_LT(sp.y, 0.88f * Screen::height());
}

TEST_F(MainSceneTest, ABallReachingTheOutZoneIsLostOnScreen) {
    loadMain();
    Input::queuePointerDown({360, 640});
    engine.frame();
    Input::queuePointerUp({360, 640});
    engine.advance(0.5);
    ASSERT_TRUE(ball().activeSelf());
    // Another body in the out zone ends nothing: only the ball reaches the trigger.
    Object& crate = SceneManager::active().create("crate");
    crate.setPosition({3.6f, ball().position().y, 0});
    crate.addComponent<RigidBody2D>();
    crate.addComponent<BoxCollider2D>().size = {0.5f, 0.5f};
    engine.advance(0.3);
    ASSERT_TRUE(ball().activeSelf());

    ball().setPosition({3.1f, ball().position().y, 0});  // just past the guard at the edge
    engine.frame();
    EXPECT_FALSE(ball().activeSelf());
    EXPECT_FALSE(gm().light->activeSelf());
    EXPECT_EQ(find("soundManager3")->getComponent<AudioSource>()->plays(), 1);
    ASSERT_EQ(explosions(), 1);
    Object* burst = nullptr;
    SceneManager::active().walk([&](Object& o) {
        if (o.name == "explosionBall(Clone)") burst = &o;
    });
    EXPECT_NEAR(burst->position().x, ball().position().x, 1e-4f);
    EXPECT_NEAR(burst->position().y, ball().position().y, 1e-4f);
    // Lost while still on screen, where the player sees it burst.
    Camera* cam = SceneManager::active().findComponent<Camera>();
    Vec2 sp = cam->worldToScreenPoint(ball().position());
    EXPECT_GT(sp.x, 0);
    EXPECT_LT(sp.x, float(Screen::width()));
    EXPECT_GT(sp.y, 0);
    EXPECT_LT(sp.y, float(Screen::height()));
    // The round stays over.
    int steps = gm().iteration;
    engine.advance(3.0);
    EXPECT_EQ(gm().iteration, steps);
    EXPECT_EQ(explosions(), 1);
}

TEST_F(MainSceneTest, EveryPhoneShowsTheWholePlayfieldWithItsEdges) {
    loadMain();
    Camera* cam = SceneManager::active().findComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    // From the reference screen to tall phones, and the widest game view (3:4).
    for (auto [w, h] : {std::pair{720, 1280}, std::pair{1080, 2340}, std::pair{1080, 2400},
                        std::pair{1440, 3200}, std::pair{960, 1280}}) {
        Screen::set(w, h);
        float y = cam->object().position().y;
        // The edges at |x| = 3 and a little of the out zone beyond them: a ball is always lost
        // where the player sees it.
        EXPECT_GE(cam->worldToScreenPoint({-3.3f, y, 0}).x, 0) << w << "x" << h;
        EXPECT_LE(cam->worldToScreenPoint({3.3f, y, 0}).x, float(w)) << w << "x" << h;
    }
    Screen::set(720, 1280);
}

TEST_F(MainSceneTest, ABotRoundRunsTheStreamToALoss) {
    Bot bot(5);
    RoundResult r = bot.playRound(engine, 300);
    EXPECT_FALSE(r.timedOut);
    EXPECT_GT(r.seconds, 1.0);
    EXPECT_GE(r.segments, 5);
    EXPECT_EQ(r.segments, gm().iteration);
    EXPECT_EQ(r.score, gameManager::score);
    EXPECT_FALSE(ball().activeSelf());
    int live = 0;
    SceneManager::active().walk([&](Object& o) { live += o.getComponent<obstacle>() ? 1 : 0; });
    EXPECT_EQ(live, 4);
    // The line sits ten units below each drawn segment's trigger.
    EXPECT_FLOAT_EQ(gm().currentPosition, -15.f - 10.f * float(r.segments - 4));
}
