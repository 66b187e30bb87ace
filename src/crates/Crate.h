#pragma once
// A crate: a named bag of rewards, each drawn with a percentage chance. Chances are set per item
// or per layer (an item's reward level): a layer's percentage is split evenly among its items,
// and items on levels without one share what is left of 100. A draw rolls a whole number from 1
// to 100 and walks the running total of the items' percentages in the order they were filed.
//
// All arithmetic is 32-bit float, summed in map order, and totals must be exactly 100: the
// rounding of fractional percentages by their place in the walk is part of the game's odds.
// Bad input never throws; it writes to the engine log and gives false or no item.
#include <cstdint>
#include <memory>
#include <string>

#include "crates/OrderedMap.h"

namespace quillo::crates {

class CrateItem {
  public:
    CrateItem(std::string id, int32_t rewardLevel) : id(std::move(id)), rewardLevel(rewardLevel) {}
    // Stored as given, without a range test.
    CrateItem(std::string id, int32_t rewardLevel, float probability)
        : id(std::move(id)), rewardLevel(rewardLevel), probability(probability) {}

    const std::string& getId() const { return id; }
    int32_t getRewardLevel() const { return rewardLevel; }
    float getProbability() const { return probability; }
    // Probabilities are not recomputed: the crate's owner calls
    // calculateAutomaticRewardProbability again.
    void setRewardLevel(int32_t level) { rewardLevel = level; }
    // Outside 0..100 stores 0 and logs an error.
    void setProbability(float p);

    std::string id;
    int32_t rewardLevel = 0;
    float probability = 0;
};

// The crate shares its items with whoever handed them in and writes their probability in place.
using CrateItemPtr = std::shared_ptr<CrateItem>;

class Crate {
  public:
    explicit Crate(std::string name) : name(std::move(name)) {}

    // False when an item with the same id is filed (the first one stays); no message either way.
    bool addReward(CrateItemPtr item);
    // By the item's id; false without a message when none is filed.
    bool removeReward(const CrateItem& item);
    // False with a warning when none is filed.
    bool removeReward(const std::string& itemID);
    void setProbabilityOfLayer(int32_t layer, float probability);
    void calculateAutomaticRewardProbability();
    // One weighted draw; null when the total is not exactly 100 or the walk finds nothing.
    CrateItemPtr getReward() const;
    // The walk alone: the first item whose running total reaches the roll (tests, odds tables).
    CrateItemPtr itemForRoll(float roll) const;
    const std::string& getCrateName() const { return name; }
    void setProbabiltyOfCrateItem(const std::string& id, float probability);
    bool cointaisCrateItem(const std::string& id) const { return rewards.contains(id); }
    // One info message listing the items, with one real draw.
    void DebugCrate() const;

    std::string name;
    OrderedMap<std::string, CrateItemPtr> rewards;
    OrderedMap<int32_t, float> probabilities;
};

// The probability as the dump writes it: at most seven significant digits (16, 0.5).
std::string formatProbability(float p);

}  // namespace quillo::crates
