/*
 * Holds the one clock state, built on first use, that Time's accessors share.
 */
#include "engine/core/Time.h"

namespace qe {

Time::State& Time::s() {
    static State state;
    return state;
}

}  // namespace qe
