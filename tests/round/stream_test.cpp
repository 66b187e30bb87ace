// The director's opening, stream steps, tier gates and template cool-downs, on a small scene
// whose ball the test moves by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"
#include "kernel/PrefKeys.h"
#include "round/gameManager.h"
#include "round/obstacle.h"

using namespace qe;
using quillo::round::gameManager;
using quillo::round::obstacle;

namespace {

// Runs gameManager on real engine frames, with templates that outlive each scene. A test calls
// makeTemplates first, then startRound for the opening, then step for each further segment.
// Results are read from the placed objects, from the obstacle counters kept on the templates, and
// from the log. Seeding Random fixes the draws.
class StreamTest : public quillo_test::ProcessFixture {
  protected:
    // Templates named t<index>_d<difficulty>.
    void makeTemplates(const std::vector<int>& difficulties) {
        templates.clear();
        for (size_t i = 0; i < difficulties.size(); ++i) {
            // Named parts: GCC 12 at -O3 warns falsely on "text" + std::to_string(…).
            const std::string index = std::to_string(i),
                              difficulty = std::to_string(difficulties[i]);
            // The index keeps names unique among templates of equal difficulty, so a test can tell
            // which one was drawn: index 1 with difficulty 0 becomes t1_d0.
            Object& t = Templates::create("t" + index + "_d" + difficulty);
            t.addComponent<obstacle>().difficulty = difficulties[i];
            templates.push_back(ObjRef(t));
        }
    }
    // May be called again within a test: the scene is built anew, while the same templates, with
    // their cool-down counters, go into it. References taken from gm() or ball() before the call
    // belong to the old scene.
    void startRound() {
        SceneManager::registerScene("round", [this](Scene& s) {
            Object& ball = s.create("ball");
            // High above the first trigger line at -15, so the start frame lays the opening
            // without also drawing a fifth segment.
            ball.setPosition({-1, 3.5f, 0});
            auto& gm = s.create("obstacleManager").addComponent<gameManager>();
            gm.obstacles = templates;
            gm.flame1 = ObjRef(s.create("flame1"));
            gm.flame2 = ObjRef(s.create("flame2"));
        });
        SceneManager::load("round");
        engine.frame();  // switch
        engine.frame();  // start: the opening
    }
    gameManager& gm() {
        return *SceneManager::active().find("obstacleManager")->getComponent<gameManager>();
    }
    Object& ball() { return *SceneManager::active().find("ball"); }
    // Drops the ball just below the trigger line and runs the frame that draws.
    void step() {
        // The comparison is strict, hence the 0.01: at -15.01 the ball is under the line at -15,
        // and the draw then moves the line to -25, so one call gives one segment.
        ball().setPosition({0, gm().currentPosition - 0.01f, 0});
        engine.frame();
    }
    static int tierOf(const Object& placed) { return placed.getComponent<obstacle>()->difficulty; }
    // Placed copies carry the template's name plus "(Clone)". A name without that suffix comes
    // back whole, since find then returns npos.
    static std::string templateName(const Object& placed) {
        std::string n = placed.name;
        return n.substr(0, n.find("(Clone)"));
    }
    obstacle& counters(size_t i) { return *templates[i]->getComponent<obstacle>(); }
    // rfind starting at 0 can match only at the beginning of the text, so this is a prefix test.
    static int countLines(const std::vector<LogLine>& lines, const std::string& prefix) {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const LogLine& l) { return l.text.rfind(prefix, 0) == 0; }));
    }

    Engine engine;
    std::vector<ObjRef> templates;
};

}  // namespace

TEST_F(StreamTest, OpeningPlacesTheFirstTierZeroThenThreeDistinctOthers) {
    makeTemplates({1, 0, 2, 0, 0, 3, 0, 0, 4});
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        Random::seed(seed);
        // Placements made under the previous seed stay on the templates, so they are cleared
        // before the next opening.
        for (auto& t : templates) t->getComponent<obstacle>()->appearance = 0;
        startRound();
        auto& g = gm();
        std::vector<Object*> stack{g.first.get(), g.second.get(), g.third.get(), g.last.get()};
        EXPECT_EQ(templateName(*stack[0]), "t1_d0");
        std::set<std::string> names;
        for (size_t k = 0; k < 4; ++k) {
            ASSERT_NE(stack[k], nullptr);
            EXPECT_EQ(tierOf(*stack[k]), 0);
            EXPECT_FLOAT_EQ(stack[k]->position().y, -5.f - 10.f * float(k));
            names.insert(templateName(*stack[k]));
        }
        EXPECT_EQ(names.size(), 4u) << "seed " << seed;
        EXPECT_EQ(g.iteration, 4);
        // Five templates have difficulty 0, and difficulties 1, 2 and 3 have one each. The ninth,
        // of difficulty 4, is in none of these four lists.
        EXPECT_EQ(g.level1.size(), 5u);
        EXPECT_EQ(g.level2.size(), 1u);
        EXPECT_EQ(g.level3.size(), 1u);
        EXPECT_EQ(g.level4.size(), 1u);
    }
}

