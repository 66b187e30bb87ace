#include "crates/CrateManager.h"

#include <utility>
#include <vector>

#include "engine/core/ProcessState.h"

namespace quillo::crates {

std::shared_ptr<Crate> CrateManager::crateOne;
std::shared_ptr<Crate> CrateManager::crateTwo;
std::shared_ptr<Crate> CrateManager::crateThree;

namespace {

// Each card alone on its level, so its layer percentage is its own.
std::shared_ptr<Crate> makeCrate(const std::string& name, const std::vector<float>& layers) {
    auto c = std::make_shared<Crate>(name);
    for (size_t i = 0; i < layers.size(); ++i)
        c->addReward(std::make_shared<CrateItem>(kCardIds[i], int32_t(i + 1)));
    for (size_t i = 0; i < layers.size(); ++i) c->setProbabilityOfLayer(int32_t(i + 1), layers[i]);
    c->calculateAutomaticRewardProbability();
    return c;
}

}  // namespace

void CrateManager::build() {
    // The last two of "Crate One" are 0.5 each: the whole-number roll gives 100 to the twelfth
    // card and no roll at all to the eleventh.
    crateOne = makeCrate("Crate One", {16, 15, 13, 13, 12, 11, 8, 6, 4, 1, 0.5f, 0.5f});
    crateTwo = makeCrate("Crate Two", {60, 30, 5, 5});
    crateThree = makeCrate("Crate Three", {60, 30, 5, 5});
}

void CrateManager::resetStatics() {
    crateOne.reset();
    crateTwo.reset();
    crateThree.reset();
}

namespace {
[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::GameStatics, "crate catalogue", [] { CrateManager::resetStatics(); });
}  // namespace

}  // namespace quillo::crates
