#pragma once
// The engine: runs one frame at a time, in this order (the whole frame is Engine::frame):
//   1. input is polled; "went down" flags hold for this frame only
//   2. fixed steps while the scaled-time accumulator holds 0.02 s: fixedUpdate of every enabled
//      component, then the scene's systems step (physics: one Box2D step), then the callbacks
//      of that step (physics: triggers and collisions)
//   3. completions posted from background threads run
//   4. update of every enabled component
//   5. routines resume whose wait is over; delayed calls fire
//   6. queued destroys take effect; a pending scene load switches scenes
//   7. the frame is drawn (skipped headless)
// `start` runs once before a component's first fixed step or update.
//
// Process-wide state (time, input, scenes, routines…) is reset for tests by
// ProcessState::resetAll(), not by making a new engine.
#include <functional>
#include <string>
#include <vector>

namespace qe {

class Component;
class Object;
class Scene;

class Engine {
  public:
    static constexpr double kHeadlessFrame = 1.0 / 60.0;
    static constexpr int kMaxFixedStepsPerFrame = 8;

    Engine() = default;
    // Ends the loaded scene (its components get onDisable and onDestroy).
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Loads a scene at once, outside any frame: the first scene of a run.
    void enter(int buildIndex);
    void frame(double unscaledDelta = kHeadlessFrame);
    // Runs headless frames for `seconds` of unscaled time.
    void advance(double seconds);

    // Presentation hooks: after input (UI hit-testing) and the draw of step 7.
    void addAfterInput(std::function<void()> fn) { afterInput_.push_back(std::move(fn)); }
    void setDraw(std::function<void(Scene&)> fn) { draw_ = std::move(fn); }

  private:
    friend class Component;
    friend void destroy(Object* obj);

    void fixedSteps(Scene& scene);
    static void processDestroys();
    static void queueDestroy(Object& obj);
    // Delayed calls by name (Component::invoke), fired in step 5.
    static void addInvocation(Component& c, const std::string& name, double at);
    static void cancelInvocations(const Component& c, const std::string& name);
    static bool hasInvocation(const Component& c, const std::string& name);
    static void stepInvocations();
    // Everything the engine keeps for the process, as at program start (registered with
    // ProcessState).
    static void resetState();
    static const bool registered_;

    std::vector<std::function<void()>> afterInput_;
    std::function<void(Scene&)> draw_;
    std::vector<Component*> batch_;
};

}  // namespace qe
