// One reset puts the whole process back as it was at program start: every module that keeps
// process-wide state registered its own part.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/ProcessFixture.h"
#include "crates/CrateManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Settings.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/physics/World.h"
#include "platform/backend/Auth.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"
#include "round/Hoops.h"
#include "round/gameManager.h"

namespace {

using quillo::round::gameManager;
using quillo::round::ringManager;

// Counts ticks from two sources, a delayed operation and an endless routine. The counter is static
// so that it can still be read after the reset has destroyed the component, and the reset leaves
// its value alone.
struct Ticker : qe::ComponentT<Ticker> {
    static constexpr const char* kTypeName = "Ticker";
    static inline int ticks = 0;
    void describe(qe::Fields& f) override {
        f.op("tick", [] { ++ticks; });
    }
    // Never finishes by itself, so it stops counting only when something cancels it.
    qe::Routine forever() {
        for (;;) {
            co_await qe::NextFrame();
            ++ticks;
        }
    }
};

using ProcessReset = quillo_test::ProcessFixture;

// First moves each piece of state away from its starting value, then resets, then compares with
// the starting values. A new module with process-wide state needs a line in both halves.
TEST_F(ProcessReset, PutsEveryModuleBackAsAtProgramStart) {
    qe::Engine engine;
    qe::SceneManager::registerScene("s",
                                    [](qe::Scene& s) { s.create("t").addComponent<Ticker>(); });
    qe::SceneManager::load("s");
    engine.frame();
    auto* t = qe::SceneManager::active().find("t")->getComponent<Ticker>();
    t->startRoutine(t->forever());
    // The delay of 5 outlasts the `advance(1)` below, so the call is still pending at the reset;
    // the `advance(6)` at the end would reach it if it had survived.
    t->invoke("tick", 5);
    qe::Templates::create("kept");
    qe::Settings::set("Language", "tr");
    qe::L10n::reset();
    qe::Prefs::setInt("credit", 9);
    qe::physics::Layers::setCollision(3, 4, false);
    qe::Screen::set(1080, 2400);
    qe::Time::setTimeScale(0.5f);
    engine.advance(1);
    // Queued after the last frame, so the press is still waiting when the reset comes.
    qe::Input::queueKeyDown(qe::Key::Space);
    qe::Log::warning("left over");
    gameManager::score = 120;
    gameManager::combo = 4;
    gameManager::credit = 33;
    ringManager::tch = 1;
    quillo::crates::CrateManager::build();
    // Holding the store here keeps its address in use, so the later inequality cannot be upset by
    // a new store landing at the same address.
    auto memory = std::make_shared<quillo::credentials::MemoryCredentialStore>();
    quillo::credentials::CredentialStore::setDefaultStore(memory);
    // Asking for the instance creates it, which gives the reset something to destroy. The pointer
    // must not be used afterwards, and comparing it would prove nothing, since a new instance may
    // get the same address.
    quillo::backend::Auth* auth = &quillo::backend::Auth::defaultInstance();
    quillo::games::PlayGamesPlatform::activate();

    // `engine` lives on through this call and is driven again below, so the reset has to leave an
    // existing engine usable.
    quillo_test::resetProcess();

    EXPECT_FALSE(qe::SceneManager::hasActive());
    EXPECT_EQ(qe::SceneManager::sceneCount(), 0);
    EXPECT_EQ(qe::Routines::count(), 0u);
    EXPECT_EQ(qe::Templates::find("kept"), nullptr);
    EXPECT_FALSE(qe::Settings::has("Language"));
    EXPECT_EQ(qe::L10n::language(), "en");
    EXPECT_FALSE(qe::Prefs::hasKey("credit"));
    EXPECT_TRUE(qe::physics::Layers::collides(3, 4));
    EXPECT_EQ(qe::Screen::width(), 720);
    EXPECT_EQ(qe::Screen::height(), 1280);
    EXPECT_EQ(qe::Time::timeScale(), 1);
    EXPECT_EQ(qe::Time::timeExact(), 0);
    EXPECT_EQ(qe::Time::frameCount(), 0u);
    EXPECT_TRUE(qe::Log::all().empty());
    EXPECT_EQ(gameManager::score, 0);
    // The combo rests at 1, unlike the other counters, which start at 0.
    EXPECT_EQ(gameManager::combo, 1);
    EXPECT_EQ(gameManager::credit, 0);
    EXPECT_EQ(ringManager::tch, 0);
    EXPECT_EQ(quillo::crates::CrateManager::crateOne, nullptr);
    EXPECT_NE(quillo::credentials::CredentialStore::defaultStore(), memory);
    EXPECT_FALSE(quillo::games::PlayGamesPlatform::isActivated());
    (void)auth;  // the old instance is gone; a new one is made on next use

    // Nothing scheduled before the reset runs after it, and the key press was dropped.
    int before = Ticker::ticks;
    // The same name is registered again, this time without a Ticker, so any further tick could
    // come only from work left over from before the reset.
    qe::SceneManager::registerScene("s", [](qe::Scene& s) { s.create("t"); });
    qe::SceneManager::load("s");
    engine.advance(6);
    EXPECT_EQ(Ticker::ticks, before);
    EXPECT_FALSE(qe::Input::getKey(qe::Key::Space));
}

TEST_F(ProcessReset, StagesRunFromBackgroundWorkToRegistries) {
    auto names = qe::ProcessState::registered();
    // Gives a part's position in the registered order. A missing name yields the position past the
    // end, which could still satisfy a "less than" check, hence the separate failure here.
    auto at = [&](const std::string& name) {
        auto it = std::find(names.begin(), names.end(), name);
        EXPECT_NE(it, names.end()) << name << " is not registered";
        return it - names.begin();
    };
    // Background work is cancelled, then awaited, and only then do scenes and services go, so a
    // late answer finds nothing half torn down. The order within a stage is left open: both cancel
    // parts are compared with the wait, not with each other.
    EXPECT_LT(at("cancel-work/web transfers"), at("await-work/network"));
    EXPECT_LT(at("cancel-work/backend calls"), at("await-work/network"));
    EXPECT_LT(at("await-work/network"), at("scenes/engine"));
    EXPECT_LT(at("scenes/engine"), at("services/auth"));
    EXPECT_LT(at("services/preferences"), at("game-statics/round statics"));
    EXPECT_LT(at("game-statics/crate catalogue"), at("registries/templates"));
}

}  // namespace
