#pragma once
// A bot that plays rounds headless: for automation, tuning and benchmarks. The runner loads the
// round, presses the pointer when its policy asks, and records how the round went; the policy
// decides from what is on screen when to tap.
//
// Policies: "simple" taps by a few rules of thumb (SimplePolicy below); "casual" plays like an
// ordinary person, with a person's delay and errors (CasualPolicy.h); "skilled" plays like a
// strong one (SkilledPolicy.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Refs.h"

namespace qe {
class Engine;
class Scene;
}  // namespace qe

namespace quillo::bots {

// A segment the ball entered, in the order it entered them.
struct SegmentVisit {
    std::string name;    // the template's name
    int points = 0;      // scored while the ball was in it
    double seconds = 0;  // from entering it to entering the next one (or the round's end)
    int clean = 0;       // clean passes in it
    int breaks = 0;      // streaks of clean passes that ended in it at a rim
};

struct RoundResult {
    int score = 0;
    int segments = 0;    // segments placed, the opening four included
    double seconds = 0;  // game seconds from the scene's start to the loss
    bool timedOut = false;
    int taps = 0;
    // Where the ball was lost: the template of its segment ("start" above the first one).
    std::string lostIn;
    qe::Vec2 lostAt;  // where, from the segment's anchor
    int tier = 0;     // the highest tier open where the ball got to
    std::vector<SegmentVisit> visits;
};

class BotPolicy {
  public:
    virtual ~BotPolicy() = default;
    // The round's scene is live and the ball waits for its first tap.
    virtual void beginRound(qe::Scene& scene) = 0;
    // Called before every frame of the round with the game seconds since its start; true
    // presses the pointer in the coming frame.
    virtual bool wantsTap(double now) = 0;
};

// Taps by rules of thumb: it turns the ball back before the edge of the playfield, now and then
// aims a tap at a hoop below, reacts after a short delay, now and then a little late.
class SimplePolicy : public BotPolicy {
  public:
    explicit SimplePolicy(uint64_t seed) : rng_(seed) {}
    void beginRound(qe::Scene& scene) override;
    bool wantsTap(double now) override;

  private:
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

// "simple", "casual" or "skilled"; nullptr for any other name.
std::unique_ptr<BotPolicy> makePolicy(const std::string& name, uint64_t seed);
// The seed of a bot policy's own random stream for a run seeded `runSeed`: apart from the
// game's, which the policy never reads.
constexpr uint64_t policySeed(uint64_t runSeed) {
    return runSeed ^ 0x9e3779b97f4a7c15ull;
}

class Bot {
  public:
    bool stopped() const { return stopped_; }
    // The simple policy, as the bot has always played.
    explicit Bot(uint64_t seed) : policy_(std::make_unique<SimplePolicy>(seed)) {}
    explicit Bot(std::unique_ptr<BotPolicy> policy) : policy_(std::move(policy)) {}
    // Loads "main" and plays one round to its end (or `maxSeconds` of game time).
    RoundResult playRound(qe::Engine& engine, double maxSeconds = 600);

    // Runs after every frame the bot plays (the app settles network requests here); once it
    // returns false the round ends where it is (a watched game's window was closed).
    std::function<bool()> afterFrame;

  private:
    void frame(qe::Engine& engine);

    std::unique_ptr<BotPolicy> policy_;
    bool stopped_ = false;
};

}  // namespace quillo::bots
