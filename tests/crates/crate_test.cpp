// The crate model: how percentages are assigned, which roll draws which item, and the exact
// messages of every refusal, on a table of crates; then order after edits, the shared random
// source and the diagnostic dump.
#include "crates/Crate.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/ProcessFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

using namespace quillo::crates;
using qe::Log;
using qe::LogLevel;

namespace {

// Builds small crates and compares their stored percentages, the item each roll picks and the log
// text word for word. A table row goes through the whole path: items are added, layers get
// percentages, the remainder is shared out, then rolls from 1 to 100 walk the items in order until
// the running total reaches the roll. The later tests set percentages straight on the items to
// look at single operations. Crates draw from one shared random source and write to one shared
// log, so a test reseeds where it must know the rolls and empties the log between steps.
const std::string kInvalid = "Trying to set a invalid probability! Try it beetween 0 and 100! ";
const std::string kItemRefused = kInvalid + "Probability set to 0!";
const std::string kLayerRefused = kInvalid + "Crate: T";
// Written when the shares are worked out; a draw on the same crate repeats it with the hint added,
// so the two stages can be told apart in the log.
const std::string kSumLow = "Probabilities setted on crate T are too low!";
const std::string kHint = " Try to use calculateAutomaticRewardProbability() or set it manual!";
const std::string kDrawLow = kSumLow + kHint;
const std::string kDrawBig = "Probabilities setted on crate T are too big!" + kHint;

// The defaulted equality lets a whole log be compared as one vector, which checks level, text,
// order and count together.
struct Line {
    LogLevel level;
    std::string text;
    bool operator==(const Line&) const = default;
};
// GoogleTest finds this by argument lookup and prints readable lines when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Line& l) {
    return o << qe::logLevelName(l.level) << ": " << l.text;
}

// Taking empties the log, so each call returns only what was written since the last one. That is
// how set-up messages are kept apart from draw messages.
std::vector<Line> taken() {
    std::vector<Line> out;
    for (auto& l : Log::take()) out.push_back({l.level, l.text});
    return out;
}

struct ItemRow {
    std::string id;
    int level;
    bool added = true;  // what addReward answers
};
// Both ends are inclusive: {61, 90} stands for thirty rolls.
struct RollRange {
    int from, to;
    std::string id;  // empty: the walk finds nothing
};
struct EdgeCase {
    const char* name;
    std::vector<ItemRow> items;
    std::vector<std::pair<int, float>> layers;  // setProbabilityOfLayer calls, in order
    std::vector<float> probabilities;           // of the filed items, in map order
    std::vector<Line> buildLog;                 // written while the crate is set up
    std::vector<RollRange> rolls;               // must cover 1..100 when the draw works
    std::string drawError;                      // the draw's error; empty when it draws
};

const std::vector<EdgeCase> kCases = {
    {"LayersSixtyThirtyFiveFive",
     {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}},
     {{1, 60}, {2, 30}, {3, 5}, {4, 5}},
     {60, 30, 5, 5},
     {},
     {{1, 60, "a"}, {61, 90, "b"}, {91, 95, "c"}, {96, 100, "d"}}},
    {"FiftySharedByTheLayerAndTheAutomaticItems",
     {{"a", 1}, {"b", 1}, {"c", 2}, {"d", 3}},
     {{1, 50}},
     {25, 25, 25, 25},
     {},
     {{1, 25, "a"}, {26, 50, "b"}, {51, 75, "c"}, {76, 100, "d"}}},
    {"LayersOfHundredLeaveAutomaticItemsAtZero",
     {{"a", 1}, {"auto1", 5}, {"b", 2}, {"auto2", 6}},
     {{1, 70}, {2, 30}},
     {70, 0, 30, 0},
     {},
     {{1, 70, "a"}, {71, 100, "b"}}},
    {"TooLow",
     {{"a", 1}, {"b", 1}},
     {{1, 40}},
     {20, 20},
     {{LogLevel::Error, kSumLow}},
     {},
     kDrawLow},
    {"LayerWithoutItemsStillTakesItsShare",
     {{"a", 1}, {"b", 1}, {"c", 1}},
     {{1, 30}, {9, 70}},
     {10, 10, 10},
     {{LogLevel::Error, kSumLow}},
     {},
     kDrawLow},
    {"HundredTenWithOneAutomaticItem",
     {{"a", 1}, {"b", 2}, {"c", 3}},
     {{1, 60}, {2, 50}},
     {60, 50, 0},
     // The share of -10 is refused and stored as 0, yet the computed sum is 100: no sum message.
     {{LogLevel::Error, kItemRefused}},
     {},
     kDrawBig},
    {"EmptyCrate", {}, {}, {}, {{LogLevel::Error, kSumLow}}, {}, kDrawLow},
    {"HalvesAfterNinetyNine",
     {{"a", 1}, {"b", 2}, {"c", 3}},
     {{1, 99}, {2, 0.5f}, {3, 0.5f}},
     {99, 0.5f, 0.5f},
     {},
     {{1, 99, "a"}, {100, 100, "c"}}},
    {"DuplicateIdKeepsTheFirstItem",
     {{"a", 1}, {"a", 2, false}, {"b", 2}},
     {{1, 50}, {2, 50}},
     {50, 50},
     {},
     {{1, 50, "a"}, {51, 100, "b"}}},
    {"LayerPercentagesOutsideZeroToHundredRefused",
     {{"a", 1}, {"b", 2}},
     {{1, -1}, {2, 100.5f}, {1, 100}, {2, 0}},
     {100, 0},
     {{LogLevel::Error, kLayerRefused}, {LogLevel::Error, kLayerRefused}},
     {{1, 100, "a"}}},
};

