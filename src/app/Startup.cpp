/*
 * Carries the parsed options into the engine before the first scene runs. registerScenes() has to
 * come before startScene() and knownScenes(), which read the registered list. prepare() then sets
 * up the folder, log, settings, random seed and preferences, and returns an exit code, 0 meaning
 * go on.
 */
#include <charconv>
#include <filesystem>
#include <iostream>

#include "app/App.h"
#include "app/PromoArt.h"
#include "app/Sandbox.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "platform/prefs/Prefs.h"
#include "scenes/Scenes.h"

namespace quillo::app {
namespace {

// Settings every part of the app can rely on.
[[maybe_unused]] const bool kKeys = qe::Settings::declare({"DataDir", "AssetsDir"});

void applySettings(const Options& o) {
    qe::Settings::setDefault("DataDir", o.dataDir);
#ifdef QUILLO_ASSETS_DIR
    qe::Settings::setDefault("AssetsDir", QUILLO_ASSETS_DIR);
#endif
    // Runs after the config file and the --set values, so --lang replaces a Language from either.
    if (!o.lang.empty()) qe::Settings::set("Language", o.lang);
}

}  // namespace

int startScene(const Options& o) {
    if (o.scene.empty()) return scenes::kStartupScene;
    // Names are tried before numbers, so a scene whose name is a number is found by that name.
    int index = qe::SceneManager::sceneIndex(o.scene);
    if (index >= 0) return index;
    int i = -1;
    auto [end, ec] = std::from_chars(o.scene.data(), o.scene.data() + o.scene.size(), i);
    // The whole text must be an index in range; "2x" and "-1" both end in -1, which callers report
    // as an unknown scene.
    if (ec == std::errc() && end == o.scene.data() + o.scene.size() && i >= 0 &&
        i < qe::SceneManager::sceneCount())
        return i;
    return -1;
}

std::string knownScenes() {
    std::string out;
    for (int i = 0; i < qe::SceneManager::sceneCount(); ++i)
        out += (i ? ", " : "") + qe::SceneManager::sceneName(i) + " (" + std::to_string(i) + ")";
    return out;
}

void registerScenes() {
    scenes::registerAll();
    qe::SceneManager::registerScene("sandbox", buildSandbox);
    // The house cross-promotion pictures and the web app's icon are drawn from these
    // (tools/promo_art.sh).
    qe::SceneManager::registerScene("promo-balls", buildPromoBalls);
    qe::SceneManager::registerScene("promo-crates", buildPromoCrates);
    qe::SceneManager::registerScene("app-icon", buildAppIcon);
}

int prepare(const Options& opt) {
    std::error_code ec;
    // An existing folder is no error. This comes first because the log and the preferences are
    // opened inside it.
    std::filesystem::create_directories(opt.dataDir, ec);
    if (ec) {
        std::cerr << "quillomar: cannot create data folder " << opt.dataDir << ": " << ec.message()
                  << "\n";
        return 1;
    }
    qe::Log::setFile(opt.dataDir + "/quillomar.log");

    if (!opt.configFile.empty()) {
        if (std::string err = qe::Settings::loadFile(opt.configFile); !err.empty()) {
            std::cerr << "quillomar: --config " << err << "\n";
            return 2;
        }
    }
    for (auto& kv : opt.sets) qe::Settings::parseAssignment(kv);
    // Checked once the file and the --set values are in, so a misspelt key from either is
    // reported; start-up goes on.
    for (auto& key : qe::Settings::undeclared())
        qe::Log::warning("unknown setting " + key + " is ignored: nothing reads it");
    applySettings(opt);
    // Tests whether a seed was given, not its value, so --seed 0 seeds too.
    if (opt.seed) qe::Random::seed(*opt.seed);
    qe::Prefs::open(opt.dataDir + "/prefs.sqlite");
    return 0;
}

}  // namespace quillo::app
