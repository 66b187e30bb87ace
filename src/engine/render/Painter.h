#pragma once
// Drawing on one SDL renderer, in its pixels (origin top-left, y down). Shapes are rasterized
// once (Raster.h) and kept as textures; text is kept as one texture per piece; both caches drop
// what has not been drawn for a while. Internal to the presentation layer.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/core/Math.h"
#include "engine/render/Raster.h"
#include "engine/render/Text.h"
#include "engine/ui/Widget.h"

namespace qe::render {

inline SDL_Color sdlColor(Color c) {
    auto b = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

class Painter {
  public:
    explicit Painter(SDL_Renderer* r);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    SDL_Renderer* sdl() const { return r_; }
    void begin(int w, int h);
    void end();
    int width() const { return w_; }
    int height() const { return h_; }

    void clear(Color c);
    void fillRect(float x, float y, float w, float h, Color c);
    // A shape in its colours (look.color, or the gradient) whose origin lands at `at`, turned
    // `angle` degrees clockwise on screen and faded by `fade`.
    void shape(ShapeLook look, Vec2 at, float angle, float fade = 1, bool additive = false);
    // A vertical gradient over the whole target.
    void backdrop(Color bottom, Color top);
    // A registered texture centred at `centre`; false when there is no such texture.
    bool picture(const std::string& name, Vec2 centre, Vec2 size, float angle, Color tint,
                 bool flipX = false, bool flipY = false);
    // A soft round dot of diameter `d` (particles); the colour changes every frame, so it is
    // applied while copying.
    void dot(Vec2 centre, float d, Color c, bool additive);
    // A soft light of radius r, added to what is beneath.
    void glow(Vec2 centre, float r, Color c);
    // Text laid out by layoutText, its block's top-left at `topLeft`; lines aligned in `boxW`.
    void text(const TextLayout& layout, Vec2 topLeft, float boxW, TextAlign align, Color color,
              float alpha, bool shadow, float clipTop = -1e9f, float clipBottom = 1e9f);
    // Layouts are cached too (keyed by everything that shapes them).
    const TextLayout& layout(const TextLook& look);
    void clip(const SDL_Rect* r);

    size_t cachedShapes() const { return shapes_.size(); }
    size_t cachedTexts() const { return texts_.size(); }

  private:
    struct Entry {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        Vec2 origin;
        uint64_t used = 0;
        uint64_t version = 0;
    };
    SDL_Texture* upload(const uint32_t* argb, int w, int h);
    Entry* shapeEntry(const ShapeLook& look);
    Entry* textEntry(const std::string& text, int px, bool bold, int face, Color c, int shadow);
    void evict();

    SDL_Renderer* r_;
    // A software renderer turns textures slowly, so shapes are rasterized already turned.
    bool software_ = false;
    bool warnedHuge_ = false;
    int w_ = 0, h_ = 0;
    uint64_t frame_ = 0;
    size_t shapePixels_ = 0;
    std::unordered_map<uint64_t, Entry> shapes_;
    std::unordered_map<std::string, Entry> texts_;
    std::unordered_map<std::string, Entry> pictures_;
    struct CachedLayout {
        TextLayout layout;
        uint64_t used = 0;
    };
    std::unordered_map<std::string, CachedLayout> layouts_;
};

}  // namespace qe::render
