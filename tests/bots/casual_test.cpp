// The casual bot policy: a person's reaction time to what it could not foresee, a person's tap
// rate, and the same taps for the same seed.
#include <gtest/gtest.h>

#include <algorithm>

#include "bots/Bot.h"
#include "bots/CasualPolicy.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "round/BallManager.h"
#include "scenes/Scenes.h"

using namespace qe;
using namespace quillo::bots;
using quillo::round::BallManager;

namespace {

class CasualPolicyTest : public quillo_test::ProcessFixture {};

// Passes the taps through and writes down when they came.
class Recording : public BotPolicy {
  public:
    Recording(std::unique_ptr<BotPolicy> inner, std::vector<double>& taps)
        : inner_(std::move(inner)), taps_(taps) {}
    void beginRound(Scene& scene) override { inner_->beginRound(scene); }
    bool wantsTap(double now) override {
        bool tap = inner_->wantsTap(now);
        if (tap) taps_.push_back(now);
        return tap;
    }

  private:
    std::unique_ptr<BotPolicy> inner_;
    std::vector<double>& taps_;
};

// A ball sinking slowly down the middle, where no tap helps, until at `jumpAt` it is thrown
// toward the right edge, which it would pass within a third of a second unless the next kick (to
// the left) turns it back. Returns how long after the throw the first tap came (-1: none).
double reactionToAThrow(uint64_t seed, double jumpAt = 2.5) {
    quillo_test::resetProcess();
    Engine engine;
    SceneManager::registerScene("lab", [](Scene& s) {
        s.create("BallManager").addComponent<BallManager>().vpower = {-2, 6};
        Object& b = s.create("ball");
        b.tag = "ball";
        auto& body = b.addComponent<RigidBody2D>();
        body.gravityScale = 0;
        body.drag = 0;
        b.addComponent<CircleCollider2D>().radius = 0.3f;
    });
    SceneManager::load("lab");
    engine.frame(0);
    Scene& scene = SceneManager::active();
    Object* ball = scene.find("ball");
    auto* body = ball->getComponent<RigidBody2D>();
    body->setVelocity({0, -1});
    CasualPolicy policy(seed);
    policy.beginRound(scene);
    double start = Time::timeExact();
    bool thrown = false;
    for (int f = 0; f < 6 * 60; ++f) {
        double now = Time::timeExact() - start;
        if (!thrown && now >= jumpAt) {
            thrown = true;
            ball->setPosition({1.5f, ball->position().y, 0});
            body->setVelocity({4, -1});
        }
        // The taps kick nothing here: only their moments count.
        if (policy.wantsTap(now) && thrown) return now - jumpAt;
        engine.frame();
    }
    return -1;
}

}  // namespace

TEST_F(CasualPolicyTest, ReactsToWhatItCouldNotForeseeAboutAQuarterSecondLate) {
    std::vector<double> delays;
    for (uint64_t seed = 1; seed <= 25; ++seed) {
        double d = reactionToAThrow(seed);
        ASSERT_GE(d, 0) << "seed " << seed << ": no tap for a ball about to be lost";
        // Nobody taps at something before having seen it; nobody waits half a second to save
        // the ball.
        EXPECT_GE(d, 0.1) << "seed " << seed;
        EXPECT_LE(d, 0.5) << "seed " << seed;
        delays.push_back(d);
    }
    std::sort(delays.begin(), delays.end());
    double median = delays[delays.size() / 2];
    EXPECT_GE(median, 0.2);
    EXPECT_LE(median, 0.32);
    // The hand is not a clock: the delays spread.
    EXPECT_GE(delays.back() - delays.front(), 0.08);
}

TEST_F(CasualPolicyTest, TheSameSeedPlaysTheSameRoundsWithAFewTapsASecondAtMost) {
    struct Run {
        std::vector<double> taps;
        std::vector<int> scores;
    };
    auto play = [](uint64_t seed) {
        quillo_test::resetProcess();
        quillo::scenes::registerAll();
        Random::seed(seed);
        Engine engine;
        Run run;
        Bot bot(std::make_unique<Recording>(std::make_unique<CasualPolicy>(policySeed(seed)),
                                            run.taps));
        for (int i = 0; i < 3; ++i) {
            size_t first = run.taps.size();
            RoundResult r = bot.playRound(engine, 300);
            run.scores.push_back(r.score);
            // Nobody keeps the ball up for minutes over a hoop they cannot get it into.
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.taps, int(run.taps.size() - first));
            // The round starts with a look at the field; taps are a third of a second apart
            // at least, as each follows a look at where the last one sent the ball.
            if (r.taps > 0) {
                EXPECT_GE(run.taps[first], 0.5);
            }
            for (size_t k = first + 1; k < run.taps.size(); ++k)
                EXPECT_GE(run.taps[k] - run.taps[k - 1], 0.3 - 1e-9) << "tap " << k;
            EXPECT_LE(r.taps, int(r.seconds * 3.4) + 1);
        }
        return run;
    };
    Run a = play(7), b = play(7), c = play(8);
    ASSERT_FALSE(a.taps.empty());
    EXPECT_EQ(a.taps, b.taps);
    EXPECT_EQ(a.scores, b.scores);
    EXPECT_NE(a.taps, c.taps);
}