TEST_F(StreamTest, OpeningWithExactlyFourTierZeroUsesEachOnceAndSetsUpTheRound) {
    makeTemplates({0, 0, 1, 0, 0, 7});
    quillo::kernel::setPrefInt("ReviveButton", 1);
    quillo::kernel::setPrefInt("credit", 57);
    // Zeroed so that the 57 expected below has to come from the stored preference.
    gameManager::credit = 0;
    Random::seed(7);
    startRound();
    for (size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(counters(i).appearance, 1) << i;
    EXPECT_EQ(counters(2).appearance, 0);
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(quillo::kernel::prefInt("ReviveButton", -1), 0);
    EXPECT_EQ(gameManager::credit, 57);
    EXPECT_FALSE(gm().flame1->activeSelf());
    EXPECT_FALSE(gm().flame2->activeSelf());
    auto lines = Log::all();
    // The leading numbers are the tier sizes: four templates of difficulty 0, one of 1, none of 2
    // or 3. The one of difficulty 7 is not counted.
    EXPECT_EQ(countLines(lines, "4 | 1 | 0 | 0 tmp : 4"), 1);
    quillo::kernel::deletePref("credit");
    quillo::kernel::deletePref("ReviveButton");
}

TEST_F(StreamTest, StepPlacesBelowDestroysTheTopAndMovesTheLine) {
    makeTemplates({0, 0, 0, 0, 1, 1});
    Random::seed(3);
    startRound();
    ObjRef top = gm().first;
    // A raw pointer will do here because the second segment survives the step. The top one needs
    // an ObjRef, which turns false once its object is destroyed.
    Object* oldSecond = gm().second.get();
    Log::take();
    ball().setPosition({0, -15, 0});  // on the line: not below it
    engine.frame();
    EXPECT_EQ(gm().iteration, 4);
    step();
    auto& g = gm();
    EXPECT_EQ(g.iteration, 5);
    EXPECT_FLOAT_EQ(g.currentPosition, -25);
    EXPECT_EQ(g.first.get(), oldSecond);
    // Ten units below the fourth segment, which the opening put at -35.
    EXPECT_FLOAT_EQ(g.last->position().y, -45);
    EXPECT_FALSE(top);  // the top segment is gone at the end of the frame
    EXPECT_FALSE(g.tmp);
    int live = 0;
    SceneManager::active().walk([&](Object& o) { live += o.getComponent<obstacle>() ? 1 : 0; });
    EXPECT_EQ(live, 4);
    auto lines = Log::take();
    EXPECT_EQ(countLines(lines, "random : "), 1);
    EXPECT_EQ(countLines(lines, "this object appeared : "), 1);
    // All six templates are candidates, as tiers 0 and 1 are both open at segment 5. The iteration
    // is logged before it is raised, hence 4 and not 5.
    EXPECT_EQ(countLines(lines, "count : 6 iteration : 4"), 1);
}

TEST_F(StreamTest, AtMostOneStepPerFrame) {
    makeTemplates({0, 0, 0, 0, 0, 1});
    startRound();
    // Far below many future lines, so the ball still qualifies after the line moves to -25, and
    // the next frame draws again without moving it.
    ball().setPosition({0, -1000, 0});
    engine.frame();
    EXPECT_EQ(gm().iteration, 5);
    engine.frame();
    EXPECT_EQ(gm().iteration, 6);
}

TEST_F(StreamTest, TiersOpenBySegmentNumberAndOutOfRangeTiersNeverAppear) {
    // Few templates per tier keep cool-downs busy, so second choices happen often too.
    makeTemplates({0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, -1});
    std::map<int, int> firstSeen;  // tier → earliest segment number
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        Random::seed(seed);
        startRound();
        // The opening placed segments 1 to 4, so the first step places segment 5 and n is the
        // number of the segment just drawn.
        for (int n = 5; n <= 24; ++n) {
            step();
            int tier = tierOf(*gm().last);
            ASSERT_GE(tier, 0);
            ASSERT_LE(tier, 3);
            // The count test comes first because firstSeen[tier] on a missing key would insert 0,
            // and no n is lower than that.
            if (!firstSeen.count(tier) || n < firstSeen[tier]) firstSeen[tier] = n;
            ASSERT_TRUE(tier < 2 || n >= 10) << "tier " << tier << " at " << n << " seed " << seed;
            ASSERT_TRUE(tier < 3 || n >= 14) << "tier 3 at " << n << " seed " << seed;
        }
    }
    // The gates are where they are, not merely never reached.
    EXPECT_EQ(firstSeen[2], 10);
    EXPECT_EQ(firstSeen[3], 14);
    // Templates 14 and 15 have difficulties 4 and -1, so a zero count shows they were never placed
    // in any of the rounds.
    EXPECT_EQ(counters(14).appearance, 0);
    EXPECT_EQ(counters(15).appearance, 0);
}

