// The connectivity probe against a loopback server: what it writes, and when.
#include "kernel/Probe.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "platform/prefs/Prefs.h"
#include "platform/web/Network.h"
#include "platform/web/Web.h"

using namespace qe;

namespace {

// Records how a probe ended. Both fields live in the component, so they go when its scene unloads,
// and the tests set done back to false by hand before they wait on it again.
struct Screen : ComponentT<Screen> {
    static constexpr const char* kTypeName = "ProbeScreen";
    int successes = 0;
    bool done = false;
    void internetcontrol() { startRoutine(internetcontrolDetect()); }
    Routine internetcontrolDetect() {
        // The callback runs on success only, while the line after the await runs on either
        // outcome. That is how a finished failure is told from a probe that is still waiting.
        co_await quillo::kernel::probe(*this, [this] { ++successes; });
        done = true;
    }
};

class ProbeTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        server.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
        server.Get("/missing",
                   [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        server.Get("/broken",
                   [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
        // Answers with a redirect to /ok, so it counts as a success only if the client follows it
        // to the 204.
        server.Get("/moved",
                   [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/ok"); });
        server.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(300));  // the server's pace, not the test's
            r.status = 500;
        });
        server.set_keep_alive_max_count(1);  // close after each answer, so stop() is quick
        // Binding before the thread starts means the port is known before the first url() call.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        SceneManager::registerScene("p",
                                    [](Scene& s) { s.create("screen").addComponent<Screen>(); });
        // The scene opens before any test body runs, because screen() dereferences what it finds
        // without a null check.
        SceneManager::load("p");
        engine.frame();
    }
    void TearDown() override {
        // stop() makes listen_after_bind() return; without it join() would wait forever. The join
        // itself is needed too, as destroying a joinable std::thread ends the process.
        server.stop();
        thread.join();
    }
    std::string url(const char* path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Looked up anew on each call, since a reload of the scene replaces the component and would
    // leave a kept pointer dangling.
    Screen* screen() { return SceneManager::active().find("screen")->getComponent<Screen>(); }
    // Frames until `pred` holds; bounded, since the server is a real one.
    template <class P>
    bool runUntil(P pred) {
        return quillo_test::eventually("the probe", pred, [this] { engine.frame(); });
    }
    httplib::Server server;
    int port = 0;
    std::thread thread;
    Engine engine;
};

}  // namespace

TEST_F(ProbeTest, KeyFollowsTheOutcomeOfTheRequest) {
    struct Case {
        std::string address;
        int expected;
    } cases[] = {
        {"/ok", 1},
        {"/moved", 1},
        {"/missing", 0},
        {"/broken", 0},
        {"http://127.0.0.1:1/refused", 0},
        {"not a url", 0},
    };
    for (auto& c : cases) {
        // The key starts at the opposite of the expected result, 0 where 1 is due, so a probe that
        // writes nothing cannot pass.
        Prefs::setInt("internetkontrol", 1 - c.expected);
        // Paths that begin with a slash go to the local server; the other addresses are used as
        // they stand.
        Settings::set("ProbeUrl", c.address[0] == '/' ? url(c.address.c_str()) : c.address);
        screen()->done = false;
        screen()->internetcontrol();
        EXPECT_EQ(Prefs::getInt("internetkontrol", -1), 1 - c.expected) << "written before the end";
        ASSERT_TRUE(runUntil([&] { return screen()->done; })) << c.address;
        EXPECT_EQ(Prefs::getInt("internetkontrol", -1), c.expected) << c.address;
    }
    // Only /ok and /moved succeed. The count is not reset between cases, so this also shows that
    // no failure ran the callback.
    EXPECT_EQ(screen()->successes, 2);
}

TEST_F(ProbeTest, AbsentKeyReadsOfflineAndTheLaterFinisherWins) {
    EXPECT_EQ(Prefs::getInt("internetkontrol", 0), 0);
    // A slow failing probe started first, a quick succeeding one second: the failure lands last.
    Settings::set("ProbeUrl", url("/slow"));
    screen()->internetcontrol();
    // The setting changes while the first probe is still waiting, so that probe must have taken
    // its address when it started.
    Settings::set("ProbeUrl", url("/ok"));
    screen()->internetcontrol();
    ASSERT_TRUE(runUntil([&] { return screen()->successes == 1; }));
    EXPECT_EQ(Prefs::getInt("internetkontrol", -1), 1);
    ASSERT_TRUE(runUntil(
        [&] { return qe::Network::inFlight() == 0 && Prefs::getInt("internetkontrol", -1) == 0; }));
}

TEST_F(ProbeTest, ProbeOfAScreenThatUnloadsWritesNothing) {
    // Neither outcome writes 7, so a late write of 0 or 1 would show.
    Prefs::setInt("internetkontrol", 7);
    Settings::set("ProbeUrl", url("/slow"));
    screen()->internetcontrol();
    SceneManager::load("p");  // leaving the scene destroys the screen
    engine.frame();
    // The request can outlive the screen that asked for it, so the test waits for the answer to
    // arrive and then runs five more frames in which a late write could happen.
    ASSERT_TRUE(runUntil([&] { return qe::Network::inFlight() == 0; }));
    for (int i = 0; i < 5; ++i) engine.frame();
    EXPECT_EQ(Prefs::getInt("internetkontrol", -1), 7);
}
