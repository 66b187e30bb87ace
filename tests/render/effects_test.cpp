// Particles and the animator, driven by headless frames.
#include "engine/render/Effects.h"

#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace qe;

namespace {

// Gives each test an engine and a scene with one object at 2, 3, already one frame old. Time moves
// only when a test calls frame or advance.
class EffectsTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        SceneManager::registerScene("fx", [](Scene& s) {
            Object& o = s.create("fx");
            o.setPosition({2, 3, 0});
        });
        SceneManager::load("fx");
        engine.frame();
    }
    // Looks the object up by name on each call and dereferences the result unchecked, so the scene
    // must still hold it.
    Object& fx() { return *find("fx"); }
    Engine engine;
};

TEST_F(EffectsTest, BurstSpawnsItsCountWhereTheObjectIsAndDiesOut) {
    auto& p = fx().addComponent<ParticleSystem>();
    p.count = 30;
    p.lifetime = 0.5f;
    EXPECT_TRUE(p.isPlaying());
    engine.frame();
    ASSERT_EQ(p.particles().size(), 30u);
    for (auto& part : p.particles()) {
        EXPECT_NEAR(part.pos.x, 2, 0.2f);
        EXPECT_NEAR(part.pos.y, 3, 0.2f);
    }
    // 0.2 seconds is inside the 0.5 second lifetime, so the particles still exist and have had
    // time to move apart.
    engine.advance(0.2);
    float spread = 0;
    for (auto& part : p.particles()) spread = std::max(spread, (part.pos - Vec2{2, 3}).length());
    EXPECT_GT(spread, 0.3f);
    // This brings the total past 0.6 seconds, beyond the lifetime, so the burst ends without a
    // call to stop.
    engine.advance(0.4);
    EXPECT_TRUE(p.particles().empty());
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.plays(), 1);
}

TEST_F(EffectsTest, FlameEmitsAtItsRateUntilStopped) {
    auto& p = fx().addComponent<ParticleSystem>();
    p.kind = ParticleKind::Flame;
    p.count = 60;
    p.lifetime = 10;  // nothing dies during the count
    engine.advance(1.0);
    // For a flame, count is a rate per second: 60 over one second gives about 60. The margin of 3
    // allows for how the time is cut into frames.
    EXPECT_NEAR(double(p.particles().size()), 60, 3);
    p.stop();
    size_t before = p.particles().size();
    engine.advance(0.5);
    // With a lifetime of 10 seconds nothing has died after 1.5, so an equal count means that
    // nothing was emitted after the stop.
    EXPECT_EQ(p.particles().size(), before);
}

TEST_F(EffectsTest, PauseFreezesAndHidingClears) {
    auto& p = fx().addComponent<ParticleSystem>();
    p.kind = ParticleKind::Flame;
    p.count = 60;
    engine.advance(0.3);
    Time::setTimeScale(0);
    // auto makes a copy here, so the later comparison is with the old positions and not with the
    // live list.
    auto frozen = p.particles();
    engine.advance(0.5);
    ASSERT_EQ(p.particles().size(), frozen.size());
    for (size_t i = 0; i < frozen.size(); ++i) EXPECT_EQ(p.particles()[i].pos, frozen[i].pos);
    Time::setTimeScale(1);
    Object& o = fx();
    o.setActive(false);
    // No frame runs between hiding and this check, so the particles must go at once and not at the
    // next update.
    EXPECT_TRUE(p.particles().empty());
    o.setActive(true);  // shown again: plays afresh
    EXPECT_EQ(p.plays(), 2);
}

TEST_F(EffectsTest, EffectsDoNotDrawFromTheSharedRandomSource) {
    Random::seed(7);
    float expected = Random::value();
    // Seeding again restarts the same sequence. If the particles took even one number from it, the
    // next value would no longer be the first one recorded above.
    Random::seed(7);
    auto& p = fx().addComponent<ParticleSystem>();
    p.count = 50;
    engine.advance(0.2);
    EXPECT_EQ(Random::value(), expected);
}

TEST_F(EffectsTest, AnimatorTweensTowardsTheStateItsParameterPicks) {
    auto& anim = fx().addComponent<Animator>();
    // Only the scale is set to linear easing, so its midpoint can be worked out exactly; the fade
    // is held to a wide range instead.
    anim.addScale("open", {0.5f, 0.5f}, {1, 1}, 0.3f).easing = Ease::Linear;
    anim.addFade("open", 0, 1, 0.3f);
    anim.addMove("open", {0, -100, 0}, {0, 0, 0}, 0.3f);
    engine.frame();
    // Closed: the "from" state.
    EXPECT_FLOAT_EQ(fx().localScale().x, 0.5f);
    EXPECT_FLOAT_EQ(anim.alpha(), 0);
    EXPECT_FLOAT_EQ(fx().localPosition().y, -100);

    anim.setBool("open", true);
    engine.advance(0.15);
    // Halfway through 0.3 seconds the scale is 0.5 + 0.5 * 0.5 = 0.75. The margin of 0.03 equals
    // 0.018 seconds of this tween.
    EXPECT_NEAR(fx().localScale().x, 0.75f, 0.03f);
    EXPECT_GT(anim.alpha(), 0.3f);
    EXPECT_LT(anim.alpha(), 0.7f);
    EXPECT_TRUE(anim.animating());
    engine.advance(0.3);
    EXPECT_FLOAT_EQ(fx().localScale().x, 1);
    EXPECT_FLOAT_EQ(anim.alpha(), 1);
    EXPECT_FLOAT_EQ(fx().localPosition().y, 0);
    EXPECT_FALSE(anim.animating());

    // At rest it leaves the transform to others.
    fx().setLocalScale({2, 2});
    engine.frame();
    EXPECT_FLOAT_EQ(fx().localScale().x, 2);

    anim.setBool("open", false);
    // 0.5 seconds outlasts the 0.3 second tween, so the values are back at the "from" state, and
    // the scale of 2 set from outside is replaced.
    engine.advance(0.5);
    EXPECT_FLOAT_EQ(fx().localScale().x, 0.5f);
    EXPECT_FLOAT_EQ(anim.alpha(), 0);
}

// The parameter changes while time stands still, and the fade must wait. Switching to unscaled
// time then lets the same pending change run, without setting the parameter again.
TEST_F(EffectsTest, AnimatorHoldsWhilePausedUnlessUnscaled) {
    auto& anim = fx().addComponent<Animator>();
    anim.addFade("open", 0, 1, 0.2f);
    engine.frame();
    Time::setTimeScale(0);
    anim.setBool("open", true);
    engine.advance(0.5);
    EXPECT_FLOAT_EQ(anim.alpha(), 0);
    anim.unscaledTime = true;
    engine.advance(0.5);
    EXPECT_FLOAT_EQ(anim.alpha(), 1);
}

// Curves must meet 0 and 1 at their ends, or a tween would jump as it starts or stops. Values in
// between may leave that range.
TEST(Ease, StartsAndEndsInPlace) {
    for (Ease e : {Ease::Linear, Ease::OutCubic, Ease::OutBack, Ease::InOutSine}) {
        EXPECT_NEAR(ease(e, 0), 0, 1e-5f);
        EXPECT_NEAR(ease(e, 1), 1, 1e-5f);
    }
    EXPECT_GT(ease(Ease::OutBack, 0.7f), 1);  // the pop overshoots
}

}  // namespace
