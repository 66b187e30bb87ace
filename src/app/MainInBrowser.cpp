// The game in a browser: the same start as the desktop's, then one frame per animation frame
// of the page. The page passes its address's query as the command line (?automation&seed=3);
// with --automation the driver's requests come through quillo_request() and frames run only
// inside them, as on the desktop.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include "app/App.h"
#include "app/Driver.h"
#include "app/Options.h"
#include "engine/audio/Output.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Presenter.h"
#include "engine/ui/UiSystem.h"
#include "engine/window/Window.h"
#include "platform/backend/OnlineSettings.h"
#include "platform/googlesignin/GoogleSignIn.h"
#include "platform/l10n/L10n.h"
#include "platform/system/Application.h"

extern "C" {
int quillo_open_url(const char* url, int keepOpener);
}

namespace quillo::app {
namespace {

struct Game {
    Options opt;
    qe::Engine engine;
    qe::window::Window window;
    qe::render::Presenter presenter;
    std::unique_ptr<Driver> driver;
    double last = -1;
    bool drawn = false;
};
Game* gGame = nullptr;

double nowSeconds() {
    return emscripten_get_now() / 1000.0;
}

// One animation frame: the events, then a frame of the time that passed (a stall, or a tab
// that was hidden, is no time jump). A driven game runs frames only inside its requests.
void animationFrame() {
    Game& g = *gGame;
    // Touches wait in the window's input feed for the next frame (a driven one, too).
    g.window.pumpEvents();
    if (g.driver) return;
    double now = nowSeconds();
    double dt = g.last < 0 ? 1.0 / 60 : std::min(now - g.last, 0.1);
    g.last = now;
    g.engine.frame(dt);
    if (!g.drawn) {
        g.drawn = true;
        // The first frame on screen that takes a touch (the start-up bench waits for it).
        EM_ASM(window.quilloFirstFrame = performance.now(););
        // A browser plays sound only after a touch: the output can wait for the first frame.
        qe::audio::openOutput();
    }
    if (qe::Application::quitRequested()) emscripten_cancel_main_loop();
}

// The page's own origin: the backend serves the game.
std::string pageOrigin() {
    char* origin = reinterpret_cast<char*>(EM_ASM_INT({ return allocateUTF8(location.origin); }));
    std::string out = origin;
    free(origin);
    return out;
}

}  // namespace
}  // namespace quillo::app

using namespace quillo::app;

// The driver's entry point: a JSON request in, its reply out; empty while an advance waits
// for the network (the page then calls quillo_resume() until it answers). The text returned
// stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quillo_request(const char* line) {
    static std::string reply;
    if (!gGame || !gGame->driver)
        return reply = R"({"ok":false,"error":"not driven"})", reply.c_str();
    reply = gGame->driver->begin(line);
    return reply.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* quillo_resume() {
    static std::string reply;
    reply = gGame && gGame->driver ? gGame->driver->resume() : std::string();
    return reply.c_str();
}

int main(int argc, char** argv) {
    static Game game;
    gGame = &game;
    Options& opt = game.opt;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::string err = parseOptions(args, opt); !err.empty()) {
        std::cerr << "quillomar: " << err << "\n";
        return 2;
    }
    // The data folder is the page's IndexedDB (mounted and loaded by the page before main).
    opt.dataDir = "/data";
    registerScenes();
    int first = startScene(opt);
    if (first < 0) {
        std::cerr << "quillomar: --scene " << opt.scene << ": no such scene; the scenes are "
                  << knownScenes() << "\n";
        return 2;
    }
    if (!game.window.open("Quillomar")) {
        std::cerr << "quillomar: cannot draw in this page: " << game.window.error() << "\n";
        return 1;
    }
    if (int rc = prepare(opt)) return rc;
    quillo::backend::applyOnlineDefaults(opt.backendUrl.empty() ? pageOrigin() : opt.backendUrl);

    qe::L10n::reset();
    qe::ui::install(game.engine);
    game.presenter.attach(game.engine, game.window);
    qe::Application::setOpener(
        [](const std::string& url) { return quillo_open_url(url.c_str(), 0) != 0; });
    if (opt.automation) {
        Driver::Hooks hooks;
        hooks.screenshot = [](const std::string& path, int width, int height) {
            return gGame->presenter.screenshot(qe::SceneManager::active(), path, width, height);
        };
        // Measured frames (--frame-stats) end when the GPU has drawn them, not when the
        // drawing was only handed over.
        if (opt.frameStats) hooks.afterFrame = [] { glFinish(); };
        game.driver = std::make_unique<Driver>(game.engine, hooks);
        qe::audio::openOutput();
        quillo::googlesignin::GoogleSignIn::setBrowser([](const std::string& url) {
            gGame->driver->pageOpened(url);
            return quillo_open_url(url.c_str(), 1) != 0;
        });
    } else {
        quillo::googlesignin::GoogleSignIn::setBrowser(
            [](const std::string& url) { return quillo_open_url(url.c_str(), 1) != 0; });
    }
    game.engine.enter(first);
    EM_ASM(if (Module.quilloStarted) Module.quilloStarted(););
    emscripten_set_main_loop(animationFrame, 0, false);
    return 0;
}
