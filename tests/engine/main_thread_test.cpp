// Completions posted to the main-thread queue.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"

using namespace qe;

using MainThreadQueue = quillo_test::ProcessFixture;

// Posts three completions, the middle one throwing, and runs one frame to check that the exception
// stays inside the queue and becomes a single error line.
TEST_F(MainThreadQueue, AThrowingCompletionIsLoggedAndTheRestStillRun) {
    Engine engine;
    int ran = 0;
    MainThread::post([&] { ++ran; });
    MainThread::post([] { throw std::runtime_error("bad reply"); });
    MainThread::post([&] { ++ran; });
    EXPECT_NO_THROW(engine.frame());
    // Two means the completion queued behind the throwing one still ran in the same frame.
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(MainThread::pending(), 0u);
    auto lines = Log::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_NE(lines[0].text.find("bad reply"), std::string::npos);
}
