#pragma once
// The engine: runs one frame at a time, in this order (the whole frame is Engine::frame):
//   1. input is polled; "went down" flags hold for this frame only
//   2. fixed steps while the scaled-time accumulator holds 0.02 s: fixedUpdate of every enabled
//      component, one physics step, then the trigger and collision callbacks of that step
//   3. completions posted from background threads run
//   4. update of every enabled component
//   5. routines resume whose wait is over; delayed calls fire
//   6. queued destroys take effect; a pending scene load switches scenes
//   7. the frame is drawn (skipped headless)
// `start` runs once before a component's first fixed step or update.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"

namespace qe {

class Scene;

class Engine {
  public:
    static constexpr double kHeadlessFrame = 1.0 / 60.0;
    static constexpr int kMaxFixedStepsPerFrame = 8;

    // Resets the process-wide engine state (time, input, routines, scenes stay registered).
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    static Engine* current();

    void frame(double unscaledDelta = kHeadlessFrame);
    // Runs headless frames for `seconds` of unscaled time.
    void advance(double seconds);

    // Presentation hooks: after input (UI hit-testing) and the draw of step 7.
    void addAfterInput(std::function<void()> fn) { afterInput_.push_back(std::move(fn)); }
    void setDraw(std::function<void(Scene&)> fn) { draw_ = std::move(fn); }

    template <class F>
    static void callHook(Component& c, const char* hook, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::error(std::string(c.typeName()) + "." + hook + ": " + e.what());
        } catch (...) {
            Log::error(std::string(c.typeName()) + "." + hook + ": unknown exception");
        }
    }

    static void queueDestroy(Object& obj);
    static void stepInvocations();
    static void clearInvocations();

  private:
    void fixedSteps(Scene& scene);
    void processDestroys();

    std::vector<std::function<void()>> afterInput_;
    std::function<void(Scene&)> draw_;
    std::vector<Component*> batch_;
};

}  // namespace qe
