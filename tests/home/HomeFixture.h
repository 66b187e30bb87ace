/*
 * Runs the game in the test process against a backend on a free local port, and gives tests the
 * means to steer both. SetUp starts the backend first, because the settings that point the game at
 * it are built from its port and directory. Tests then change the service with admin, make the
 * values active with activateRemote, choose a player with games, and load a scene. After that,
 * time moves only through step, which seconds and stepUntil repeat; pumpUntil waits for answers
 * without running a frame.
 */
#pragma once
// The game's scenes as shipped, against a loopback backend. Frames settle: after each one the
// test waits until every web request and backend call made so far has completed, so each lands
// in the next frame and timings are exact. Remote configuration is set with the admin command
// and made active the way the home scene's host does it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/audio/Output.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/prefs/Prefs.h"
#include "platform/web/Network.h"
#include "scenes/Scenes.h"
#include "server/Admin.h"
#include "tests/server/Fixture.h"

namespace home_test {

class HomeFixture : public quillo_test::ProcessFixture {
  protected:
    // The backend's settings, before SetUp starts it.
    virtual quillo::server::ServerConfig backendConfig() {
        return quillo::server::test::cheapConfig(nullptr);
    }
    // The settings and the credential store must be in place before a test loads a scene. The
    // order inside matters too: the device directory and every address come from the running
    // backend.
    void SetUp() override {
        backend_ = std::make_unique<quillo::server::test::Backend>(backendConfig());
        device_ = backend_->dir() + "/device";
        std::filesystem::create_directories(device_);
        quillo::scenes::registerAll();
        quillo::credentials::CredentialStore::setDefaultStore(
            std::make_shared<quillo::credentials::MemoryCredentialStore>());
        base_ = "http://127.0.0.1:" + std::to_string(backend_->port());
        qe::Settings::set("BackendUrl", base_);
        qe::Settings::set("ProbeUrl", base_ + "/v1/ping");
        qe::Settings::set("GeoLookupUrl", base_ + "/v1/geo");
        qe::Settings::set("PrivacyPolicyUrl", base_ + "/v1/privacy");
        qe::Settings::set("UpdateUrl", base_ + "/v1/app");
        qe::Settings::set("DataDir", device_);
        qe::Settings::set("MessagingRetrySeconds", "0.05");
        qe::ui::install(engine);
        qe::audio::openOutput();
    }
    void TearDown() override {
        // Settling comes first, so that work which the last answers put on the main thread is
        // there to be drained.
        qe::Network::settle();
        qe::MainThread::drain();
    }

    // Runs the operator's command in this process on the store file the backend uses. A non-zero
    // result already fails the test with the command's error text, so callers may ignore the
    // return value.
    int admin(std::vector<std::string> args) {
        std::ostringstream out, err;
        args.insert(args.begin(), {"--store", "sqlite:" + backend_->dir() + "/backend.sqlite"});
        int rc = quillo::server::runAdmin(args, out, err);
        EXPECT_EQ(rc, 0) << err.str();
        return rc;
    }
    // Fetches and activates what the backend holds now, as the home scene's host does.
    void activateRemote() {
        auto& rc = quillo::backend::RemoteConfig::defaultInstance();
        auto f = rc.fetchAsync(0);
        pumpUntil([&] { return f.ready(); });
        ASSERT_TRUE(f.ready() && f.get().isCompleted()) << (f.ready() ? f.get().error : "");
        auto a = rc.activateAsync();
        pumpUntil([&] { return a.ready(); });
    }
    // The games service's player of this device, signed in or not.
    void games(bool signIn) {
        using quillo::games::PlayGamesPlatform;
        PlayGamesPlatform::resetInstance();
        quillo::games::PlayGamesClientConfiguration config;
        config.credentials = std::make_shared<quillo::credentials::MemoryCredentialStore>();
        PlayGamesPlatform::initializeInstance(config);
        auto& platform = PlayGamesPlatform::activate();
        // Without a sign-in the platform is still activated, so a scene finds a games service
        // whose player is signed out.
        if (!signIn) return;
        auto done = platform.localUser().authenticate();
        pumpUntil([&] { return done.ready(); });
        ASSERT_TRUE(done.ready() && done.get());
    }

    void load(const std::string& scene) {
        qe::SceneManager::load(scene);
        step();
    }
    void step() {
        engine.frame();
        qe::Network::settle();
    }
    void seconds(double s) {
        // Adding a half before the cut to int rounds to the nearest frame: 0.55 s is 33 frames and
        // 5.9 s is 354.
        for (int i = 0, n = int(s * 60 + 0.5); i < n; ++i) step();
    }
    template <class P>
    void pumpUntil(P done) {
        quillo_test::eventually("the backend's answer", done, [] {
            qe::Network::settle();
            qe::MainThread::drain();
        });
    }
    // For things that arrive in their own real time, such as pushed messages: the short sleep lets
    // other threads work between frames. The condition runs several times per frame, so it must
    // not change anything. At the limit it is asked once more and its answer returned.
    template <class P>
    bool stepUntil(P done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            step();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // The walk goes through the whole scene, so the guard keeps the first match. The pointer
    // belongs to the active scene; look the object up again after a load.
    static qe::Object* find(const std::string& name) {
        qe::Object* found = nullptr;
        qe::SceneManager::active().walk([&](qe::Object& o) {
            if (!found && o.name == name) found = &o;
        });
        return found;
    }
    static bool shown(const std::string& name) {
        qe::Object* o = find(name);
        return o && o->activeInHierarchy();
    }
    // Throws instead of returning null, so a missing component ends the test with a reason.
    template <class C>
    static C& component() {
        C* c = qe::SceneManager::active().findComponent<C>();
        if (!c) throw std::runtime_error("no such component in the scene");
        return *c;
    }
    static bool logged(const std::string& text) {
        for (auto& l : qe::Log::all())
            if (l.text == text) return true;
        return false;
    }
    static int loggedCount(const std::string& text) {
        int n = 0;
        for (auto& l : qe::Log::all()) n += l.text == text;
        return n;
    }

    // Declared before backend_, so it is destroyed after it.
    qe::Engine engine;
    std::unique_ptr<quillo::server::test::Backend> backend_;
    std::string base_, device_;
};

}  // namespace home_test
