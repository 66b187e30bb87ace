// Frame order, hook order and time.
#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace qe;

namespace {
// These tests step an engine by hand, one frame or a stretch of time at once, and check which
// component hooks ran, in what order, and what the scene and clock show afterwards. Small probe
// components record what happens to them. Tracers append to this one shared list, so tests clear
// it after loading or setting up when only later hooks matter. Scene switches and destruction take
// effect at the end of a frame, so a frame has to run before their results can be checked.
std::vector<std::string> gTrace;

// Writes "id.hook" for each hook it overrides, reading the id at the moment of the call. An id
// changed after addComponent or instantiate therefore shows in later entries only.
struct Tracer : ComponentT<Tracer> {
    static constexpr const char* kTypeName = "Tracer";
    std::string id = "t";
    void awake() override { gTrace.push_back(id + ".awake"); }
    void onEnable() override { gTrace.push_back(id + ".onEnable"); }
    void start() override { gTrace.push_back(id + ".start"); }
    void fixedUpdate() override { gTrace.push_back(id + ".fixed"); }
    void update() override { gTrace.push_back(id + ".update"); }
    void onDisable() override { gTrace.push_back(id + ".onDisable"); }
    void onDestroy() override { gTrace.push_back(id + ".onDestroy"); }
};

struct Thrower : ComponentT<Thrower> {
    static constexpr const char* kTypeName = "Thrower";
    int updates = 0;
    void update() override {
        // Counted before the throw, so the count shows whether the hook is called again after a
        // failure.
        ++updates;
        throw std::runtime_error("boom");
    }
};

// Looks for the child right after asking for its parent's destruction, in the same update. The
// flag keeps the answer because both objects are gone once the frame has ended.
struct Killer : ComponentT<Killer> {
    static constexpr const char* kTypeName = "Killer";
    bool seenDuringFrame = false;
    void update() override {
        destroy(qe::find("parent"));
        seenDuringFrame = qe::find("child") != nullptr;
    }
};
// Leaves update() alone, so a component with a single per-frame hook can be compared with a Tracer
// that has both.
struct FixedOnly : ComponentT<FixedOnly> {
    static constexpr const char* kTypeName = "FixedOnly";
    int fixed = 0;
    void fixedUpdate() override { ++fixed; }
};
struct Counter : ComponentT<Counter> {
    static constexpr const char* kTypeName = "Counter";
    // Static, so the count outlives the components and their scenes. SetUp does not reset it; the
    // test that uses it must.
    static inline int loads = 0;
    void awake() override { ++loads; }
};

class FrameTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override { gTrace.clear(); }
    // Returns with the scene already active. The zero-length frame performs the switch without
    // adding game time, so awake and onEnable have run but start, fixedUpdate and update have not.
    void loadWith(std::function<void(Scene&)> build) {
        SceneManager::registerScene("test", std::move(build));
        SceneManager::load("test");
        engine.frame(0);  // switch at frame end
    }
    Engine engine;
};
}  // namespace

TEST_F(FrameTest, AwakeAndEnableAtLoadStartBeforeFirstFixedStepAndUpdate) {
    // The id is set after addComponent returns, yet the trace expects "a.awake": awake waits until
    // the scene has been built.
    loadWith([](Scene& s) { s.create("a").addComponent<Tracer>().id = "a"; });
    EXPECT_EQ(gTrace, (std::vector<std::string>{"a.awake", "a.onEnable"}));
    gTrace.clear();
    // 0.02 s: exactly one fixed step, then update.
    engine.frame(0.02);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"a.start", "a.fixed", "a.update"}));
}

TEST_F(FrameTest, FixedStepsFollowTheAccumulatorAndStopAtTimeScaleZero) {
    loadWith([](Scene& s) { s.create("a").addComponent<Tracer>(); });
    auto fixedCount = [] { return std::count(gTrace.begin(), gTrace.end(), "t.fixed"); };
    gTrace.clear();
    engine.advance(1.0);  // 60 frames of 1/60 s = 50 fixed steps
    EXPECT_EQ(fixedCount(), 50);
    EXPECT_NEAR(Time::time(), 1.0, 1e-6);
    gTrace.clear();
    // Scale zero stops game time and fixed steps, but update still runs each frame. After the
    // second second time() stays at 1.0 while unscaledTime() reaches 2.0.
    Time::setTimeScale(0);
    engine.advance(1.0);
    EXPECT_EQ(fixedCount(), 0);
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "t.update"), 60);
    EXPECT_NEAR(Time::time(), 1.0, 1e-6);
    EXPECT_NEAR(Time::unscaledTime(), 2.0, 1e-6);
    // The scale is set through a static call, not on this test's engine, so it is put back before
    // the test ends.
    Time::setTimeScale(1);
}

