/*
 * Counts draws while a template cools: the tenth call takes iteration past 9 and zeroes both
 * counters, and a free template ignores the call.
 */
#include "round/obstacle.h"

namespace quillo::round {

void obstacle::describe(qe::Fields& f) {
    f.field("difficulty", difficulty);
    f.field("appearance", appearance);
    f.field("iteration", iteration);
    f.op("iterate", [this] { iterate(); });
}

void obstacle::iterate() {
    if (appearance <= 0) return;
    iteration += 1;
    if (iteration > 9) {
        appearance = 0;
        iteration = 0;
    }
}

}  // namespace quillo::round
