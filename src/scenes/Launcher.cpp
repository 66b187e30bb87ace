#include "scenes/Launcher.h"

#include "engine/core/Input.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"

namespace quillo::scenes {

void Launcher::describe(qe::Fields& f) {
    f.field("scene", scene);
    f.field("autoAfter", autoAfter);
    f.op("play", [this] { play(); });
}

void Launcher::start() {
    if (autoAfter >= 0) invoke("play", autoAfter);
}

void Launcher::play() {
    qe::SceneManager::load(scene);
}

void TapHint::update() {
    if (qe::Input::getMouseButtonDown(0) || qe::Input::getKeyDown(qe::Key::Space))
        object().setActive(false);
}

}  // namespace quillo::scenes
