// The shipped segment templates and ball skins: counts, tiers, layout, and on real physics that
// every hoop can be scored, and dunked cleanly, and every segment let through.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "common/ProcessFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/physics/World.h"
#include "engine/render/Shape.h"
#include "engine/ui/Widget.h"
#include "round/BallManager.h"
#include "round/Hoops.h"
#include "round/Motion.h"
#include "round/Segments.h"
#include "round/Skins.h"
#include "round/gameManager.h"
#include "round/obstacle.h"

using namespace qe;
using namespace quillo::round;

namespace {

const std::string kAssets = QUILLO_SOURCE_DIR "/assets";

class ContentTest : public quillo_test::ProcessFixture {
  protected:
    // The shipped segments, held here so they outlive the process resets of drop().
    std::vector<ObjRef> segments() {
        auto list = loadSegments(kAssets + "/segments");
        for (auto& r : list) held_.push_back(r.lock());
        return list;
    }
    static Vec2 inSegment(const Object& seg, const Object& o) {
        return seg.inverseTransformPoint(o.position().xy());
    }
    // Runs the segment alone with a ball dropped at `at` (segment coordinates) once `wait`
    // seconds of the segment's clock have gone (movers and spinners elsewhere on their way);
    // returns the ball's lowest y and the points scored. With `onlyHoop` set, the segment keeps
    // that hoop only (in walk order) and the points are that hoop's.
    struct Drop {
        float lowest;
        int score;
    };
    Drop drop(const ObjRef& seg, Vec2 at, double seconds, Vec2 velocity = {}, double wait = 0,
              int onlyHoop = -1, const Object* skin = nullptr) {
        quillo_test::resetProcess();  // fresh clock: movers start from their first end
        Engine engine;
        SceneManager::registerScene("lab", [&](Scene& s) {
            auto& gm = s.create("obstacleManager").addComponent<gameManager>();
            gm.scr = Ref<Label>(&s.create("score").addComponent<Label>());
            gm.cmb = Ref<Label>(&s.create("combo").addComponent<Label>());
            s.create("soundManager").addComponent<AudioSource>();
            auto copy = cloneTree(*seg, &s, nullptr);
            int k = 0;
            copy->walk([&](Object& o) {
                if (o.getComponent<ring>() && onlyHoop >= 0 && k++ != onlyHoop) o.setActive(false);
            });
            Object& b = s.create("ball");
            b.tag = "ball";
            b.setPosition({at.x, at.y, 0});
            auto& body = b.addComponent<RigidBody2D>();
            auto& col = b.addComponent<CircleCollider2D>();
            col.radius = 0.3f;
            if (skin) {  // the shipped ball's feel
                auto* sb = skin->getComponent<RigidBody2D>();
                auto* sc = skin->getComponent<CircleCollider2D>();
                body.mass = sb->mass;
                body.gravityScale = sb->gravityScale;
                body.drag = sb->drag;
                col.radius = sc->radius;
                col.bounciness = sc->bounciness;
                col.friction = sc->friction;
            }
            b.setActive(false);
        });
        SceneManager::load("lab");
        engine.frame(0);
        Object* ball = SceneManager::active().find("ball");
        if (!ball)
            for (auto& r : SceneManager::active().roots())
                if (r->name == "ball") ball = r.get();
        engine.advance(wait);
        ball->setActive(true);
        ball->getComponent<RigidBody2D>()->setVelocity(velocity);
        Drop d{at.y, 0};
        for (int f = 0; f < int(seconds * 60); ++f) {
            engine.frame();
            d.lowest = std::min(d.lowest, ball->position().y);
        }
        d.score = gameManager::score;
        return d;
    }
    std::vector<std::shared_ptr<Object>> held_;
};

}  // namespace

