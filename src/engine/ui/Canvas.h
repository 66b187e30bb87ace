#pragma once
// The UI canvas: reference pixels (720×1280) scaled uniformly so the reference area always fits
// the game view; the canvas is as large as the view in reference pixels, so it is 720 wide or
// 1280 tall and longer in the other direction on views of another aspect.
#include "engine/core/Math.h"
#include "engine/core/Screen.h"

namespace qe {

class Canvas {
  public:
    static constexpr float kRefWidth = 720, kRefHeight = 1280;
    // Game-view pixels per reference pixel.
    static float scale() {
        float w = float(Screen::width()), h = float(Screen::height());
        float s = std::min(w / kRefWidth, h / kRefHeight);
        return s > 0 ? s : 1;
    }
    // The canvas in reference pixels.
    static Vec2 size() {
        return {float(Screen::width()) / scale(), float(Screen::height()) / scale()};
    }
    // Game-view pixels (origin bottom-left) to canvas reference pixels, and back.
    static Vec2 fromScreen(Vec2 px) { return px / scale(); }
    static Vec2 toScreen(Vec2 ref) { return ref * scale(); }
};

}  // namespace qe
