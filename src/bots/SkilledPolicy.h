#pragma once
// The skilled bot policy: plays as a strong player does, from what is on screen. It watches the
// ball, the hoops and the obstacles of the live segments (their shapes, where they are and how
// they move), knows how the ball flies and which way the next kick goes, and plans its taps a
// second or two ahead: it tries short tap sequences, follows each through the obstacles, and
// takes the one that passes the coming hoops cleanly and keeps the ball in the playfield. Its
// taps land with a human's small timing error.
//
// It never reads the random source or the director's bookkeeping and changes nothing in the
// game.
#include <cstdint>
#include <memory>

#include "bots/Bot.h"

namespace quillo::bots {

class SkilledPolicy : public BotPolicy {
  public:
    explicit SkilledPolicy(uint64_t seed);
    ~SkilledPolicy() override;
    void beginRound(qe::Scene& scene) override;
    bool wantsTap(double now) override;

    struct Mind;

  private:
    std::unique_ptr<Mind> mind_;
};

}  // namespace quillo::bots