TEST_F(FrameTest, DestroyTakesEffectAtFrameEndWithChildren) {
    Object* parent = nullptr;
    loadWith([&](Scene& s) {
        parent = &s.create("parent");
        s.create("child", parent).addComponent<Tracer>().id = "c";
    });
    // Killer sits on an object of its own, outside the destroyed tree, so k can still be read
    // after the frame.
    auto& k = SceneManager::active().create("killer").addComponent<Killer>();
    gTrace.clear();
    engine.frame();
    EXPECT_TRUE(k.seenDuringFrame);
    EXPECT_EQ(qe::find("parent"), nullptr);
    EXPECT_EQ(qe::find("child"), nullptr);
    EXPECT_NE(std::find(gTrace.begin(), gTrace.end(), "c.onDisable"), gTrace.end());
    EXPECT_EQ(gTrace.back(), "c.onDestroy");
}

TEST_F(FrameTest, ExceptionInHookIsLoggedAndFrameGoesOn) {
    loadWith([](Scene& s) {
        s.create("bad").addComponent<Thrower>();
        s.create("good").addComponent<Tracer>();
    });
    engine.frame();
    engine.frame();
    auto* t = SceneManager::active().find("bad")->getComponent<Thrower>();
    // Two calls in two frames: a hook that throws is not switched off, and the Tracer beside it
    // misses no update.
    EXPECT_EQ(t->updates, 2);
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "t.update"), 2);
    auto lines = Log::take();
    ASSERT_FALSE(lines.empty());
    bool found = false;
    for (auto& l : lines)
        found |= l.level == LogLevel::Error && l.text.find("boom") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(FrameTest, FindSeesActiveObjectsOnlyAndDeactivationCallsOnDisable) {
    loadWith([](Scene& s) { s.create("a").addComponent<Tracer>(); });
    Object* a = qe::find("a");
    ASSERT_NE(a, nullptr);
    gTrace.clear();
    a->setActive(false);
    EXPECT_EQ(qe::find("a"), nullptr);
    // No frame has run since loading, so onDisable comes at once from setActive, even for a
    // component that has not started. The exact match also rules out onDestroy.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"t.onDisable"}));
    engine.frame();
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "t.update"), 0);
    a->setActive(true);
    EXPECT_EQ(qe::find("a"), a);
    EXPECT_EQ(gTrace.back(), "t.onEnable");
}

TEST_F(FrameTest, SceneLoadByIndexAndStaticsSurvive) {
    Counter::loads = 0;
    SceneManager::registerScene("one", [](Scene& s) { s.create("x").addComponent<Counter>(); });
    int two =
        SceneManager::registerScene("two", [](Scene& s) { s.create("y").addComponent<Counter>(); });
    SceneManager::load("one");
    engine.frame();
    SceneManager::load(two);
    EXPECT_EQ(SceneManager::active().name(), "one");  // takes effect at frame end
    engine.frame();
    EXPECT_EQ(SceneManager::active().name(), "two");
    EXPECT_EQ(SceneManager::active().buildIndex(), two);
    // One awake from each scene; the count from "one" survives the switch to "two".
    EXPECT_EQ(Counter::loads, 2);
}

TEST_F(FrameTest, BackgroundLoadWaitsForActivation) {
    SceneManager::registerScene("first", [](Scene& s) { s.create("f"); });
    SceneManager::registerScene("second", [](Scene& s) { s.create("s"); });
    SceneManager::load("first");
    engine.frame();
    auto op = SceneManager::loadAsync("second");
    // Set before any frame runs, so the load is held back from the start. It then stays at 0.9 or
    // more without being done, until activation is allowed and one more frame runs.
    op->allowSceneActivation = false;
    engine.advance(0.5);
    EXPECT_EQ(SceneManager::active().name(), "first");
    EXPECT_FALSE(op->isDone);
    EXPECT_GE(op->progress, 0.9f);
    op->allowSceneActivation = true;
    engine.frame();
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(SceneManager::active().name(), "second");
}

