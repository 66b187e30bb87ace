#pragma once
// The round scene as shipped, against a loopback backend seen through a proxy that records
// every request (common/ProxiedBackendFixture.h).
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/ProxiedBackendFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Settings.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/physics/World.h"
#include "engine/ui/UiSystem.h"
#include "platform/backend/Auth.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/games/GamesSettings.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/prefs/Prefs.h"
#include "platform/web/Network.h"
#include "round/gameManager.h"
#include "scenes/Scenes.h"
#include "tests/server/Fixture.h"

namespace roundend {

using quillo::round::gameManager;
using Json = nlohmann::ordered_json;  // keys in the order written, as the service keeps them

using quillo_test::Player;
using quillo_test::RecordingProxy;

class RoundEndTest : public quillo_test::ProxiedBackendFixture {
  protected:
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

    void seconds(double s) { steps(int(s * 60 + 0.5)); }
    // A player signed up on the service, with a player record, and signed in on the device.
    Player signedIn(const Json& record) {
        Player p = signUpAndSignIn("player", record);
        proxy_->clear();
        return p;
    }
    static Json playerRecord(int ticket) {
        return {{"Name", "Ada"},   {"Surname", "Lovelace"}, {"Country", "Türkiye"},
                {"City", "İzmir"}, {"ticket", ticket},      {"level", 1}};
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
};

// Frames a wait of that many seconds takes; a loopback request takes one more frame.
using quillo_test::framesOf;

}  // namespace roundend
