#pragma once
// The one shared random source; seeded from --seed for reproducible runs.
#include <cstdint>
#include <random>

namespace qe {

class Random {
  public:
    static void seed(uint64_t s);
    // Uniform integer in [lo, hi); lo when the range is empty.
    static int range(int lo, int hi);
    // Uniform float in [lo, hi].
    static float range(float lo, float hi);
    static float value() { return range(0.f, 1.f); }

  private:
    static std::mt19937_64& gen();
};

}  // namespace qe
