// Hoop scoring, rim touches, combos and gates: the rules on their own, then a real hoop built
// from a segment file with a real ball falling through it.
#include "round/Hoops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/ProcessFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/physics/World.h"
#include "engine/ui/Widget.h"
#include "round/Segments.h"
#include "round/gameManager.h"

using namespace qe;
using quillo::round::gameManager;
using quillo::round::ring2;
using quillo::round::ring3;
using quillo::round::ringManager;
using quillo::round::touchCounter;

namespace {

class HoopTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {}
    void TearDown() override {}

    // The director with its texts, flames and sounds; `extra` adds the objects under test.
    void load(std::function<void(Scene&)> extra) {
        // The builder is captured by value because the scene registration keeps it after load()
        // returns.
        SceneManager::registerScene("hoops", [extra](Scene& s) {
            Object& dir = s.create("obstacleManager");
            auto& gm = dir.addComponent<gameManager>();
            gm.scr = Ref<Label>(&s.create("score").addComponent<Label>());
            gm.cmb = Ref<Label>(&s.create("combo").addComponent<Label>());
            gm.flame1 = ObjRef(s.create("flame1"));
            gm.flame2 = ObjRef(s.create("flame2"));
            // Combo and hoop sounds have separate sources, so comboPlays() and hoopPlays() can be
            // checked independently.
            gm.sound = Ref<AudioSource>(&s.create("comboSound").addComponent<AudioSource>());
            s.create("soundManager").addComponent<AudioSource>().clip = "hoop";
            extra(s);
        });
        SceneManager::load("hoops");
        engine.frame(0);
        engine.frame(0);  // starts
    }
    // Dereferences the result, so the object must be found. Tests reach a hoop that has been
    // switched off through findByPath() instead.
    Object& obj(const std::string& name) { return *SceneManager::active().find(name); }
    gameManager& gm() { return *obj("obstacleManager").getComponent<gameManager>(); }
    std::string comboText() { return gm().cmb->text; }
    int comboPlays() { return gm().sound->plays(); }
    int hoopPlays() { return obj("soundManager").getComponent<AudioSource>()->plays(); }
    // Goes through the director's own references, which still reach a flame while it is off. Any n
    // other than 1 means flame2.
    bool flame(int n) {
        auto& g = gm();
        return (n == 1 ? g.flame1 : g.flame2)->activeSelf();
    }

    Engine engine;
};

// A hoop wired by hand: the scoring trigger, a rim and two gates around a collider.
void handHoop(Scene& s) {
    Object& ball = s.create("ball");
    ball.tag = "ball";
    // Has no "ball" tag, so the triggers must ignore it.
    s.create("stranger");
    Object& dad = s.create("hoop");
    Object& bound = s.create("bound", &dad);
    // Created outside the hoop, so that it can still show once the hoop itself is switched off.
    Object& explosion = s.create("explosion");
    explosion.setActive(false);
    auto& rm = s.create("scoring", &dad).addComponent<ringManager>();
    rm.bound = ObjRef(bound);
    rm.dad = ObjRef(dad);
    rm.explosion = ObjRef(explosion);
    s.create("rim", &dad).addComponent<touchCounter>();
    s.create("rim2", &dad).addComponent<touchCounter>();
    // Both gates share this collider: the top one disables it to let the ball out, the bottom one
    // enables it again.
    Object& lid = s.create("lid", &dad);
    auto& col = lid.addComponent<BoxCollider2D>();
    s.create("gateTop", &dad).addComponent<ring2>().col = Ref<Collider2D>(&col);
    s.create("gateBottom", &dad).addComponent<ring3>().col = Ref<Collider2D>(&col);
}

class HandHoopTest : public HoopTest {
  protected:
    void SetUp() override {
        HoopTest::SetUp();
        load(handHoop);
    }
    // Calls the trigger handler directly, so no physics is involved and a test decides exactly
    // when an entry happens. touch() does the same for a rim.
    void pass(const char* who = "ball") {
        obj("scoring").getComponent<ringManager>()->onTriggerEnter(obj(who));
    }
    void touch(const char* rim = "rim", const char* who = "ball") {
        obj(rim).getComponent<touchCounter>()->onTriggerEnter(obj(who));
    }
};

}  // namespace

