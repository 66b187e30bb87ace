#pragma once
// Opens a scene by name: what the simple menus' buttons are bound to.
#include <string>

#include "engine/core/Component.h"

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

// Hides its object at the round's first tap.
class TapHint : public qe::ComponentT<TapHint> {
  public:
    static constexpr const char* kTypeName = "TapHint";
    void update() override;
};

}  // namespace quillo::scenes
