/*
 * Ends the round when anything enters the trigger: it hides the ball and the light object, hands
 * over to gameManager's loseMenus and plays the sound. References are looked up by object name in
 * start, and an empty one is skipped.
 */
#include "round/destructor.h"

#include "engine/core/Object.h"
#include "engine/core/Scene.h"

namespace quillo::round {

void destructor::describe(qe::Fields& f) {
    f.field("ball", ball);
    f.field("light", light);
    f.field("gm", gm);
    f.field("d", d);
}

void destructor::start() {
    if (qe::Object* o = qe::find("soundManager3"))
        d = qe::Ref<qe::AudioSource>(o->getComponent<qe::AudioSource>());
    ball = qe::ObjRef(qe::find("ball"));
    light = qe::ObjRef(qe::find("lightball"));
    if (qe::Object* o = qe::find("obstacleManager"))
        gm = qe::Ref<gameManager>(o->getComponent<gameManager>());
}

void destructor::onTriggerEnter(qe::Object&) {
    if (ball) ball->setActive(false);
    if (light) light->setActive(false);
    if (gm) gm->loseMenus();
    if (d) d->play();
}

}  // namespace quillo::round