TEST_F(FrameTest, UpdatesFollowEnableSwitchesAndNewCopies) {
    loadWith([](Scene& s) { s.create("a").addComponent<Tracer>().id = "a"; });
    engine.frame();
    auto* t = SceneManager::active().find("a")->getComponent<Tracer>();
    auto updates = [](const std::string& id) {
        return std::count(gTrace.begin(), gTrace.end(), id + ".update");
    };
    t->setEnabled(false);
    gTrace.clear();
    engine.frame();
    EXPECT_EQ(updates("a"), 0);
    t->setEnabled(true);
    Object& copy = instantiate(t->object(), {0, 0, 0});
    // Renamed before the next frame; otherwise both updates would be recorded under "a" and the
    // counts would be 2 and 0.
    copy.getComponent<Tracer>()->id = "b";
    gTrace.clear();
    engine.frame();
    EXPECT_EQ(updates("a"), 1);
    EXPECT_EQ(updates("b"), 1);  // started and updated in its first frame
}

// Whether an object is active in the hierarchy, and which transform version it has, follow
// every change above it: activation, a new parent, a move of an ancestor, copies.
TEST_F(FrameTest, ActivityAndTransformFollowEveryChangeAbove) {
    loadWith([](Scene& s) {
        Object& a = s.create("a");
        Object& b = s.create("b", &a);
        s.create("c", &b);
        s.create("d").setActive(false);
    });
    Scene& s = SceneManager::active();
    Object &a = *s.find("a"), &c = *a.child("b/c"), &b = *a.child("b");
    // d starts inactive and was created last without a parent, so it is taken as the last root
    // rather than looked up by name.
    Object& d = *a.scene()->roots().back();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool cActive;
    } steps[] = {
        {"as built", [] {}, true},
        {"grandparent off", [&] { a.setActive(false); }, false},
        {"grandparent on", [&] { a.setActive(true); }, true},
        {"parent moved under an inactive object", [&] { b.setParent(&d); }, false},
        {"that object on", [&] { d.setActive(true); }, true},
        {"back under the first",
         [&] {
             d.setActive(false);
             b.setParent(&a);
         },
         true},
    };
    // The steps build on each other, so their order matters. The last one leaves d inactive and b
    // back under a, which the copy check below relies on.
    for (auto& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        EXPECT_EQ(c.activeInHierarchy(), st.cActive);
    }
    Object& copy = instantiate(b, {0, 0, 0}, 0, &d);
    EXPECT_FALSE(copy.child("c")->activeInHierarchy()) << "a copy under an inactive parent";

    uint64_t before = c.transformVersion();
    a.setPosition({1, 2, 0});
    EXPECT_GT(c.transformVersion(), before) << "an ancestor moved";
    EXPECT_FLOAT_EQ(c.position().x, 1);
    uint64_t moved = c.transformVersion();
    // d moves while c is not yet beneath it, so c's version must rise through the change of
    // parent. Passing false keeps b's local position: c ends at x = 5, d's own x, not at its
    // former 1.
    d.setPosition({5, 0, 0});
    b.setParent(&d, false);
    EXPECT_GT(c.transformVersion(), moved) << "under a parent that moved after it";
    EXPECT_FLOAT_EQ(c.position().x, 5);
}

// A component without an update or a fixed update is not asked for it again; the others are,
// each hook at its own pace.
TEST_F(FrameTest, HooksAComponentHasRunAndOnlyThey) {
    loadWith([](Scene& s) {
        Object& o = s.create("o");
        o.addComponent<FixedOnly>();
        o.addComponent<Tracer>().id = "t";
    });
    auto* f = SceneManager::active().find("o")->getComponent<FixedOnly>();
    gTrace.clear();
    for (int i = 0; i < 60; ++i) engine.frame();  // a second: 50 fixed steps, 60 updates
    // This count is not reset after loading, so exactly 50 also depends on the zero-length loading
    // frame making no fixed step.
    EXPECT_EQ(f->fixed, 50);
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "t.update"), 60);
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "t.fixed"), 50);
}
