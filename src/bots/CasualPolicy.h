#pragma once
// The casual bot policy: plays as an ordinary person does on a phone. It sees the ball about a
// quarter second late, leads it as a ball in free flight (a bounce it notices only once it has
// seen it), judges places and speeds roughly, aims each tap at the next hoop below and keeps the
// ball off the sides, and taps with a person's timing spread, a few times a second at most.
//
// It never reads the random source or the director's bookkeeping and changes nothing in the
// game; the same seed plays the same taps.
#include <cstdint>
#include <memory>

#include "bots/Bot.h"

namespace quillo::bots {

class CasualPolicy : public BotPolicy {
  public:
    explicit CasualPolicy(uint64_t seed);
    ~CasualPolicy() override;
    void beginRound(qe::Scene& scene) override;
    bool wantsTap(double now) override;

    struct Mind;

  private:
    std::unique_ptr<Mind> mind_;
};

}  // namespace quillo::bots