// ProcessFixture already brings the GoogleTest base class, so only the parameter interface is
// added here.
class CrateEdge : public quillo_test::ProcessFixture,
                  public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(CrateEdge, AssignsDrawsAndReports) {
    const EdgeCase& c = GetParam();
    Crate crate("T");
    // Keeps a pointer to every item, refused ones included, so that they can still be inspected
    // after the crate has turned them down.
    std::vector<CrateItemPtr> handed;
    for (const ItemRow& s : c.items) {
        auto item = std::make_shared<CrateItem>(s.id, s.level);
        EXPECT_EQ(crate.addReward(item), s.added) << s.id;
        handed.push_back(item);
    }
    // Layers are applied before the calculation because it reads them to split the shares. A row
    // may set the same layer twice, and the later accepted value counts.
    for (auto [layer, p] : c.layers) crate.setProbabilityOfLayer(layer, p);
    crate.calculateAutomaticRewardProbability();
    EXPECT_EQ(taken(), c.buildLog);

    // Compared in the crate's own walking order, so this checks the order of the items as well as
    // their values.
    std::vector<float> got;
    for (const auto& [id, item] : crate.rewards) got.push_back(item->getProbability());
    EXPECT_EQ(got, c.probabilities);
    // The crate wrote into the very items it was handed; a refused duplicate is left alone.
    for (size_t i = 0; i < c.items.size(); ++i)
        if (!c.items[i].added) {
            EXPECT_EQ(handed[i]->getProbability(), 0.f);
        }

    // Counts the rolls checked. A row that can draw must add up to 100, as in 60 + 30 + 5 + 5, so
    // a gap left in its ranges fails the test instead of going unnoticed.
    int covered = 0;
    for (const RollRange& r : c.rolls)
        for (int roll = r.from; roll <= r.to; ++roll, ++covered) {
            CrateItemPtr item = crate.itemForRoll(float(roll));
            EXPECT_EQ(item ? item->getId() : "", r.id) << "roll " << roll;
        }

    if (c.drawError.empty()) {
        EXPECT_EQ(covered, 100);
        // A fixed seed makes the 200 draws the same on each run.
        qe::Random::seed(3);
        for (int i = 0; i < 200; ++i) EXPECT_NE(crate.getReward(), nullptr);
        EXPECT_TRUE(taken().empty());
    } else {
        // Every draw fails again with its message.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(crate.getReward(), nullptr);
        EXPECT_EQ(taken(), (std::vector<Line>{{LogLevel::Error, c.drawError},
                                              {LogLevel::Error, c.drawError}}));
    }
}

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Crate, CrateEdge, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class CrateTest : public quillo_test::ProcessFixture {
  protected:
    // Items with their percentages set directly, summing to 100.
    Crate direct(const std::vector<std::pair<std::string, float>>& items) {
        // Goes through the constructor, which stores the percentage as given, and skips the
        // automatic calculation. All items share level 1, as layers play no part here.
        Crate c("T");
        for (auto& [id, p] : items) c.addReward(std::make_shared<CrateItem>(id, 1, p));
        return c;
    }
    // Turns a roll that finds nothing into an empty string, so callers compare ids without a null
    // check.
    static std::string at(const Crate& c, int roll) {
        auto item = c.itemForRoll(float(roll));
        return item ? item->getId() : "";
    }
};