TEST_F(StreamTest, CoolDownFreesATemplateOnItsTenthDraw) {
    obstacle o;
    o.appearance = 1;
    for (int draw = 1; draw <= 9; ++draw) {
        o.iterate();
        EXPECT_EQ(o.appearance, 1) << draw;
        EXPECT_EQ(o.iteration, draw);
    }
    o.iterate();
    EXPECT_EQ(o.appearance, 0);
    EXPECT_EQ(o.iteration, 0);
    o.iterate();  // free templates are left alone
    EXPECT_EQ(o.iteration, 0);
    // A second placement while cooling does not restart the count.
    o.appearance = 2;
    // Eight draws are already counted, so the ninth leaves it cooling and the tenth clears both
    // placements at once.
    o.iteration = 8;
    o.iterate();
    o.iterate();
    EXPECT_EQ(o.appearance, 0);
}

TEST_F(StreamTest, CoolingFirstChoiceIsRedrawnAndTheSecondChoiceIsTakenEvenIfCooling) {
    makeTemplates({0, 0, 0, 0, 1, 1});
    const uint64_t seed = 11;
    Random::seed(seed);
    startRound();
    // With every template cooling, the first choice is sure to be refused, so the redraw path runs
    // whatever the seed.
    for (size_t i = 0; i < templates.size(); ++i) counters(i).appearance = 1;  // all cooling
    Log::take();
    step();

    // Replay the shared generator: three opening draws, then the step's draws over the six
    // candidates (tier 0 then tier 1, in list order).
    Random::seed(seed);
    // The first tier 0 template is placed without a draw, leaving three, two and then one to pick
    // from; the upper bound is exclusive. These calls must match the director's in number, order
    // and range, or the replay drifts from the real draws.
    Random::range(0, 3);
    Random::range(0, 2);
    Random::range(0, 1);
    int first = Random::range(0, 6);
    // A refused first choice costs at least one redraw, and a redraw that repeats it is thrown
    // away. For example, a first choice of 2 followed by 2 and 5 means two redraws and template 5.
    int redraws = 1, chosen = Random::range(0, 6);
    while (chosen == first) {
        ++redraws;
        chosen = Random::range(0, 6);
    }
    auto lines = Log::take();
    EXPECT_EQ(countLines(lines, "how many times ?"), redraws);
    EXPECT_EQ(countLines(lines, "random : " + std::to_string(chosen) + " | 6"), 1);
    // The candidate index is also the template index, because the templates were made with tier 0
    // before tier 1.
    EXPECT_EQ(templateName(*gm().last), templates[size_t(chosen)]->name);
    EXPECT_EQ(counters(size_t(chosen)).appearance, 2);
    EXPECT_EQ(countLines(lines, "this object appeared : 2 time with index : "), 1);
}

TEST_F(StreamTest, AFreeFirstChoiceIsTakenWithoutRedraw) {
    makeTemplates({0, 0, 0, 0, 1, 1});
    Random::seed(5);
    startRound();
    // The opening has just marked four templates as cooling, so they must be freed after
    // startRound, not before.
    for (size_t i = 0; i < templates.size(); ++i) counters(i).appearance = 0;  // all free
    Log::take();
    step();
    EXPECT_EQ(countLines(Log::take(), "how many times ?"), 0);
}

TEST_F(StreamTest, CoolDownsCarryIntoTheNextRound) {
    makeTemplates({0, 0, 0, 0, 0, 0, 1});
    Random::seed(2);
    startRound();
    // Two draws advance the counters but stay short of the tenth, so the templates of the first
    // opening are still cooling when the next round starts.
    step();
    step();
    std::vector<std::pair<int, int>> before;
    for (size_t i = 0; i < templates.size(); ++i)
        before.push_back({counters(i).appearance, counters(i).iteration});
    startRound();  // a new round: a fresh scene, the same templates
    int placedAgain = 0;
    for (size_t i = 0; i < templates.size(); ++i) {
        int added = counters(i).appearance - before[i].first;
        EXPECT_GE(added, 0);
        EXPECT_LE(added, 1);
        placedAgain += added;
        EXPECT_EQ(counters(i).iteration, before[i].second) << "the opening must not restart it";
    }
    EXPECT_EQ(placedAgain, 4);
    // The opening's first template was cooling from the previous round and is placed anyway.
    EXPECT_GE(counters(0).appearance, 2);
}

TEST_F(StreamTest, WithOneCandidateACoolingTemplateIsUsedRatherThanLooping) {
    makeTemplates({0, 0, 0, 0});
    startRound();
    auto& g = gm();
    Log::take();
    // With a single candidate no redraw could differ from the first choice, so waiting for a
    // different one would never end.
    g.generate({templates[0]});  // cooling since the opening
    EXPECT_EQ(countLines(Log::take(), "how many times ?"), 0);
    EXPECT_EQ(counters(0).appearance, 2);
}
