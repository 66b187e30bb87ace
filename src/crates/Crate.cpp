/*
 * Turns layer percentages into item percentages and draws one reward by weight. Percentages set
 * per layer are merely filed until calculateAutomaticRewardProbability spreads them over the
 * items, so that call comes after changes to layers, levels or rewards and before getReward. The
 * draw reads what is stored in the items themselves, and filing order decides which rolls belong
 * to which item.
 */
#include "crates/Crate.h"

#include <cstdio>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace quillo::crates {
namespace {

const char* const kInvalidProbability =
    "Trying to set a invalid probability! Try it beetween 0 and 100! ";

bool inRange(float p) {
    // NaN is neither below 0 nor above 100, so it passes, as the comparisons say.
    return !(p < 0.f || p > 100.f);
}

}  // namespace

void CrateItem::setProbability(float p) {
    if (!inRange(p)) {
        probability = 0;
        qe::Log::error(std::string(kInvalidProbability) + "Probability set to 0!");
        return;
    }
    probability = p;
}

bool Crate::addReward(CrateItemPtr item) {
    if (!item) return false;
    // Copied first, because the same call below moves the item away and the order of its arguments
    // is not fixed.
    const std::string id = item->id;
    return rewards.insert(id, std::move(item));
}

bool Crate::removeReward(const CrateItem& item) {
    return rewards.erase(item.id);
}

bool Crate::removeReward(const std::string& itemID) {
    if (rewards.erase(itemID)) return true;
    qe::Log::warning("Trying to remove a not existing item of rewards in crate: " + name);
    return false;
}

// The items keep their old percentages until the next calculation; a refused value leaves the
// layer as it was.
void Crate::setProbabilityOfLayer(int32_t layer, float probability) {
    if (!inRange(probability)) {
        qe::Log::error(std::string(kInvalidProbability) + "Crate: " + name);
        return;
    }
    // Removed and filed again at once, so the layer keeps its place.
    probabilities.erase(layer);
    probabilities.insert(layer, probability);
}

void Crate::calculateAutomaticRewardProbability() {
    float remaining = 100.f;
    // A layer without items is subtracted too, so its percentage reaches no item and the sum falls
    // short of 100.
    for (const auto& [layer, p] : probabilities) remaining -= p;

    std::unordered_map<int32_t, int> members;
    int automatic = 0;
    for (const auto& [id, item] : rewards) {
        if (probabilities.contains(item->rewardLevel))
            ++members[item->rewardLevel];
        else
            ++automatic;
    }
    // With layers of 60 and 30 and two items on unlisted levels, 10 remains and each gets 5.
    // Layers adding up to more than 100 make the share negative, which setProbability stores as 0.
    const float share = automatic > 0 ? remaining / float(automatic) : 0.f;

    float sum = 0.f;
    for (const auto& [id, item] : rewards) {
        const float* layerP = probabilities.find(item->rewardLevel);
        float value = layerP ? *layerP / float(members[item->rewardLevel]) : share;
        item->setProbability(value);
        // The computed value counts even where the item refused it.
        sum += value;
    }
    if (sum > 100.f)
        qe::Log::error("Probabilities setted on crate " + name + " are too big!");
    else if (sum < 100.f)
        qe::Log::error("Probabilities setted on crate " + name + " are too low!");
}

CrateItemPtr Crate::getReward() const {
    float total = 0.f;
    for (const auto& [id, item] : rewards) total += item->probability;
    const std::string hint = " Try to use calculateAutomaticRewardProbability() or set it manual!";
    if (total > 100.f) {
        qe::Log::error("Probabilities setted on crate " + name + " are too big!" + hint);
        return nullptr;
    }
    if (total < 100.f) {
        qe::Log::error("Probabilities setted on crate " + name + " are too low!" + hint);
        return nullptr;
    }
    return itemForRoll(float(qe::Random::range(1, 101)));
}

// With 60, 30, 5 and 5, a roll of 60 gives the first item, 61 the second and 91 the third.
CrateItemPtr Crate::itemForRoll(float roll) const {
    float running = 0.f;
    for (const auto& [id, item] : rewards) {
        running += item->probability;
        if (running >= roll) return item;
    }
    return nullptr;
}

// A refused value keeps the item's old percentage, where CrateItem::setProbability would store 0.
// The other items are not rebalanced.
void Crate::setProbabiltyOfCrateItem(const std::string& id, float probability) {
    if (!inRange(probability)) {
        qe::Log::error(std::string(kInvalidProbability) + "Crate: " + name);
        return;
    }
    CrateItemPtr* filed = rewards.find(id);
    if (!filed) {
        qe::Log::error(
            "Trying to set a probability in a invalid crate item! Check the id or if this crate "
            "cointais it! Crate: " +
            name);
        return;
    }
    // Copied out because filed points into the map, and the erase below removes that entry.
    CrateItemPtr item = *filed;
    item->setProbability(probability);
    // Filed again under the same id; removing and adding at once keeps its place.
    rewards.erase(id);
    rewards.insert(id, std::move(item));
}

std::string formatProbability(float p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", double(p));
    return buf;
}

void Crate::DebugCrate() const {
    std::string text = "         -------- CRATE DEBUG --------\n";
    text += "Name: " + name + "\n";
    for (const auto& [id, item] : rewards)
        text += "Item: " + item->id + ", RewardLevel: " + std::to_string(item->rewardLevel) +
                ", Probability: " + formatProbability(item->probability) + "%\n";
    // When the total is not 100, getReward logs its own error ahead of this dump and the reward
    // reads "(none)".
    CrateItemPtr drawn = getReward();
    text += "Reward: " + (drawn ? drawn->id : std::string("(none)")) + "\n";
    text += "         ----------------------------------\n";
    qe::Log::info(text);
}

}  // namespace quillo::crates