TEST_F(CrateTest, EditsKeepPlacesAndNewItemsFillFreedOnes) {
    Crate c = direct({{"a", 60}, {"b", 30}, {"c", 10}});
    // The two edits swap 60 and 10, giving a 1 to 10, b 11 to 40 and c 41 to 100. Had an edit
    // moved a to the end, roll 10 would find b. The total is only 50 between the edits, and
    // nothing is logged for it.
    c.setProbabiltyOfCrateItem("a", 10);
    c.setProbabiltyOfCrateItem("c", 60);
    // a is still walked first.
    EXPECT_EQ(at(c, 10), "a");
    EXPECT_EQ(at(c, 11), "b");
    EXPECT_EQ(at(c, 41), "c");

    EXPECT_TRUE(c.removeReward(std::string("a")));
    EXPECT_TRUE(c.addReward(std::make_shared<CrateItem>("d", 1, 10)));
    EXPECT_EQ(at(c, 1), "d");  // in a's place, not after c
    // The level differs from the stored item's 1, which shows that removal matches on the id
    // alone. The repeat returns false without a message, whereas removing an unknown id by string
    // logs a warning.
    EXPECT_TRUE(c.removeReward(CrateItem("b", 7)));
    EXPECT_FALSE(c.removeReward(CrateItem("b", 7)));
    EXPECT_FALSE(c.cointaisCrateItem("b"));
    EXPECT_TRUE(c.cointaisCrateItem("d"));
    EXPECT_TRUE(taken().empty());

    // Layers keep their place too: replacing layer 1 leaves it before layer 2.
    Crate l("T");
    l.setProbabilityOfLayer(1, 10);
    l.setProbabilityOfLayer(2, 20);
    l.setProbabilityOfLayer(1, 30);
    std::vector<std::pair<int, float>> layers(l.probabilities.begin(), l.probabilities.end());
    EXPECT_EQ(layers, (std::vector<std::pair<int, float>>{{1, 30.f}, {2, 20.f}}));
}

TEST_F(CrateTest, RefusalsWriteTheirMessagesAndChangeNothing) {
    Crate c = direct({{"a", 60}, {"b", 40}});
    EXPECT_FALSE(c.removeReward(std::string("zz")));
    c.setProbabiltyOfCrateItem("zz", 5);
    // Out of range through the crate, the item keeps its 60 and the message names the crate.
    // Setting a bad value on the item itself stores 0 instead.
    c.setProbabiltyOfCrateItem("a", -0.5f);
    c.setProbabiltyOfCrateItem("a", 100.5f);
    c.setProbabilityOfLayer(3, -1);
    EXPECT_EQ(
        taken(),
        (std::vector<Line>{
            {LogLevel::Warning, "Trying to remove a not existing item of rewards in crate: T"},
            {LogLevel::Error,
             "Trying to set a probability in a invalid crate item! Check the id or if this "
             "crate cointais it! Crate: T"},
            {LogLevel::Error, kLayerRefused},
            {LogLevel::Error, kLayerRefused},
            {LogLevel::Error, kLayerRefused}}));
    EXPECT_EQ(c.rewards.find("a")->get()->getProbability(), 60.f);
    EXPECT_TRUE(c.probabilities.empty());
}

TEST_F(CrateTest, ItemProbabilityAcceptsZeroToHundredAndZeroesTheRest) {
    struct Case {
        float value, stored;
        bool refused;
    };
    for (Case k : {Case{0, 0, false}, Case{100, 100, false}, Case{37.5f, 37.5f, false},
                   Case{-0.01f, 0, true}, Case{100.01f, 0, true}}) {
        // Starts at 50 so that a stored 0 can only come from the call under test.
        CrateItem item("x", 1, 50);
        item.setProbability(k.value);
        EXPECT_EQ(item.getProbability(), k.stored) << k.value;
        auto log = taken();
        EXPECT_EQ(log.size(), k.refused ? 1u : 0u) << k.value;
        if (k.refused) {
            EXPECT_EQ(log[0], (Line{LogLevel::Error, kItemRefused}));
        }
    }
    // The constructor stores anything.
    EXPECT_EQ(CrateItem("x", 1, 250).getProbability(), 250.f);
}

