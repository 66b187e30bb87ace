#include "round/Hoops.h"

#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Scene.h"

namespace quillo::round {

int ringManager::tch = 0;

namespace {
[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::GameStatics, "rim touch", [] { ringManager::tch = 0; });
}  // namespace

void ringManager::describe(qe::Fields& f) {
    f.field("bound", bound);
    f.field("dad", dad);
    f.field("gm", gm);
    f.field("explosion", explosion);
    f.field("sound", sound);
    f.statics([&] { f.field("tch", tch); });
}

void ringManager::start() {
    if (qe::Object* o = qe::find("obstacleManager"))
        gm = qe::Ref<gameManager>(o->getComponent<gameManager>());
    if (qe::Object* o = qe::find("soundManager"))
        sound = qe::Ref<qe::AudioSource>(o->getComponent<qe::AudioSource>());
}

void ringManager::onTriggerEnter(qe::Object& other) {
    if (!other.compareTag("ball")) return;
    if (bound) bound->setActive(false);
    // A touched pass adds 1 and uses up the flag. With combo at 1, the next clean pass raises it
    // to 2 and adds 2, the one after adds 3.
    if (tch != 0) {
        tch = 0;
        gameManager::score += 1;
    } else {
        gameManager::combo += 1;
        gameManager::score += gameManager::combo;
    }
    gm->showScore(gameManager::score);
    gm->showCombo(gameManager::combo);
    startRoutine(desactivation());
}

qe::Routine ringManager::desactivation() {
    co_await qe::Wait(0.2f);
    if (sound) sound->play();
    if (dad) dad->setActive(false);
    if (explosion) explosion->setActive(true);
}

void touchCounter::onTriggerEnter(qe::Object& other) {
    if (!other.compareTag("ball")) return;
    ringManager::tch = 1;
    gameManager::combo = 1;
    startRoutine(dunk());
}

// A touch that no pass uses up expires here, so a later pass can count as clean.
qe::Routine touchCounter::dunk() {
    co_await qe::Wait(1.0f);
    ringManager::tch = 0;
}

void ring2::describe(qe::Fields& f) {
    f.field("col", col);
}
void ring2::onTriggerEnter(qe::Object& other) {
    if (other.compareTag("ball") && col) col->setEnabled(false);
}

void ring3::describe(qe::Fields& f) {
    f.field("col", col);
}
void ring3::onTriggerEnter(qe::Object& other) {
    if (other.compareTag("ball") && col) col->setEnabled(true);
}

}  // namespace quillo::round
