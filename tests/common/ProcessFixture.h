#pragma once
// The one way a test starts from a clean process: the whole process state (engine registries,
// scene, time, input, routines, settings, preferences, texts, layers, log, the service
// clients, network work and the game's class-wide statics) is reset before each case and again
// after it. The reset runs in the fixture's constructor and destructor, so a derived fixture's
// members and SetUp see a clean process and nothing it leaves reaches the next case.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"

namespace quillo_test {

inline void resetProcess() {
    qe::ProcessState::resetAll();
    qe::Log::setStderr(false);  // tests read the log through Log::take
}

class ProcessFixture : public ::testing::Test {
  protected:
    ProcessFixture() { resetProcess(); }
    ~ProcessFixture() override { resetProcess(); }
};

}  // namespace quillo_test
