#include "app/App.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <thread>

#include "app/BotRun.h"
#include "app/Driver.h"
#include "app/EmbeddedBackend.h"
#include "app/FrameStats.h"
#include "app/Options.h"
#include "engine/audio/Output.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/core/Version.h"
#include "engine/render/Presenter.h"
#include "engine/ui/UiSystem.h"
#include "engine/window/Window.h"
#include "platform/backend/OnlineSettings.h"
#include "platform/googlesignin/GoogleSignIn.h"
#include "platform/l10n/L10n.h"
#include "platform/system/Application.h"
#include "scenes/Scenes.h"

namespace quillo::app {
namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Frames in real time at 60 a second, each of `dt` (or the real time passed when dt is 0),
// until stopped or `seconds` have passed. Sleeps between frames: an idle game costs no core.
void realTimeLoop(qe::Engine& engine, const std::function<bool()>& pump, double fixedDt,
                  double seconds, FrameStats* stats) {
    const auto frameBudget = std::chrono::microseconds(16667);
    auto last = Clock::now();
    auto next = last;
    bool first = true;
    while (!gStop && !qe::Application::quitRequested() && pump()) {
        auto start = Clock::now();
        double interval = first ? 0 : std::chrono::duration<double>(start - last).count();
        last = start;
        // A long stall (window dragged) is not a time jump.
        engine.frame(fixedDt > 0 ? fixedDt : std::min(first ? 1.0 / 60 : interval, 0.1));
        if (stats && !first) stats->add(interval, secondsSince(start));
        first = false;
        if (seconds >= 0 && qe::Time::unscaledTime() >= seconds) break;
        next += frameBudget;
        if (next < Clock::now() - std::chrono::milliseconds(250)) next = Clock::now();  // behind
        std::this_thread::sleep_until(next);
    }
}

// `--bot N --watch`: the bot's rounds in the window, each frame in real time.
int watchBot(const Options& opt, qe::Engine& engine, qe::window::Window& gameWindow) {
    FrameStats stats;
    auto frameStart = Clock::now(), lastDone = frameStart, next = frameStart;
    bool first = true;
    int rc = runBot(engine, opt.botRounds, opt.seed.value_or(1), opt.policy, [&] {
        auto done = Clock::now();  // the frame is over, its drawing presented
        if (opt.frameStats && !first)
            stats.add(std::chrono::duration<double>(done - lastDone).count(),
                      std::chrono::duration<double>(done - frameStart).count());
        first = false;
        lastDone = done;
        next += std::chrono::microseconds(16667);
        if (next < Clock::now() - std::chrono::milliseconds(250)) next = Clock::now();  // behind
        std::this_thread::sleep_until(next);
        frameStart = Clock::now();
        return !gStop && gameWindow.pumpEvents();
    });
    qe::audio::closeOutput();
    if (opt.frameStats) qe::Log::info("frame stats: " + stats.summary());
    return rc;
}

// The game always speaks HTTP to a real backend: ours, in-process, unless one was named.
std::unique_ptr<EmbeddedBackend> startBackend(const Options& opt) {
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
    return embedded;
}

// Runs the frames the options ask for: driven, in the window, or headless. Returns the exit code.
int play(const Options& opt, qe::Engine& engine, qe::window::Window& gameWindow,
         qe::render::Presenter& presenter) {
    const bool window = gameWindow.isOpen();
    int rc = 0;
    FrameStats stats;
    if (opt.automation) {
        Driver::Hooks hooks;
        hooks.screenshot = [&](const std::string& path, int width, int height) {
            return presenter.screenshot(qe::SceneManager::active(), path, width, height);
        };
        if (window)
            hooks.afterFrame = [&] {
                if (!gameWindow.pumpEvents()) gStop = 1;
            };
        Driver driver(engine, hooks);
        // The driver is the browser: its requests fill the sign-in page over HTTP.
        googlesignin::GoogleSignIn::setBrowser([&driver](const std::string& url) {
            driver.pageOpened(url);
            return true;
        });
        rc = driver.run(std::cin, std::cout);
    } else if (window) {
        realTimeLoop(
            engine, [&] { return gameWindow.pumpEvents(); }, 0, opt.seconds,
            opt.frameStats ? &stats : nullptr);
    } else if (opt.seconds >= 0) {
        // Headless for a given time: its frames as fast as they go.
        long frames = long(opt.seconds / qe::Engine::kHeadlessFrame + 0.5);
        for (long i = 0; !gStop && !qe::Application::quitRequested() && i < frames; ++i) {
            auto start = Clock::now();
            engine.frame();
            if (opt.frameStats) stats.add(qe::Engine::kHeadlessFrame, secondsSince(start));
        }
    } else {
        // Headless until stopped: frames of exactly 1/60 s, paced in real time.
        realTimeLoop(
            engine, [] { return true; }, qe::Engine::kHeadlessFrame, -1,
            opt.frameStats ? &stats : nullptr);
    }
    if (opt.frameStats) qe::Log::info("frame stats: " + stats.summary());
    return rc;
}

}  // namespace

int run(int argc, char** argv) {
    Options opt;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::string err = parseOptions(args, opt); !err.empty()) {
        std::cerr << "quillomar: " << err << "\n";
        return 2;
    }
    if (opt.help) {
        std::cout << usage();
        return 0;
    }
    if (opt.version) {
        std::cout << "quillomar " << qe::kVersion << "\n";
        return 0;
    }

    // Scenes first: a start scene that does not exist is refused before anything starts.
    registerScenes();
    int first = startScene(opt);
    if (first < 0) {
        std::cerr << "quillomar: --scene " << opt.scene << ": no such scene; the scenes are "
                  << knownScenes() << "\n";
        return 2;
    }

    qe::Engine engine;
    qe::window::Window gameWindow;
    qe::render::Presenter presenter;
    bool window = false;
    if (!opt.headless && (opt.botRounds == 0 || opt.watch)) {
        window = gameWindow.open("Quillomar");
        if (!window) {
            std::cerr << "quillomar: cannot open the game's window: " << gameWindow.error()
                      << "\nWithout a display, run headless: quillomar --headless --bot N plays "
                         "N rounds,\nquillomar --headless --automation drives the game by JSON "
                         "lines on stdin (see --help).\n";
            return 1;
        }
    }

    if (int rc = prepare(opt)) return rc;
    // A bot's rounds write only the ad requests they make, nothing a player needs to outlast a
    // power cut: waiting at each for the disk would take most of the run.
    if (opt.botRounds > 0) qe::Settings::setDefault("Backend.FullSync", "false");
    std::unique_ptr<EmbeddedBackend> embedded = startBackend(opt);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    if (opt.botRounds > 0 && !window)
        return runBot(engine, opt.botRounds, opt.seed.value_or(1), opt.policy);

    qe::L10n::reset();  // picks up --lang
    qe::ui::install(engine);
    presenter.attach(engine, gameWindow);
    // Headless runs use the dummy driver; a window gets the real device when there is one.
    if (!window) setenv("SDL_AUDIODRIVER", "dummy", 0);
    qe::audio::openOutput();
    // Addresses open in the system browser only where someone can see it.
    if (window)
        qe::Application::setOpener(
            [](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });
    if (opt.botRounds > 0) return watchBot(opt, engine, gameWindow);
    engine.enter(first);

    int rc = play(opt, engine, gameWindow, presenter);
    qe::audio::closeOutput();
    return rc;
}

}  // namespace quillo::app
