#pragma once
// The game's window and its event pump. One Window per program; headless runs never open it.
//
// The game view is the whole window while the window is portrait up to 3:4; a wider window gets
// side bars and a 3:4 game view in the middle, so a portrait game never stretches across a
// desktop screen. The view's size is Screen's; pointer positions are given in its pixels.
#include <memory>
#include <string>

struct SDL_Renderer;

namespace qe::window {

// The game view's place in a window of that many drawable pixels.
struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
};
ViewRect fitView(int windowW, int windowH);

class Window {
  public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the portrait, resizable window sized to fit the display. Returns false when there
    // is no display (error() says why).
    bool open(const std::string& title);
    bool isOpen() const;
    void close();
    const std::string& error() const;

    // Feeds the window's events through InputFeed and size changes to Screen. False once the
    // window was asked to close. Without a window it does nothing and returns true.
    bool pumpEvents();

    // What the renderer draws on: the window's drawing context and the game view in it.
    SDL_Renderer* canvas() const;
    ViewRect view() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qe::window
