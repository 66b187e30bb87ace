#pragma once
// The home scene as shipped, with the crate and collection screens, against a loopback backend
// seen through a recording proxy (common/ProxiedBackendFixture.h).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "common/ProxiedBackendFixture.h"
#include "crates/Collections.h"
#include "crates/CrateManager.h"
#include "crates/CrateOpenerManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/ui/UiSystem.h"
#include "platform/backend/Auth.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/prefs/Prefs.h"
#include "platform/web/Network.h"
#include "scenes/Scenes.h"
#include "scenes/home/CrateScreens.h"
#include "tests/server/Fixture.h"

namespace cratescreens {

using Json = nlohmann::ordered_json;
using quillo::crates::Collections;
using quillo::crates::CrateOpenerManager;
using quillo_test::framesOf;
using quillo_test::Player;
using quillo_test::RecordingProxy;

class HomeTest : public quillo_test::ProxiedBackendFixture {
  protected:
    void SetUp() override {
        quillo::scenes::registerAll();
        quillo::credentials::CredentialStore::setDefaultStore(
            std::make_shared<quillo::credentials::MemoryCredentialStore>());
        qe::Settings::set("BackendUrl", proxy_->url());
        online(true);
        qe::ui::install(engine);
        qe::Random::seed(11);
        qe::SceneManager::load("home");
        step();
        settle();
        qe::MainThread::drain();
        proxy_->clear();
        proxy_->intercept({});
        qe::Log::clear();
    }
    void TearDown() override {
        proxy_->intercept({});
        settle();
        qe::MainThread::drain();
    }
    // Points the probe at the service, or at a port where nothing listens.
    void online(bool on) {
        qe::Settings::set("ProbeUrl", on ? proxy_->url() + "/v1/ping" : "http://127.0.0.1:9/ping");
    }

    // Frames until `done` holds (bounded); how many it took.
    template <class P>
    int framesUntil(P done, int limit = 3000) {
        int n = 0;
        while (!done() && n < limit) {
            step();
            ++n;
        }
        return n;
    }
    // A player signed up on the service, with a player record, and signed in on the device.
    Player signedIn(const Json& record) {
        Player p = signUpAndSignIn("crates", record);
        // The membership screens load the record of a player who signs in; let them finish.
        steps(framesOf(3));
        proxy_->clear();
        qe::Log::clear();
        return p;
    }
    // Database requests the game made since the last clear, as "GET path" / "PUT path body".
    std::vector<std::string> dbRequests() {
        std::vector<std::string> out;
        for (auto& s : proxy_->seen("/v1/db/"))
            out.push_back(s.method + " " + s.path.substr(7) +
                          (s.method == "PUT" ? " " + s.body : ""));
        return out;
    }

    // The writes among them.
    std::vector<std::string> dbWrites() {
        std::vector<std::string> out;
        for (auto& r : dbRequests())
            if (r.rfind("PUT", 0) == 0) out.push_back(r);
        return out;
    }

    // Presses the visible button bound to that operation.
    void press(const std::string& binding) {
        qe::Button* b = qe::ui::findButtonByBinding(binding);
        ASSERT_NE(b, nullptr) << "no visible button bound to " << binding;
        b->click();
    }
    template <class C>
    C& component() {
        C* c = nullptr;
        qe::SceneManager::active().walk([&](qe::Object& o) {
            if (!c) c = o.getComponent<C>();
        });
        if (!c) throw std::runtime_error("no such component in the home scene");
        return *c;
    }
    CrateOpenerManager& opener() { return component<CrateOpenerManager>(); }
    // The crate screen's way in (the home menu's entry button, shown by remote configuration).
    quillo::scenes::home::CrateScreen& crateScreen() {
        return component<quillo::scenes::home::CrateScreen>();
    }
    Collections& collection() { return component<Collections>(); }
    static bool shown(const qe::ObjRef& o) { return o && o->activeInHierarchy(); }
    static std::string text(const qe::Ref<qe::Label>& l) { return l ? l->text : "(none)"; }
};

}  // namespace cratescreens
