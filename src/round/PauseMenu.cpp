#include "round/PauseMenu.h"

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace quillo::round {

void PauseMenu::describe(qe::Fields& f) {
    f.field("pauseMenu", pauseMenu);
    f.field("homeScene", homeScene);
    f.op("Pause", [this] { Pause(); });
    f.op("Resume", [this] { Resume(); });
    f.op("Home", [this] { Home(homeScene); });
}

void PauseMenu::Pause() {
    if (pauseMenu) pauseMenu->setActive(true);
    qe::Time::setTimeScale(0);
}

void PauseMenu::Resume() {
    if (pauseMenu) pauseMenu->setActive(false);
    qe::Time::setTimeScale(1);
}

void PauseMenu::Home(int sceneID) {
    qe::SceneManager::load(sceneID);
    // Undoes the zero left by Pause, so the next scene does not start stopped.
    qe::Time::setTimeScale(1);
}

}  // namespace quillo::round
