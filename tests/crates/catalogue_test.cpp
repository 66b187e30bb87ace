// The crate catalogue: the three crates' contents, order and odds, built before the first frame
// of the scene that holds the catalogue, and many seeded draws against the real chances.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/ProcessFixture.h"
#include "crates/CrateManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"

using namespace quillo::crates;

namespace {

struct Row {
    std::string id;
    int level;
    float percentage;
    int firstRoll, lastRoll;  // 0, 0: no roll draws it
};

const std::vector<Row> kCrateOne = {
    {"crateOne", 1, 16, 1, 16},      {"crateTwo", 2, 15, 17, 31},
    {"crateThree", 3, 13, 32, 44},   {"crateFour", 4, 13, 45, 57},
    {"crateFive", 5, 12, 58, 69},    {"crateSix", 6, 11, 70, 80},
    {"crateSeven", 7, 8, 81, 88},    {"crateEight", 8, 6, 89, 94},
    {"crateNine", 9, 4, 95, 98},     {"crateTen", 10, 1, 99, 99},
    {"crateEleven", 11, 0.5f, 0, 0}, {"crateTwelve", 12, 0.5f, 100, 100},
};
const std::vector<Row> kFourCards = {
    {"crateOne", 1, 60, 1, 60},
    {"crateTwo", 2, 30, 61, 90},
    {"crateThree", 3, 5, 91, 95},
    {"crateFour", 4, 5, 96, 100},
};

class Catalogue : public quillo_test::ProcessFixture {
  protected:
    static void expectTable(const Crate& c, const std::string& name, const std::vector<Row>& rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(c.getCrateName(), name);
        std::vector<std::string> order;
        float sum = 0;
        for (const auto& [id, item] : c.rewards) {
            order.push_back(id);
            sum += item->getProbability();
        }
        std::vector<std::string> want;
        for (const Row& r : rows) want.push_back(r.id);
        EXPECT_EQ(order, want);
        EXPECT_EQ(sum, 100.f);
        for (const Row& r : rows) {
            const auto* item = c.rewards.find(r.id);
            ASSERT_NE(item, nullptr) << r.id;
            EXPECT_EQ((*item)->getRewardLevel(), r.level) << r.id;
            EXPECT_EQ((*item)->getProbability(), r.percentage) << r.id;
        }
        // Every roll names exactly the card of its row.
        for (int roll = 1; roll <= 100; ++roll) {
            std::string want;
            for (const Row& r : rows)
                if (roll >= r.firstRoll && roll <= r.lastRoll) want = r.id;
            CrateItemPtr got = c.itemForRoll(float(roll));
            ASSERT_NE(got, nullptr) << roll;
            EXPECT_EQ(got->getId(), want) << "roll " << roll;
        }
    }

    // Draws n cards and checks each card's count against its real chance (within 5 standard
    // deviations, so a seeded run is far from the edge while a wrong odds table is not).
    static void expectFrequencies(const Crate& c, const std::vector<Row>& rows, int n) {
        SCOPED_TRACE(c.getCrateName());
        std::map<std::string, int> counts;
        for (int i = 0; i < n; ++i) {
            CrateItemPtr item = c.getReward();
            ASSERT_NE(item, nullptr);
            ++counts[item->getId()];
        }
        int known = 0;
        for (const Row& r : rows) {
            double p = r.firstRoll ? (r.lastRoll - r.firstRoll + 1) / 100.0 : 0.0;
            double sd = std::sqrt(n * p * (1 - p));
            int got = counts.count(r.id) ? counts[r.id] : 0;
            known += got;
            if (p == 0) {
                EXPECT_EQ(got, 0) << r.id;
            } else {
                EXPECT_NEAR(got, n * p, 5 * sd) << r.id;
            }
        }
        EXPECT_EQ(known, n) << "a card outside the table was drawn";
    }
};

TEST_F(Catalogue, BuildsTheThreeCratesWithTheirTablesSilently) {
    CrateManager::build();
    ASSERT_TRUE(CrateManager::crateOne && CrateManager::crateTwo && CrateManager::crateThree);
    expectTable(*CrateManager::crateOne, "Crate One", kCrateOne);
    expectTable(*CrateManager::crateTwo, "Crate Two", kFourCards);
    expectTable(*CrateManager::crateThree, "Crate Three", kFourCards);
    EXPECT_NE(CrateManager::crateTwo, CrateManager::crateThree);
    EXPECT_TRUE(qe::Log::take().empty());
}

TEST_F(Catalogue, SeededDrawsFollowTheRealChances) {
    CrateManager::build();
    qe::Random::seed(20240613);
    expectFrequencies(*CrateManager::crateOne, kCrateOne, 200000);
    expectFrequencies(*CrateManager::crateTwo, kFourCards, 50000);
    expectFrequencies(*CrateManager::crateThree, kFourCards, 50000);
    EXPECT_TRUE(qe::Log::take().empty());
}

// Reads the slots in its first frame, the earliest a crate screen could use them.
class SlotReader : public qe::ComponentT<SlotReader> {
  public:
    static constexpr const char* kTypeName = "SlotReader";
    static inline std::vector<std::shared_ptr<Crate>> seen;
    void start() override {
        seen = {CrateManager::crateOne, CrateManager::crateTwo, CrateManager::crateThree};
    }
};

TEST_F(Catalogue, SceneBuildsTheCratesBeforeItsFirstFrameAndEachLoadReplacesThem) {
    qe::Engine engine;
    qe::SceneManager::registerScene("home", [](qe::Scene& s) {
        // The reader comes first in the scene: the catalogue still builds before any frame.
        s.create("reader").addComponent<SlotReader>();
        s.create("CrateManager").addComponent<CrateManager>();
    });
    SlotReader::seen.clear();
    qe::SceneManager::load("home");
    engine.frame();  // switches to the scene at its end
    EXPECT_TRUE(SlotReader::seen.empty());
    engine.frame();  // the scene's first frame
    ASSERT_EQ(SlotReader::seen.size(), 3u);
    for (auto& c : SlotReader::seen) ASSERT_NE(c, nullptr);
    EXPECT_EQ(SlotReader::seen[0]->getCrateName(), "Crate One");

    std::shared_ptr<Crate> earlier = CrateManager::crateOne;
    qe::SceneManager::load("home");
    engine.frame();
    engine.frame();
    EXPECT_NE(CrateManager::crateOne, earlier);
    // The old crate stays whole for whoever still holds it.
    EXPECT_EQ(earlier->rewards.size(), 12u);
    EXPECT_EQ(earlier->getCrateName(), "Crate One");

    // The slots live for the process; a process reset empties them.
    quillo_test::resetProcess();
    EXPECT_EQ(CrateManager::crateOne, nullptr);
    EXPECT_EQ(CrateManager::crateThree, nullptr);
}

}  // namespace
