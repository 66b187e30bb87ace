#pragma once
// Per-template bookkeeping of a segment: its tier and its cool-down. Lives on the templates
// themselves, so the counters outlive rounds.
#include "engine/core/Component.h"

namespace quillo::round {

class obstacle : public qe::ComponentT<obstacle> {
  public:
    static constexpr const char* kTypeName = "obstacle";

    int difficulty = 0;  // 0..3; anything else keeps the template out of the stream
    int appearance = 0;  // placements since the cool-down last ended; 0 = free
    int iteration = 0;   // draws counted since the cool-down began

    void describe(qe::Fields& f) override;
    // One draw has happened: a cooling template is free again after its tenth.
    void iterate();
};

}  // namespace quillo::round