// A clean pass raises the combo by one and scores the new value; a touched pass scores 1 with the
// combo back at 1. From combo 1 that gives 2, 3, 1 and 2 points, 8 in total.
TEST_F(HandHoopTest, ExampleSequenceScoresTwoThreeOneTwo) {
    struct Step {
        bool touchFirst;
        // Points are for this pass alone, while combo is the value left after it.
        int points, combo;
        std::string text;
        bool flame1, flame2;
        // Running total since the scene was loaded. The touched pass adds none, so it stays at 2
        // there.
        int comboSounds;
    } steps[] = {
        {false, 2, 2, "+ 2", true, false, 1},
        {false, 3, 3, "+ 3", false, true, 2},
        {true, 1, 1, "", false, false, 2},
        {false, 2, 2, "+ 2", true, false, 3},
    };
    int before = 0;
    for (const auto& st : steps) {
        if (st.touchFirst) {
            touch();
            // Still inside the one-second touch window, so the pass counts as touched.
            engine.advance(0.5);
        }
        pass();
        EXPECT_EQ(gameManager::score - before, st.points);
        EXPECT_EQ(gameManager::combo, st.combo);
        EXPECT_EQ(gm().scr->text, std::to_string(gameManager::score));
        EXPECT_EQ(comboText(), st.text);
        EXPECT_EQ(flame(1), st.flame1);
        EXPECT_EQ(flame(2), st.flame2);
        EXPECT_EQ(comboPlays(), st.comboSounds);
        // The pass itself clears the touch: in the third step half a second of the window is still
        // left.
        EXPECT_EQ(ringManager::tch, 0);
        before = gameManager::score;
        // Also long enough for the pass to finish taking the hoop away, about 0.2 s later;
        // otherwise it would switch off the hoop that the next line brings back.
        engine.advance(1.2);                                         // past any touch window
        SceneManager::active().findByPath("hoop")->setActive(true);  // the same hoop again
    }
    EXPECT_EQ(gameManager::score, 8);
}

// Below 2 nothing is shown or played. At 2 the first flame lights, and from 3 on the second one
// replaces it. The sound counts add up over the rows.
TEST_F(HandHoopTest, ComboTextTable) {
    struct Case {
        int s;
        std::string text;
        bool f1, f2;
        int sounds;
    } cases[] = {{-3, "", false, false, 0},
                 {1, "", false, false, 0},
                 {2, "+ 2", true, false, 1},
                 {3, "+ 3", false, true, 2},
                 {17, "+ 17", false, true, 3}};
    for (const auto& c : cases) {
        gm().showCombo(c.s);
        EXPECT_EQ(comboText(), c.text) << c.s;
        EXPECT_EQ(flame(1), c.f1) << c.s;
        EXPECT_EQ(flame(2), c.f2) << c.s;
        EXPECT_EQ(comboPlays(), c.sounds) << c.s;
    }
}

TEST_F(HandHoopTest, TheTouchWindowLastsOneSecond) {
    // The combo is set directly and then drawn, so that the touch has a visible text and flame to
    // leave alone.
    gameManager::combo = 4;
    gm().showCombo(4);
    touch();
    EXPECT_EQ(ringManager::tch, 1);
    // The combo falls at the moment of the touch, not at the next pass.
    EXPECT_EQ(gameManager::combo, 1);
    EXPECT_EQ(comboText(), "+ 4");  // not redrawn until the next pass
    EXPECT_TRUE(flame(2));
    engine.advance(0.9);
    touch("rim2");  // a second touch does not extend the first window
    engine.advance(0.05);
    // The value is still 1 after two touches, so it works as a flag and not as a count. Had the
    // second touch restarted the window, it would last until 1.9 s and the check at 1.05 s would
    // fail.
    EXPECT_EQ(ringManager::tch, 1);
    engine.advance(0.1);  // 1.05 s after the first touch
    EXPECT_EQ(ringManager::tch, 0);
    pass();  // clean again, from combo 1
    EXPECT_EQ(gameManager::score, 2);
}

