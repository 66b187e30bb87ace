/*
 * Loads a scene by name, through the "play" op or after a delay, and hides the tap hint on a
 * press.
 */
#include "scenes/Launcher.h"

#include "platform/engine/Input.h"
#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"

namespace quillo::scenes {

void Launcher::describe(qe::Fields& f) {
    f.field("scene", scene);
    f.field("autoAfter", autoAfter);
    f.op("play", [this] { play(); });
}

void Launcher::start() {
    // Zero counts as a delay too; only a negative value turns this off.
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
