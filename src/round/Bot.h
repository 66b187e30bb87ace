#pragma once
// A tapping bot that plays rounds headless: for automation, tuning and benchmarks. It plays
// like a casual player: it taps to turn the ball back before the edge of the playfield, now
// and then aims a tap at a hoop below, reacts after a short human delay, now and then a little
// late.
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Refs.h"

namespace qe {
class Engine;
}

namespace quillo::round {

struct RoundResult {
    int score = 0;
    int segments = 0;    // segments placed, the opening four included
    double seconds = 0;  // game seconds from the scene's start to the loss
    bool timedOut = false;
};

class Bot {
  public:
    explicit Bot(uint64_t seed) : rng_(seed) {}
    // Loads "main" and plays one round to its end (or `maxSeconds` of game time).
    RoundResult playRound(qe::Engine& engine, double maxSeconds = 600);

    // Runs after every frame the bot plays (the app settles network requests here).
    std::function<void()> afterFrame;

  private:
    void frame(qe::Engine& engine);
    // Decides, from the current state, whether to press this frame.
    bool wantsTap(double now);
    qe::Object* hoopBelow(qe::Vec3 ball);
    double uniform(double a, double b) { return std::uniform_real_distribution<>(a, b)(rng_); }

    std::mt19937_64 rng_;
    double tapAt_ = -1;  // a decided tap waiting out the reaction delay
    double lastTap_ = -10;
    double stillSince_ = -1;
    bool started_ = false;
    // The hoop already aimed at. A handle, not an address: a later hoop may be built where a
    // destroyed one was, and must not pass for it.
    qe::ObjRef aimed_;
    qe::ObjRef ball_, manager_, director_;
    std::vector<qe::ObjRef> hoops_;  // scoring triggers of the live segments
    int hoopsAt_ = -1;               // segment count when hoops_ was gathered
};

}  // namespace quillo::round
