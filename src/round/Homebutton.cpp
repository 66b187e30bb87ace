#include "round/Homebutton.h"

#include "engine/core/Scene.h"

namespace quillo::round {

void Homebutton::describe(qe::Fields& f) {
    f.op("home", [this] { home(); });
}

void Homebutton::home() {
    qe::SceneManager::load("home");
}

}  // namespace quillo::round
