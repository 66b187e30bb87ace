#include "app/App.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/BotRun.h"
#include "app/Driver.h"
#include "app/EmbeddedBackend.h"
#include "app/Options.h"
#include "app/Sandbox.h"
#include "platform/audio/Output.h"
#include "platform/backend/OnlineSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"
#include "platform/l10n/L10n.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Presenter.h"
#include "scenes/Scenes.h"

namespace quillo::app {
namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}

// Settings every part of the app can rely on.
void applySettings(const Options& o) {
    qe::Settings::setDefault("DataDir", o.dataDir);
#ifdef QUILLO_ASSETS_DIR
    qe::Settings::setDefault("AssetsDir", QUILLO_ASSETS_DIR);
#endif
    if (!o.lang.empty()) qe::Settings::set("Language", o.lang);
}

int startScene(const Options& o) {
    if (o.scene.empty()) return scenes::kStartupScene;
    int index = qe::SceneManager::sceneIndex(o.scene);
    if (index >= 0) return index;
    try {
        size_t used = 0;
        int i = std::stoi(o.scene, &used);
        if (used == o.scene.size() && i >= 0 && i < qe::SceneManager::sceneCount()) return i;
    } catch (...) {
    }
    return -1;
}

}  // namespace

int run(int argc, char** argv) {
    Options opt;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::string err = parseOptions(args, opt); !err.empty()) {
        std::cerr << "quillomar: " << err << "\n" << usage();
        return 2;
    }
    if (opt.help) {
        std::cout << usage();
        return 0;
    }

    std::error_code ec;
    std::filesystem::create_directories(opt.dataDir, ec);
    if (ec) {
        std::cerr << "quillomar: cannot create data folder " << opt.dataDir << ": " << ec.message()
                  << "\n";
        return 1;
    }
    qe::Log::setFile(opt.dataDir + "/quillomar.log");

    if (!opt.configFile.empty()) {
        if (std::string err = qe::Settings::loadFile(opt.configFile); !err.empty()) {
            std::cerr << "quillomar: " << err << "\n";
            return 2;
        }
    }
    for (auto& kv : opt.sets) qe::Settings::parseAssignment(kv);
    applySettings(opt);
    if (opt.seed) qe::Random::seed(*opt.seed);
    qe::Prefs::open(opt.dataDir + "/prefs.sqlite");

    // The game always speaks HTTP to a real backend: ours, in-process, unless one was named.
    std::unique_ptr<EmbeddedBackend> embedded;
    if (opt.backendUrl.empty()) {
        try {
            embedded = std::make_unique<EmbeddedBackend>(opt.dataDir);
        } catch (const std::exception& e) {
            qe::Log::error(std::string("embedded backend did not start: ") + e.what());
        }
    } else {
        backend::applyOnlineDefaults(opt.backendUrl);
    }

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    if (opt.botRounds > 0) {
        int rc = runBot(opt.botRounds, opt.seed.value_or(1), opt.policy);
        return rc;
    }

    scenes::registerAll();
    qe::SceneManager::registerScene("sandbox", buildSandbox);

    qe::L10n::reset();  // picks up --lang
    qe::Engine engine;
    qe::render::Presenter presenter;
    bool window = !opt.headless && presenter.openWindow("Quillomar");
    if (!opt.headless && !window)
        qe::Log::warning("no window (" + presenter.error() + "); running headless");
    presenter.attach(engine);
    // Headless runs use the dummy driver; a window gets the real device when there is one.
    if (!window) setenv("SDL_AUDIODRIVER", "dummy", 0);
    qe::audio::openOutput();

    int first = startScene(opt);
    if (first < 0) {
        std::cerr << "quillomar: no scene " << opt.scene << "\n";
        return 2;
    }
    engine.enter(first);

    if (opt.automation) {
        Driver::Hooks hooks;
        hooks.screenshot = [&](const std::string& path) {
            return presenter.screenshot(qe::SceneManager::active(), path);
        };
        if (window)
            hooks.afterFrame = [&] {
                if (!presenter.pumpEvents()) gStop = 1;
            };
        Driver driver(engine, hooks);
        int rc = driver.run(std::cin, std::cout);
        qe::audio::closeOutput();
        return rc;
    }

    if (!window) {
        // Headless without the driver: run frames for the asked time, or until stopped.
        long frames = opt.seconds < 0 ? -1 : long(opt.seconds / qe::Engine::kHeadlessFrame + 0.5);
        for (long i = 0; !gStop && (frames < 0 || i < frames); ++i) engine.frame();
        qe::audio::closeOutput();
        return 0;
    }

    // The window: real time, capped at 60 frames a second (the draw is the engine's step 7).
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const auto frameBudget = std::chrono::microseconds(16667);
    while (!gStop && presenter.pumpEvents()) {
        auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        engine.frame(std::min(dt, 0.1));  // a long stall (window dragged) is not a time jump
        auto spent = Clock::now() - now;
        if (spent < frameBudget) std::this_thread::sleep_for(frameBudget - spent);
        if (opt.seconds >= 0 && qe::Time::unscaledTime() >= opt.seconds) break;
    }
    qe::audio::closeOutput();
    return 0;
}

}  // namespace quillo::app
