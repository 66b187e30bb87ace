#pragma once
// A scene as shipped against a loopback backend that the suite starts, seen through a proxy that
// records every request. Frames settle: after each one the test waits (bounded) until every web
// request and backend call made so far has completed, so each lands in the next frame and the
// scene's timing is exact to the frame.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "common/RecordingProxy.h"
#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"
#include "platform/backend/Auth.h"
#include "platform/web/Network.h"
#include "tests/server/Fixture.h"

namespace quillo_test {

struct Player {
    std::string email, uid, token;
};

// Frames a wait of that many seconds takes.
constexpr int framesOf(double s) {
    return int(s * 60 + 0.5);
}

class ProxiedBackendFixture : public ProcessFixture {
  protected:
    using Json = nlohmann::ordered_json;  // keys in the order written, as the service keeps them

    static void SetUpTestSuite() {
        backend_ = new quillo::server::test::Backend();
        proxy_ = new RecordingProxy(backend_->port());
    }
    static void TearDownTestSuite() {
        delete proxy_;
        delete backend_;
    }

    // A table row starts from a clean process, as a test case does.
    void fresh() {
        TearDown();
        resetProcess();
        SetUp();
    }

    static void settle() { qe::Network::settle(); }
    void step() {
        engine.frame();
        settle();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    // Completions only, no frames, until `done` holds (bounded).
    template <class P>
    void pumpUntil(P done) {
        eventually("the backend's answer", done, [] {
            settle();
            qe::MainThread::drain();
        });
    }

    // A player signed up on the service as `<name><n>@example.com`, with a player record unless
    // it is null, and signed in on the device.
    Player signUpAndSignIn(const std::string& name, const Json& record) {
        Player p;
        p.email = name + std::to_string(++players_) + "@example.com";
        Json reply = backend_->signUp(p.email);
        p.uid = reply["uid"];
        p.token = reply["idToken"];
        if (!record.is_null()) putNode("OyunVerileri/" + p.uid, record, p.token);
        auto task = quillo::backend::Auth::defaultInstance().signInWithEmailAndPasswordAsync(
            p.email, "secret1");
        pumpUntil([&] { return task.ready(); });
        EXPECT_TRUE(task.ready() && task.get().isCompleted());
        return p;
    }
    void putNode(const std::string& path, const Json& value, const std::string& token) {
        auto r = backend_->put("/v1/db/" + path, value.dump(), token);
        ASSERT_EQ(r.status / 100, 2) << r.body;
    }
    Json node(const std::string& path, const std::string& token) {
        auto r = backend_->get("/v1/db/" + path, token);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }

    static inline quillo::server::test::Backend* backend_ = nullptr;
    static inline RecordingProxy* proxy_ = nullptr;
    static inline int players_ = 0;
    qe::Engine engine;
};

}  // namespace quillo_test