TEST_F(ContentTest, EnoughSegmentsInEveryTierAndTheOpeningIsEasy) {
    auto segs = loadSegments(kAssets + "/segments");
    for (auto& l : Log::all()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
    ASSERT_GE(segs.size(), 16u);
    std::map<int, int> tiers;
    for (auto& s : segs) {
        auto* o = s->getComponent<obstacle>();
        ASSERT_NE(o, nullptr) << s->name;
        EXPECT_EQ(o->appearance, 0);
        EXPECT_EQ(o->iteration, 0);
        tiers[o->difficulty]++;
    }
    EXPECT_GE(tiers[0], 5);
    EXPECT_GE(tiers[1], 3);
    EXPECT_GE(tiers[2], 3);
    EXPECT_GE(tiers[3], 3);
    EXPECT_EQ(tiers.size(), 4u);
    EXPECT_EQ(segs[0]->getComponent<obstacle>()->difficulty, 0);
}

TEST_F(ContentTest, SegmentsStayInsideTheirCellAndHoopsInsideTheColumn) {
    for (auto& seg : loadSegments(kAssets + "/segments")) {
        int hoops = 0;
        seg->walk([&](Object& o) {
            if (&o == seg.get()) return;
            Vec2 p = inSegment(*seg, o);
            float travel = 0;
            for (Object* a = &o; a; a = a->parent())
                if (auto* m = a->getComponent<movement>()) travel = float(m->distance);
            if (o.getComponent<Collider2D>()) {
                EXPECT_LE(std::fabs(p.x), 3.0f) << seg->name << " " << o.path();
                EXPECT_LE(std::fabs(p.x + travel), 3.0f) << seg->name << " " << o.path();
                EXPECT_LE(std::fabs(p.y), 5.0f) << seg->name << " " << o.path();
            }
            if (o.getComponent<ringManager>()) {
                ++hoops;
                EXPECT_LE(std::fabs(p.x), 1.8f) << seg->name;
                EXPECT_LE(std::fabs(p.x + travel), 1.8f) << seg->name;
                auto* rm = o.getComponent<ringManager>();
                EXPECT_TRUE(rm->bound && rm->dad && rm->explosion) << seg->name;
                EXPECT_FALSE(rm->explosion->activeSelf());
            }
        });
        EXPECT_GE(hoops, 1) << seg->name << " has no hoop";
    }
}

TEST_F(ContentTest, EveryHoopCanBeScoredByABallDriftingEitherWay) {
    // Between kicks the ball drifts sideways at 2 units/s; a hoop must take it from both sides.
    for (auto& seg : segments()) {
        std::vector<Vec2> hoops;
        seg->walk([&](Object& o) {
            if (o.getComponent<ring>()) hoops.push_back(inSegment(*seg, o));
        });
        for (Vec2 h : hoops)
            for (float vx : {-2.f, 2.f}) {
                bool scored = false;
                // Start up to 1.6 units to the side; a moving hoop travels while the ball falls.
                for (float dx = -1.6f; dx <= 1.61f && !scored; dx += 0.2f)
                    scored = drop(seg, {h.x + dx, h.y + 1.3f}, 1.2, {vx, 0}).score > 0;
                EXPECT_TRUE(scored)
                    << seg->name << " hoop at " << h.x << "," << h.y << " drifting " << vx;
            }
    }
}

TEST_F(ContentTest, EveryHoopCanBeDunkedCleanlyByABallDriftingEitherWay) {
    // A combo grows only on clean passes, so a strong player must be able to thread each hoop
    // without a rim touch: from some point above it (up to the top of the segment), drifting
    // either way, at some moment of the segment's movers, with the shipped ball.
    auto skins = loadSkins(kAssets + "/balls");
    ASSERT_FALSE(skins.empty());
    for (auto& r : skins) held_.push_back(r.lock());
    for (auto& seg : segments()) {
        std::vector<Vec2> hoops;
        bool moves = false;
        seg->walk([&](Object& o) {
            if (o.getComponent<ring>()) hoops.push_back(inSegment(*seg, o));
            if (o.getComponent<movement>() || o.getComponent<rotation>()) moves = true;
        });
        std::vector<double> moments{0};
        if (moves) moments = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5};  // the movers' four seconds
        for (int k = 0; k < int(hoops.size()); ++k)
            for (float vx : {-2.f, 2.f}) {
                Vec2 h = hoops[size_t(k)];
                bool clean = false;
                for (float above : {1.3f, 2.5f, 4.0f})
                    for (double wait : moments)
                        for (float x = -2.6f; x <= 2.61f && !clean; x += 0.1f)
                            if (h.y + above <= 4.7f)
                                // One clean pass from combo 1 scores 2; a touched one scores 1.
                                clean = drop(seg, {x, h.y + above}, 2.0, {vx, 0}, wait, k,
                                             skins[0].get())
                                            .score >= 2;
                EXPECT_TRUE(clean)
                    << seg->name << " hoop at " << h.x << "," << h.y << " drifting " << vx;
            }
    }
}

TEST_F(ContentTest, EverySegmentLetsAFallingBallThrough) {
    for (auto& seg : segments()) {
        int through = 0;
        for (float x : {-2.03f, -0.97f, 0.07f, 1.13f, 2.11f})  // off the peg grid
            through += drop(seg, {x, 4.6f}, 6).lowest < -5.5f;
        EXPECT_GE(through, 2) << seg->name;
    }
}

TEST_F(ContentTest, SkinsLoadInNumberOrderEachWithItsOwnLookAndShopValues) {
    auto skins = loadSkins(kAssets + "/balls");
    for (auto& l : Log::all()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
    ASSERT_GE(skins.size(), 6u);
    std::set<std::string> names;
    std::set<std::vector<float>> looks;
    for (size_t i = 0; i < skins.size(); ++i) {
        Object& s = *skins[i];
        names.insert(s.name);
        EXPECT_EQ(s.tag, "ball");
        auto* b = s.getComponent<quillo::round::ball>();
        ASSERT_NE(b, nullptr) << s.name;
        EXPECT_EQ(b->number, int(i)) << s.name;
        EXPECT_GE(b->price, 0);
        EXPECT_GE(b->numberAds, 1);
        EXPECT_TRUE(b->ads || i == 0 || b->price > 0) << s.name << " is free without videos";
        auto* rb = s.getComponent<RigidBody2D>();
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->bodyType, BodyType::Kinematic);
        // A kick must lift the ball at least 1.2 units and not fling it sideways too fast.
        float vy = 6 / rb->mass, vx = 2 / rb->mass;
        EXPECT_GE(vy * vy / (2 * 9.81f * rb->gravityScale), 1.2f) << s.name;
        EXPECT_LE(vx, 2.3f) << s.name;
        std::vector<float> look;
        s.walk([&](Object& o) {
            for (auto* sh : o.getComponents<ShapeRenderer>())
                look.insert(look.end(), {float(sh->kind), sh->color.r, sh->color.g, sh->color.b});
        });
        looks.insert(look);
    }
    EXPECT_EQ(names.size(), skins.size());
    EXPECT_EQ(looks.size(), skins.size());
    EXPECT_TRUE(skins[0]->getComponent<quillo::round::ball>()->price == 0);
}