TEST_F(HandHoopTest, ATouchedPassScoresOneAndTheHoopStillGoes) {
    touch();
    engine.advance(0.5);
    pass();
    EXPECT_EQ(gameManager::score, 1);
    EXPECT_EQ(comboText(), "");
    EXPECT_EQ(comboPlays(), 0);
    // The bound goes at once, while the hoop itself stays for a moment longer.
    EXPECT_FALSE(obj("hoop").child("bound")->activeSelf());
    // Together with the 0.1 s below this brackets the delay: nothing has happened at 0.15 s, and
    // by 0.25 s the sound has played, the hoop is off and the explosion is on.
    engine.advance(0.15);
    EXPECT_EQ(hoopPlays(), 0);
    EXPECT_TRUE(obj("hoop").activeSelf());
    engine.advance(0.1);
    EXPECT_EQ(hoopPlays(), 1);
    EXPECT_FALSE(SceneManager::active().findByPath("hoop")->activeSelf());
    EXPECT_TRUE(obj("explosion").activeSelf());
}

TEST_F(HandHoopTest, TwoEntriesWithinAFifthOfASecondScoreTwice) {
    pass();
    engine.advance(0.1);
    pass();
    // The second entry comes before the hoop is gone and counts as another clean pass: 2 + 3 = 5.
    EXPECT_EQ(gameManager::score, 5);
    // Now 0.3 s after the second entry, late enough for a second removal to have shown up as
    // another hoop sound.
    engine.advance(0.3);
    // The first entry's routine takes the hoop (and the trigger with it) away once.
    EXPECT_EQ(hoopPlays(), 1);
    EXPECT_FALSE(SceneManager::active().findByPath("hoop")->activeSelf());
}

TEST_F(HandHoopTest, OnlyTheBallCounts) {
    pass("stranger");
    touch("rim", "stranger");
    // Kept as a pointer so the same collider can be checked after each gate call.
    auto* lid = SceneManager::active().findByPath("hoop/lid")->getComponent<Collider2D>();
    obj("gateTop").getComponent<ring2>()->onTriggerEnter(obj("stranger"));
    EXPECT_TRUE(lid->enabled());
    EXPECT_EQ(gameManager::score, 0);
    EXPECT_EQ(gameManager::combo, 1);
    EXPECT_EQ(ringManager::tch, 0);
    EXPECT_TRUE(obj("hoop").child("bound")->activeSelf());

    obj("gateTop").getComponent<ring2>()->onTriggerEnter(obj("ball"));
    EXPECT_FALSE(lid->enabled());
    // The lid is open here, so this shows that the bottom gate ignores strangers as well.
    obj("gateBottom").getComponent<ring3>()->onTriggerEnter(obj("stranger"));
    EXPECT_FALSE(lid->enabled());
    obj("gateBottom").getComponent<ring3>()->onTriggerEnter(obj("ball"));
    EXPECT_TRUE(lid->enabled());
}

