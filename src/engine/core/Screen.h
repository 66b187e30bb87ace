#pragma once
// The game view's size in pixels (the window's drawable area; 720×1280 headless).
namespace qe {

class Screen {
  public:
    static constexpr int kDefaultWidth = 720, kDefaultHeight = 1280;
    static int width() { return size().w; }
    static int height() { return size().h; }
    static void set(int w, int h) { size() = {w, h}; }

  private:
    struct Size {
        int w = kDefaultWidth, h = kDefaultHeight;
    };
    static Size& size() {
        static Size s;
        return s;
    }
};

}  // namespace qe
