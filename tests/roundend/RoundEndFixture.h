#pragma once
// The round scene as shipped, against a loopback backend seen through a proxy that records
// every request. Frames settle: after each one the test waits (bounded) until every web
// request and backend call made so far has completed, so each lands in the next frame and the
// results routine's timing is exact.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ProcessFixture.h"
#include "common/RecordingProxy.h"
#include "platform/backend/Auth.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Template.h"
#include "platform/engine/Time.h"
#include "platform/games/GamesSettings.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/physics/World.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/UiSystem.h"
#include "platform/web/Network.h"
#include "round/gameManager.h"
#include "scenes/Scenes.h"
#include "tests/server/Fixture.h"

namespace roundend {

using quillo::round::gameManager;
using Json = nlohmann::ordered_json;  // keys in the order written, as the service keeps them

using quillo_test::RecordingProxy;

struct Player {
    std::string email, uid, token;
};

class RoundEndTest : public quillo_test::ProcessFixture {
  protected:
    static void SetUpTestSuite() {
        backend_ = new quillo::server::test::Backend();
        proxy_ = new RecordingProxy(backend_->port());
    }
    static void TearDownTestSuite() {
        delete proxy_;
        delete backend_;
    }

    void SetUp() override {
        quillo::scenes::registerAll();
        quillo::credentials::CredentialStore::setDefaultStore(
            std::make_shared<quillo::credentials::MemoryCredentialStore>());
        const std::string base = proxy_->url();
        qe::Settings::set("BackendUrl", base);
        qe::Settings::set("ProbeUrl", base + "/v1/ping");
        qe::Settings::set("BASE_URL", base + "/v1/forms/ticket");
        qe::Settings::set("BASE_URL_Email", base + "/v1/forms/email");
        quillo::games::registerSettingDefaults();
        qe::ui::install(engine);
        qe::Random::seed(3);
        signInGames();
        settle();
        qe::MainThread::drain();
        proxy_->clear();
        qe::Log::clear();
    }
    void TearDown() override {
        qe::SceneManager::load("home");
        step();
        settle();
        qe::MainThread::drain();
    }
    // A table row starts from a clean process, as a test case does.
    void fresh() {
        TearDown();
        quillo_test::resetProcess();
        SetUp();
    }

    // The games service's player of this device, signed in as start-up does.
    void signInGames(bool authenticate = true) {
        using quillo::games::PlayGamesPlatform;
        if (PlayGamesPlatform::isActivated() &&
            PlayGamesPlatform::instance().localUser().authenticated() == authenticate)
            return;
        PlayGamesPlatform::resetInstance();
        quillo::games::PlayGamesClientConfiguration config;
        config.credentials = std::make_shared<quillo::credentials::MemoryCredentialStore>();
        PlayGamesPlatform::initializeInstance(config);
        auto& platform = PlayGamesPlatform::activate();
        if (!authenticate) return;
        auto done = platform.localUser().authenticate();
        pumpUntil([&] { return done.ready(); });
        ASSERT_TRUE(done.ready() && done.get());
    }

    static void settle() { qe::Network::settle(); }
    void step() {
        engine.frame();
        settle();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    void seconds(double s) { steps(int(s * 60 + 0.5)); }
    template <class P>
    void pumpUntil(P done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            settle();
            qe::MainThread::drain();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A player signed up on the service, with a player record, and signed in on the device.
    Player signedIn(const Json& record) {
        Player p;
        p.email = "player" + std::to_string(++players_) + "@example.com";
        Json reply = backend_->signUp(p.email);
        p.uid = reply["uid"];
        p.token = reply["idToken"];
        if (!record.is_null()) putNode("OyunVerileri/" + p.uid, record, p.token);
        auto task = quillo::backend::Auth::defaultInstance().signInWithEmailAndPasswordAsync(
            p.email, "secret1");
        pumpUntil([&] { return task.ready(); });
        EXPECT_TRUE(task.ready() && task.get().isCompleted());
        proxy_->clear();
        return p;
    }
    static Json playerRecord(int ticket) {
        return {{"Name", "Ada"},   {"Surname", "Lovelace"}, {"Country", "Türkiye"},
                {"City", "İzmir"}, {"ticket", ticket},      {"level", 1}};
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
    void setHolder(const Json& holder, const std::string& token) {
        putNode("CurrentSuppley/Record", holder, token);
        proxy_->clear();
    }
    static Json holder(const std::string& name, int record) {
        return {{"Name", name},
                {"Surname", "Holder"},
                {"Country", "Norway"},
                {"City", "Bergen"},
                {"Record", record}};
    }

    // Loads the round and starts the ball with a tap.
    void startRound() {
        qe::SceneManager::load("main");
        step();
        step();
        qe::Input::queuePointerDown({360, 640});
        step();
        qe::Input::queuePointerUp({360, 640});
        steps(20);
    }
    qe::Object* find(const std::string& n) { return qe::SceneManager::active().find(n); }
    gameManager& gm() { return *find("obstacleManager")->getComponent<gameManager>(); }
    qe::Object& ball() { return *gm().ball; }
    bool panelShown() { return gm().loseMenu->activeSelf(); }

    // Sets the round's score and puts the ball into the out zone; returns once it is lost.
    void lose(int score) {
        gameManager::score = score;
        ball().setPosition({3.4f, ball().position().y, 0});
        for (int i = 0; i < 10 && ball().activeSelf(); ++i) step();
        ASSERT_FALSE(ball().activeSelf());
    }
    // Frames from the loss until the lose panel shows (bounded).
    int framesToPanel() {
        int n = 0;
        while (!panelShown() && n < 2000) {
            step();
            ++n;
        }
        return n;
    }
    // An address as the form encoding writes it.
    static std::string encoded(std::string email) {
        return email.replace(email.find('@'), 1, "%40");
    }
    std::string text(const qe::Ref<qe::Label>& l) { return l ? l->text : "(none)"; }
    bool shown(const qe::Ref<qe::Label>& l) { return l && l->object().activeSelf(); }

    static inline quillo::server::test::Backend* backend_ = nullptr;
    static inline RecordingProxy* proxy_ = nullptr;
    static inline int players_ = 0;
    qe::Engine engine;
};

// Frames a wait of that many seconds takes; a loopback request takes one more frame.
constexpr int framesOf(double s) {
    return int(s * 60 + 0.5);
}

}  // namespace roundend
