#pragma once
// Game clock. `time` and `deltaTime` are scaled by `timeScale`; unscaled time always runs.
// The engine advances it once per frame; headless runs use a fixed 1/60 s frame.
#include <cstdint>

namespace qe {

class Time {
  public:
    static constexpr float kFixedStep = 0.02f;

    static float time() { return float(s().time); }
    static double timeExact() { return s().time; }
    static float deltaTime() { return s().inFixed ? kFixedStep : float(s().delta); }
    static float unscaledTime() { return float(s().unscaled); }
    static double unscaledTimeExact() { return s().unscaled; }
    static float unscaledDeltaTime() { return float(s().unscaledDelta); }
    static float fixedDeltaTime() { return kFixedStep; }
    static float timeScale() { return s().scale; }
    static void setTimeScale(float scale) { s().scale = scale < 0 ? 0 : scale; }
    static uint64_t frameCount() { return s().frame; }
    // Inside fixedUpdate, deltaTime reads the fixed step as callers expect.
    static bool inFixedStep() { return s().inFixed; }

  private:
    friend class Engine;
    struct State {
        double time = 0, delta = 0, unscaled = 0, unscaledDelta = 0;
        double accumulator = 0;
        float scale = 1;
        uint64_t frame = 0;
        bool inFixed = false;
    };
    static State& s();
    static void reset() { s() = State{}; }
};

}  // namespace qe
