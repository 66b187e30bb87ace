#pragma once
// Buttons on the home panel that open the account screens, and their close buttons.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace quillo::scenes::home {

// Shows and hides one screen; each screen has its own type so the driver's bindings
// ("GoogleScreen.Open", "ConsoleScreen.Open") name one button each.
template <class D>
class ScreenDoor : public qe::ComponentT<D> {
  public:
    qe::ObjRef screen;
    void describe(qe::Fields& f) override {
        f.field("screen", screen);
        f.op("Open", [this] { set(true); });
        f.op("Close", [this] { set(false); });
    }

  private:
    void set(bool on) {
        if (screen) screen->setActive(on);
    }
};

class GoogleScreen : public ScreenDoor<GoogleScreen> {
  public:
    static constexpr const char* kTypeName = "GoogleScreen";
};

class ConsoleScreen : public ScreenDoor<ConsoleScreen> {
  public:
    static constexpr const char* kTypeName = "ConsoleScreen";
};

}  // namespace quillo::scenes::home
