#pragma once
// The window and everything drawn to it. One Presenter per program.
//
// World view: the game view is the whole window while the window is portrait up to 3:4; a wider
// window gets side bars and a 3:4 game view in the middle, so a portrait game never stretches
// across a desktop screen. Inside the game view the camera keeps its height (orthographicSize)
// and shows more or less world sideways, down to its minimum width (Camera.h); the UI canvas
// scales uniformly and its widgets stay anchored to the game view's edges (Canvas.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qe {
class Engine;
class Scene;
}  // namespace qe

namespace qe::render {

// Pixels of an offscreen frame, rows top to bottom, 0xAARRGGBB.
struct Frame {
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    uint32_t at(int x, int yFromTop) const {
        return argb[size_t(yFromTop) * size_t(w) + size_t(x)];
    }
};

// The game view's place in a window of that many drawable pixels.
struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
};
ViewRect fitView(int windowW, int windowH);

class Presenter {
  public:
    static constexpr int kShotWidth = 720, kShotHeight = 1280;

    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Opens the portrait, resizable game window sized to fit the display. Returns false when
    // there is no display (error() says why); headless runs simply never call it.
    bool openWindow(const std::string& title);
    bool hasWindow() const;
    void closeWindow();
    const std::string& error() const;

    // Installs the UI pass after input and, with a window, the engine's draw step.
    void attach(Engine& engine);

    // Feeds window events to Input (pointer in game-view pixels, origin bottom-left, y up; keys),
    // typing to the focused text input, and size changes to Screen. False once the window was
    // asked to close. Without a window it does nothing and returns true.
    bool pumpEvents();

    // Draws the scene to the window and shows it.
    void drawFrame(Scene& scene);

    // Renders the scene offscreen (720×1280 unless another size is given) and writes a PNG.
    // Works without a display. Returns an error text, empty on success.
    std::string screenshot(Scene& scene, const std::string& path, int w = kShotWidth,
                           int h = kShotHeight);
    // The same offscreen render, returned as pixels (tests, benchmarks).
    Frame renderOffscreen(Scene& scene, int w = kShotWidth, int h = kShotHeight);
    // Only the offscreen drawing, nothing read back (benchmarks).
    bool drawOffscreen(Scene& scene, int w = kShotWidth, int h = kShotHeight);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qe::render
