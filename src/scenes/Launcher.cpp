/*
 * Opens a scene on request or after a delay, and shows a hint according to the state of the ball,
 * which it looks up again each frame.
 */
#include "scenes/Launcher.h"

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/physics/RigidBody2D.h"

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

void TapHint::describe(qe::Fields& f) {
    f.field("hint", hint);
}

void TapHint::update() {
    if (!hint) return;
    qe::Object* ball = qe::find("ball");
    auto* body = ball ? ball->getComponent<qe::RigidBody2D>() : nullptr;
    // A kinematic ball counts as waiting; with no ball or no body the hint is hidden.
    hint->setActive(body && ball->activeInHierarchy() && body->isKinematic());
}

}  // namespace quillo::scenes
