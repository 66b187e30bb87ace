/*
 * Keeps one Mersenne Twister for the process, seeded from the random device at first use and again
 * on reset.
 */
#include "engine/core/Random.h"

#include "engine/core/ProcessState.h"

namespace qe {

std::mt19937_64& Random::gen() {
    static std::mt19937_64 g{std::random_device{}()};
    return g;
}

void Random::seed(uint64_t s) {
    gen().seed(s);
}

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    // This distribution includes both ends, so hi - 1 keeps hi out: range(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<int> d(lo, hi - 1);
    return d(gen());
}

float Random::range(float lo, float hi) {
    if (hi <= lo) return lo;
    std::uniform_real_distribution<float> d(lo, hi);
    return d(gen());
}

namespace {
[[maybe_unused]] const bool kReset = ProcessState::onReset(
    ResetStage::Registries, "random", [] { Random::seed(std::random_device{}()); });
}  // namespace

}  // namespace qe