namespace {

// One real hoop at (0, 0) from a segment file, and a ball body.
class RealHoopTest : public HoopTest {
  protected:
    void SetUp() override {
        HoopTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir =
            std::filesystem::temp_directory_path() / ("quillo_hoop_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before loadSegments() reads it. The file name also gives the segment its
        // name, the "a" in the paths below.
        std::ofstream(dir / "a.json")
            << R"({"difficulty": 0, "items": [{"kind": "hoop", "at": [0, 0]}]})";
        auto segs = quillo::round::loadSegments(dir.string());
        ASSERT_EQ(segs.size(), 1u);
        segment = segs[0];
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        HoopTest::TearDown();
    }
    void drop(Vec2 at, Vec2 velocity = {}, const char* tag = "ball") {
        // Capturing by reference works because load() builds the scene before it returns, while
        // the arguments are still alive.
        load([&](Scene& s) {
            cloneTree(*segment, &s, nullptr);  // the scene being built is not active yet
            Object& b = s.create("ball");
            b.tag = tag;
            b.setPosition({at.x, at.y, 0});
            b.addComponent<RigidBody2D>().setVelocity(velocity);
            b.addComponent<CircleCollider2D>().radius = 0.3f;
        });
    }
    Object* hoop() { return SceneManager::active().findByPath("a/hoopRig1/hoop"); }
    Object* explosion() { return SceneManager::active().findByPath("a/hoopRig1/explosion"); }

    std::filesystem::path dir;
    ObjRef segment;
};

}  // namespace

TEST_F(RealHoopTest, ADropThroughTheMiddleIsADunk) {
    drop({0.05f, 1.5f});
    // Falling 1.85 units takes about 0.61 s, so the score is checked some 0.04 s after the pass,
    // before the 0.2 s delay has taken the hoop away.
    engine.advance(0.65);  // about 1.85 units of fall to the scoring trigger
    EXPECT_EQ(gameManager::score, 2);
    EXPECT_EQ(ringManager::tch, 0);
    EXPECT_TRUE(hoop()->activeSelf());
    engine.advance(0.3);
    EXPECT_FALSE(hoop()->activeSelf());
    EXPECT_TRUE(explosion()->activeSelf());
    EXPECT_EQ(hoopPlays(), 1);
    engine.advance(1.0);
    EXPECT_LT(obj("ball").position().y, -2.0f);  // fell out through the net's bottom
    EXPECT_EQ(gameManager::score, 2);
}

TEST_F(RealHoopTest, ADropOntoTheRimIsATouch) {
    gameManager::combo = 3;
    // A tenth of a unit past the rim is well within the ball's radius of 0.3, so it comes down on
    // the rim.
    drop({quillo::round::HoopShape::kRimX + 0.1f, 1.5f});
    // Whenever the touch came, it is at most half a second old here, so its window is still open.
    engine.advance(0.5);
    EXPECT_EQ(ringManager::tch, 1);
    EXPECT_EQ(gameManager::combo, 1);
}

TEST_F(RealHoopTest, FromBelowTheNetStopsTheBall) {
    // At 8 units/s the ball could rise about 3.3 units, to y 0.66 and past the hoop, so it is the
    // net that holds it back and not a lack of speed.
    drop({0, -2.6f}, {0, 8});
    engine.advance(1.5);
    EXPECT_EQ(gameManager::score, 0);
    EXPECT_TRUE(hoop()->activeSelf());
}

TEST_F(RealHoopTest, AnotherBodyFallsIntoTheNetWithoutScoring) {
    // Without the tag the top gate does not open the lid, so the body stays in the net.
    drop({0, 2.0f}, {}, "Untagged");
    engine.advance(2.0);
    EXPECT_EQ(gameManager::score, 0);
    float y = obj("ball").position().y;
    EXPECT_GT(y, quillo::round::HoopShape::kLidY);  // resting on the closed net bottom
    EXPECT_LT(y, 0.f);
}

TEST_F(RealHoopTest, ReenteringTheScoringTriggerScoresAgain) {
    drop({0, 3.0f});
    Object& b = obj("ball");
    auto* rb = b.getComponent<RigidBody2D>();
    // With gravity off and no time passed since the drop, the ball is at rest and stays where the
    // test puts it.
    rb->setGravityScale(0);
    float scoreY = quillo::round::HoopShape::kScoreY;
    b.setPosition({0, scoreY, 0});
    engine.frame(0.02);
    EXPECT_EQ(gameManager::score, 2);
    b.setPosition({0, scoreY + 0.7f, 0});  // clear of the trigger, still inside the rims' gap
    // This step lets the physics see the ball outside the trigger; without it the return would not
    // be a new entry. The three steps take 0.06 s, so the hoop is still there for the second
    // score, 2 + 3 = 5.
    engine.frame(0.02);
    b.setPosition({0, scoreY, 0});
    engine.frame(0.02);
    EXPECT_EQ(gameManager::score, 5);
}
