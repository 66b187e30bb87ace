#pragma once
// Draws scenes: each frame into the window's game view, or offscreen into pictures. It only
// draws; the window and its input are the window module's (Window.h).
//
// World view: inside the game view (Window.h) the camera keeps its height (orthographicSize)
// and shows more or less world sideways, down to its minimum width (Camera.h); the UI canvas
// scales uniformly and its widgets stay anchored to the game view's edges (Canvas.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qe {
class Engine;
class Scene;
namespace window {
class Window;
}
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

class Presenter {
  public:
    static constexpr int kShotWidth = 720, kShotHeight = 1280;

    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // With the window open, the engine's draw step draws each frame into it. The window
    // outlives the engine's frames.
    void attach(Engine& engine, window::Window& window);
    // Draws the scene into the window's game view and shows it.
    void drawFrame(Scene& scene, window::Window& window);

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