TEST_F(CrateTest, DrawsTheItemOfTheRollFromTheSharedRandomSource) {
    Crate c = direct({{"a", 16}, {"b", 15}, {"c", 69}});
    for (uint64_t seed : {1u, 2u, 99u, 12345u}) {
        qe::Random::seed(seed);
        std::vector<int> rolls;
        // The upper bound is exclusive, so this gives 1 to 100. After reseeding, the draws match
        // these rolls only if each one takes exactly one number from the same range; an extra call
        // to the source inside a draw would put the rest out of step. Here a owns 1 to 16, b 17 to
        // 31 and c 32 to 100, so a roll of 20 must give b.
        for (int i = 0; i < 50; ++i) rolls.push_back(qe::Random::range(1, 101));
        qe::Random::seed(seed);
        for (int roll : rolls) EXPECT_EQ(c.getReward()->getId(), at(c, roll)) << roll;
    }
    // A total short of 100 by a float's last bit is refused: no tolerance.
    Crate off = direct({{"a", 33.3f}, {"b", 33.3f}, {"c", 33.3f}, {"d", 0.1f}});
    EXPECT_EQ(off.getReward(), nullptr);
    EXPECT_EQ(taken().size(), 1u);
    // These add up to exactly 100 in 32-bit floats (not in doubles), so they draw.
    Crate exact = direct({{"a", 10.1f}, {"b", 20.2f}, {"c", 30.3f}, {"d", 39.4f}});
    EXPECT_NE(exact.getReward(), nullptr);
    EXPECT_TRUE(taken().empty());
}

TEST_F(CrateTest, DebugDumpListsTheItemsAndDraws) {
    Crate c("Crate One");
    c.addReward(std::make_shared<CrateItem>("crateOne", 1));
    c.addReward(std::make_shared<CrateItem>("crateEleven", 11));
    c.addReward(std::make_shared<CrateItem>("crateTwelve", 12));
    c.setProbabilityOfLayer(1, 99);
    c.setProbabilityOfLayer(11, 0.5f);
    c.setProbabilityOfLayer(12, 0.5f);
    c.calculateAutomaticRewardProbability();
    qe::Random::seed(5);
    // The dump makes a real draw, so its reward is predicted from the same seed, which is then set
    // again before the dump runs.
    const std::string expected = at(c, qe::Random::range(1, 101));
    qe::Random::seed(5);
    c.DebugCrate();
    auto log = taken();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, LogLevel::Info);
    EXPECT_EQ(log[0].text,
              "         -------- CRATE DEBUG --------\n"
              "Name: Crate One\n"
              "Item: crateOne, RewardLevel: 1, Probability: 99%\n"
              "Item: crateEleven, RewardLevel: 11, Probability: 0.5%\n"
              "Item: crateTwelve, RewardLevel: 12, Probability: 0.5%\n"
              "Reward: " +
                  expected +
                  "\n"
                  "         ----------------------------------\n");

    // A failed draw shows in the dump after the draw's own error.
    Crate empty("E");
    // With no items, the reward line follows the name directly.
    empty.DebugCrate();
    log = taken();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].level, LogLevel::Error);
    EXPECT_NE(log[1].text.find("Name: E\nReward: (none)\n"), std::string::npos);
}

// Needs no fixture, as formatting touches neither the log nor the random source. Seven digits hide
// float noise: 0.1f is really about 0.100000001 and still prints as 0.1, while a third of 100
// stops at 33.33333.
TEST(CrateFormat, AtMostSevenSignificantDigits) {
    EXPECT_EQ(formatProbability(16), "16");
    EXPECT_EQ(formatProbability(0.5f), "0.5");
    EXPECT_EQ(formatProbability(100), "100");
    EXPECT_EQ(formatProbability(0.1f), "0.1");
    EXPECT_EQ(formatProbability(100.f / 3.f), "33.33333");
    EXPECT_EQ(formatProbability(-10), "-10");
}

}  // namespace
