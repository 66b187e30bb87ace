// Routines and delayed calls under time scale 0 and 1.
#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/core/Async.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace qe;

namespace {
// Checks when routines and delayed calls run by having them append words to a shared trace. The
// fixture loads a scene with one runner and keeps a pointer to its component. Tests start routines
// or invoke named operations, move time through the engine, and compare the trace with the
// expected order. Clearing the trace between phases lets one test cover several cases.
struct Runner : ComponentT<Runner> {
    static constexpr const char* kTypeName = "Runner";
    std::vector<std::string> trace;
    int pings = 0;
    // The names given here are the ones invoke(), isInvoking() and cancelInvoke() refer to. Only
    // ping also keeps a count.
    void describe(Fields& f) override {
        f.op("ping", [this] {
            ++pings;
            trace.push_back("ping");
        });
        f.op("pong", [this] { trace.push_back("pong"); });
        f.op("pang", [this] { trace.push_back("pang"); });
    }

    Routine waitOne() {
        trace.push_back("begin");
        co_await Wait(1.0f);
        trace.push_back("after1");
    }
    Routine child() {
        trace.push_back("child-begin");
        co_await Wait(0.5f);
        trace.push_back("child-end");
    }
    // Awaiting the child runs it up to its own wait and holds the parent until the child has
    // finished.
    Routine parent() {
        trace.push_back("parent-begin");
        co_await child();
        trace.push_back("parent-end");
    }
    Routine awaitAsync(Async<int> a) {
        int v = co_await a;
        trace.push_back("got " + std::to_string(v));
    }
    Routine frames() {
        for (int i = 0; i < 3; ++i) {
            co_await NextFrame();
            trace.push_back("frame");
        }
    }
};

class RoutineTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        SceneManager::registerScene("r",
                                    [](Scene& s) { s.create("runner").addComponent<Runner>(); });
        SceneManager::load("r");
        // The frame after the load has to come before the lookup, which needs the scene to be
        // active. The pointer is valid only while the runner's object lives.
        engine.frame();
        runner = SceneManager::active().find("runner")->getComponent<Runner>();
    }
    Engine engine;
    Runner* runner = nullptr;
};
}  // namespace

TEST_F(RoutineTest, WaitRunsAtOnceThenResumesAfterScaledSeconds) {
    runner->startRoutine(runner->waitOne());
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"begin"}));
    // 59/60 of a second leaves the one-second wait just short, and the single default frame that
    // follows completes it.
    engine.advance(59.0 / 60);
    EXPECT_EQ(runner->trace.size(), 1u);
    engine.frame();
    EXPECT_EQ(runner->trace.back(), "after1");
}

TEST_F(RoutineTest, TimeScaleZeroHoldsWaitsAndDelayedCalls) {
    runner->startRoutine(runner->waitOne());
    runner->invoke("ping", 0.5f);
    Time::setTimeScale(0);
    // Three seconds at scale 0 add nothing to either timer. Afterwards 0.5 s fires the delayed
    // call and another 0.5 s completes the wait, so the time held does not count.
    engine.advance(3.0);
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(runner->pings, 0);
    Time::setTimeScale(1);
    engine.advance(0.5);
    EXPECT_EQ(runner->pings, 1);
    engine.advance(0.5);
    EXPECT_EQ(runner->trace.back(), "after1");
}

TEST_F(RoutineTest, AwaitedRoutineRunsToItsEndFirst) {
    runner->startRoutine(runner->parent());
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"parent-begin", "child-begin"}));
    // The child's wait ends here and the parent continues within the same advance, without needing
    // a wait of its own.
    engine.advance(0.5);
    EXPECT_EQ(runner->trace,
              (std::vector<std::string>{"parent-begin", "child-begin", "child-end", "parent-end"}));
}

TEST_F(RoutineTest, AwaitsAnAsyncResultCompletedFromAWorker) {
    Async<int> a;
    runner->startRoutine(runner->awaitAsync(a));
    engine.advance(0.2);
    EXPECT_TRUE(runner->trace.empty());
    // The captured copy shares its result with the one the routine awaits. Joining ensures the
    // worker has resolved it before the frame runs.
    std::thread([a] { a.resolveFromWorker(7); }).join();
    engine.frame();  // step 3 completes it, step 5 resumes the routine
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"got 7"}));
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
    runner->startRoutine(runner->frames());
    engine.frame();
    engine.frame();
    EXPECT_EQ(runner->trace.size(), 2u);
    engine.frame();
    engine.frame();
    // The loop awaits three frames, so the fourth frame finds the routine finished and adds
    // nothing.
    EXPECT_EQ(runner->trace.size(), 3u);
}

TEST_F(RoutineTest, StopByHandleAllAndByDeactivationOrDestroy) {
    auto h = runner->startRoutine(runner->waitOne());
    runner->stopRoutine(h);
    engine.advance(1.5);
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"begin"}));

    runner->trace.clear();
    runner->startRoutine(runner->waitOne());
    runner->startRoutine(runner->parent());
    runner->stopAllRoutines();
    engine.advance(1.5);
    // The simple routine leaves one entry, and the parent and its child leave one each. The
    // child's missing end shows that stopping everything also stops an awaited routine.
    EXPECT_EQ(runner->trace.size(), 3u);  // only the parts before the first waits ran

    runner->trace.clear();
    runner->startRoutine(runner->waitOne());
    runner->invoke("ping", 0.5f);
    // Switching the object off drops both the routine and the pending call, and switching it on
    // again does not bring them back.
    runner->object().setActive(false);
    runner->object().setActive(true);
    engine.advance(1.5);
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(runner->pings, 0);

    runner->startRoutine(runner->waitOne());
    destroy(&runner->object());
    engine.advance(1.5);  // the frame would be gone; nothing may resume it
    // The component went with its object, so the check uses the global count instead of reading
    // the runner's trace.
    EXPECT_EQ(Routines::count(), 0u);
}

TEST_F(RoutineTest, DelayedCallsFireInOrderAndCanBeCancelled) {
    runner->trace.clear();
    // Asked out of order; one long frame makes all of them due at once.
    runner->invoke("ping", 0.3f);
    runner->invoke("pong", 0.1f);
    runner->invoke("pang", 0.2f);
    runner->invoke("pong", 0.3f);  // as due as the first: in the order asked
    engine.frame(0.5);
    // Due times decide the order: pong at 0.1, pang at 0.2, then ping and the second pong at 0.3
    // as they were asked.
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"pong", "pang", "ping", "pong"}));
    EXPECT_FALSE(runner->isInvoking());

    // Each fires in the frame its time comes, not before.
    runner->trace.clear();
    runner->invoke("pang", 0.25f);
    runner->invoke("pong", 0.1f);
    // At 0.2 s only the 0.1 s call is due; the next 0.1 s passes the 0.25 s mark.
    engine.advance(0.2);
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"pong"}));
    engine.advance(0.1);
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"pong", "pang"}));

    // Cancelling by name leaves the other names alone.
    runner->trace.clear();
    runner->invoke("ping", 0.1f);
    runner->invoke("pong", 0.1f);
    EXPECT_TRUE(runner->isInvoking("ping"));
    runner->cancelInvoke("ping");
    EXPECT_FALSE(runner->isInvoking("ping"));
    EXPECT_TRUE(runner->isInvoking("pong"));
    engine.advance(0.5);
    // Ping was due at the same moment as pong, so its absence comes from the cancel and not from
    // the timing.
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"pong"}));
    EXPECT_FALSE(runner->isInvoking());
}
