#pragma once
// Opens a scene by name: what the simple menus' buttons are bound to.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Refs.h"

namespace quillo::scenes {

class Launcher : public qe::ComponentT<Launcher> {
  public:
    static constexpr const char* kTypeName = "Launcher";
    std::string scene = "main";
    float autoAfter = -1;  // seconds; opens the scene by itself when not negative

    void describe(qe::Fields& f) override;
    void start() override;
    void play();
};

// Shows `hint` while the round's ball waits for a tap: before the first one, and again after a
// revive has put the ball back, held, until the tap that kicks it.
class TapHint : public qe::ComponentT<TapHint> {
  public:
    static constexpr const char* kTypeName = "TapHint";
    qe::ObjRef hint;
    void describe(qe::Fields& f) override;
    void update() override;
};

}  // namespace quillo::scenes
