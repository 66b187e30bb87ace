#pragma once
// The round's pause panel: time stops while it is open (physics, waits, movers), the frame loop
// goes on.
#include "engine/core/Component.h"

namespace quillo::round {

class PauseMenu : public qe::ComponentT<PauseMenu> {
  public:
    static constexpr const char* kTypeName = "PauseMenu";
    qe::ObjRef pauseMenu;
    int homeScene = 1;  // the build index the panel's home button leaves for

    void describe(qe::Fields& f) override;
    void Pause();
    void Resume();
    // Leaves for that scene; the round's score is kept, so the next round counts on from it.
    void Home(int sceneID);
};

}  // namespace quillo::round
