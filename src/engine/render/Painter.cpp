/*
 * Draws shapes, pictures and text through an SDL renderer, keeping what is costly to make as
 * textures. A drawing call builds a key from the look, finds or creates the cached entry, stamps
 * it with the current frame number, then sets the texture's tint, fade and blend mode and copies
 * it. Those settings stay on a shared texture, so each use sets them anew. Calls belong between
 * begin(), which advances the frame number, and end(), which uses the stamps to throw out what has
 * gone unused.
 */
#include "engine/render/Painter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Textures.h"

namespace qe::render {
namespace {

constexpr uint64_t kKeepFrames = 180;           // unused entries older than this may go
constexpr size_t kShapePixelBudget = 24 << 20;  // about 96 MB of shape textures
constexpr size_t kTextBudget = 1500;
constexpr float kMaxShapePixels = 6000;  // widest or tallest shape texture

// Sizes to a quarter pixel, angles to half a degree: near-equal shapes share a texture.
int32_t q(float v, float steps) {
    // With 4 steps a unit, 10.1 gives 40 and stands for 10.0, while 10.2 gives 41 and stands for
    // 10.25.
    return int32_t(std::lround(v * steps));
}

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    // Takes in all eight bytes of a value one after another, so the same numbers in another order
    // give another hash.
    void add(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= uint64_t(v >> (i * 8)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void add(Color c) {
        for (float v : {c.r, c.g, c.b, c.a}) add(q(std::clamp(v, 0.f, 1.f), 255));
    }
};

Color color8(Color c) {
    auto b = [](float v) { return float(q(std::clamp(v, 0.f, 1.f), 255)) / 255; };
    return Color{b(c.r), b(c.g), b(c.b), b(c.a)};
}

// The texture is drawn from these rounded values, so it does not depend on which of several
// near-equal looks came first. The steps have to match those in keyOf(): with a coarser key, looks
// that should differ would share a texture.
ShapeLook quantized(const ShapeLook& s) {
    ShapeLook o = s;
    auto px = [](float v) { return float(q(v, 4)) / 4; };
    o.w = px(s.w);
    o.h = px(s.h);
    o.radius = px(s.radius);
    o.thickness = px(s.thickness);
    o.arcFrom = float(q(s.arcFrom, 10)) / 10;
    o.arcTo = float(q(s.arcTo, 10)) / 10;
    for (Vec2& p : o.points) p = {px(p.x), px(p.y)};
    o.fill = float(q(std::clamp(s.fill, 0.f, 1.f), 1024)) / 1024;
    o.softness = float(q(s.softness, 100)) / 100;
    o.angle = float(q(s.angle, 2)) / 2;
    o.color = color8(s.color);
    o.color2 = color8(s.color2);
    return o;
}

// Arc ends, fill and second colour count only where the look uses them, so leftover values there
// do not split the cache. Only the hash is kept as the key, not the look, so a new field that
// changes the picture must be added here as well as in quantized().
uint64_t keyOf(const ShapeLook& s) {
    Hasher h;
    h.add(int(s.kind));
    for (float v : {s.w, s.h, s.radius, s.thickness}) h.add(q(v, 4));
    if (s.kind == ShapeKind::Arc) h.add(q(s.arcFrom, 10)), h.add(q(s.arcTo, 10));
    h.add(int64_t(s.points.size()));
    for (Vec2 p : s.points) h.add(q(p.x, 4)), h.add(q(p.y, 4));
    h.add(s.radialFill ? q(s.fill, 1024) : -1);
    h.add(q(s.softness, 100));
    h.add(q(s.angle, 2));
    h.add(s.gradient);
    h.add(s.color);
    if (s.gradient) h.add(s.color2);
    return h.h;
}

void fadeBy(SDL_Texture* t, float alpha) {
    // dot() tints textures from the same cache that shape() draws from, so the colour has to be
    // set back to white here.
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, Uint8(std::clamp(alpha, 0.f, 1.f) * 255.f + 0.5f));
}

void tintBy(SDL_Texture* t, Color c) {
    SDL_Color k = sdlColor(c);
    SDL_SetTextureColorMod(t, k.r, k.g, k.b);
    SDL_SetTextureAlphaMod(t, k.a);
}

}  // namespace

Painter::Painter(SDL_Renderer* r) : r_(r) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

Painter::~Painter() {
    // SDL frees a renderer's textures along with it, so the painter must be destroyed while its
    // renderer still exists.
    for (auto& [k, e] : shapes_) SDL_DestroyTexture(e.tex);
    for (auto& [k, e] : texts_) SDL_DestroyTexture(e.tex);
    for (auto& [k, e] : pictures_) SDL_DestroyTexture(e.tex);
}

void Painter::begin(int w, int h) {
    w_ = w;
    h_ = h;
    ++frame_;
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
}

void Painter::end() {
    // Runs after the drawing, when everything used in this frame has an age of 0 and cannot be
    // thrown out.
    evict();
}

void Painter::clear(Color c) {
    SDL_Color k = sdlColor(c);
    SDL_SetRenderDrawColor(r_, k.r, k.g, k.b, 255);
    SDL_RenderClear(r_);
}

void Painter::fillRect(float x, float y, float w, float h, Color c) {
    if (c.a <= 0 || w <= 0 || h <= 0) return;
    SDL_Color k = sdlColor(c);
    SDL_SetRenderDrawColor(r_, k.r, k.g, k.b, k.a);
    SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRectF(r_, &rect);
}

void Painter::backdrop(Color bottom, Color top) {
    // Rows of one colour each are plain fills, far cheaper than copying a picture.
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    int y = 0;
    SDL_Color run = sdlColor(top);
    // Equal rows gather into one band: if rows 0 to 3 match and row 4 differs, a band 4 rows high
    // is filled at y 0 and the next one starts at 4. The extra step at `h_` has no colour of its
    // own and only flushes the last band.
    for (int row = 1; row <= h_; ++row) {
        SDL_Color c{};
        if (row < h_) {
            float t = 1 - (float(row) + 0.5f) / float(std::max(1, h_));
            c = sdlColor(mix(bottom, top, t));
        }
        if (row < h_ && c.r == run.r && c.g == run.g && c.b == run.b) continue;
        SDL_SetRenderDrawColor(r_, run.r, run.g, run.b, 255);
        SDL_Rect band{0, y, w_, row - y};
        SDL_RenderFillRect(r_, &band);
        y = row;
        run = c;
    }
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
}

void Painter::clip(const SDL_Rect* r) {
    // A null rectangle turns clipping off.
    SDL_RenderSetClipRect(r_, r);
}

SDL_Texture* Painter::upload(const uint32_t* argb, int w, int h) {
    SDL_Texture* t =
        SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, argb, w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // Stretching in software is only fast without filtering.
    SDL_SetTextureScaleMode(t, software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return t;
}

Painter::Entry* Painter::shapeEntry(const ShapeLook& look) {
    uint64_t key = keyOf(look);
    auto it = shapes_.find(key);
    if (it == shapes_.end()) {
        Raster r = rasterize(quantized(look));
        Entry e;
        e.tex = upload(r.pixels.argb.data(), r.pixels.w, r.pixels.h);
        // Nothing is stored on failure, so the next call with this look tries again.
        if (!e.tex) return nullptr;
        e.w = r.pixels.w;
        e.h = r.pixels.h;
        e.origin = r.origin;
        // evict() subtracts the same product when it drops the entry; the two must stay in step
        // for the budget to hold.
        shapePixels_ += size_t(e.w) * size_t(e.h);
        it = shapes_.emplace(key, e).first;
    }
    it->second.used = frame_;
    return &it->second;
}

void Painter::shape(ShapeLook look, Vec2 at, float angle, float fade, bool additive) {
    float a = look.gradient ? std::max(look.color.a, look.color2.a) : look.color.a;
    if (a * fade <= 0.002f) return;
    // A shape many screens large would need a texture of hundreds of megabytes; such a shape is
    // a scene mistake, and drawing nothing beats running out of memory.
    float extent = std::max({look.w, look.h, 2 * look.radius});
    // Points are measured from the shape's origin, so the distance is doubled to compare with a
    // full width: a point at x 3500 counts as 7000 and is over the limit.
    for (Vec2 p : look.points) extent = std::max({extent, std::fabs(p.x) * 2, std::fabs(p.y) * 2});
    if (extent > kMaxShapePixels) {
        if (!warnedHuge_) Log::warning("a shape too large to draw was skipped");
        warnedHuge_ = true;
        return;
    }
    bool turned = std::fabs(angle) >= 0.01f;
    // In software the turn is drawn into the texture and the copy stays a plain one. The angle
    // then becomes part of the key in half-degree steps: 30.1 and 30.2 share a texture, but a
    // spinning shape goes through many.
    if (turned && software_) {
        look.angle = -angle;
        turned = false;
    }
    Entry* e = shapeEntry(look);
    if (!e) return;
    fadeBy(e->tex, fade);
    SDL_SetTextureBlendMode(e->tex, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    // `origin` is the point of the texture that must land on `at`: with `at` (100, 80) and an
    // origin of (12, 12) the copy starts at (88, 68).
    SDL_FRect dst{at.x - e->origin.x, at.y - e->origin.y, float(e->w), float(e->h)};
    if (!turned) {
        SDL_RenderCopyF(r_, e->tex, nullptr, &dst);
    } else {
        // SDL takes the pivot relative to the target rectangle, so the shape turns about `at`.
        SDL_FPoint centre{e->origin.x, e->origin.y};
        SDL_RenderCopyExF(r_, e->tex, nullptr, &dst, angle, &centre, SDL_FLIP_NONE);
    }
}

void Painter::dot(Vec2 centre, float d, Color c, bool additive) {
    if (d <= 0.5f || c.a <= 0.002f) return;
    ShapeLook s;
    s.kind = ShapeKind::Circle;
    // Whole diameters up to 128 keep the cache to at most 128 dot textures, whatever the colours,
    // since colour is applied as a tint. A diameter of 7.4 uses the disc of 7, and anything above
    // 128 is drawn as 128.
    s.radius = std::min(64.f, std::round(d) / 2);
    s.softness = 0.55f;
    Entry* e = shapeEntry(s);
    if (!e) return;
    tintBy(e->tex, c);
    SDL_SetTextureBlendMode(e->tex, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    SDL_FRect dst{std::round(centre.x - e->origin.x), std::round(centre.y - e->origin.y),
                  float(e->w), float(e->h)};
    SDL_RenderCopyF(r_, e->tex, nullptr, &dst);
}

void Painter::glow(Vec2 centre, float r, Color c) {
    if (r < 1 || c.a <= 0.002f) return;
    ShapeLook s;
    s.kind = ShapeKind::Circle;
    s.radius = std::min(std::round(r), 600.f);
    s.softness = 1;
    // Unlike in dot(), the colour is part of the cached look, so a glow whose colour keeps
    // changing makes a new texture for each 8-bit step.
    s.color = c;
    shape(s, centre, 0, 1, true);
}

bool Painter::picture(const std::string& name, Vec2 centre, Vec2 size, float angle, Color tint,
                      bool flipX, bool flipY) {
    auto data = textureData(name);
    if (!data) return false;
    Entry& e = pictures_[name];
    // A changed version means the pixels were replaced under the same name. The old texture is
    // destroyed first, and a failed upload leaves a null one, so the next call tries again.
    if (!e.tex || e.version != data->version) {
        if (e.tex) SDL_DestroyTexture(e.tex);
        e.tex = upload(data->argb->data(), data->w, data->h);
        e.w = data->w;
        e.h = data->h;
        e.version = data->version;
        if (!e.tex) return false;
    }
    e.used = frame_;
    tintBy(e.tex, tint);
    SDL_FRect dst{centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y};
    int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
    if (std::fabs(angle) < 0.01f && !flip)
        SDL_RenderCopyF(r_, e.tex, nullptr, &dst);
    else
        SDL_RenderCopyExF(r_, e.tex, nullptr, &dst, angle, nullptr, SDL_RendererFlip(flip));
    return true;
}

Painter::Entry* Painter::textEntry(const std::string& text, int px, bool bold, int face, Color c,
                                   int shadow) {
    SDL_Color k = sdlColor(c);
    std::string key = text;
    key += '\x1f';
    key += std::to_string(px);
    key += bold ? 'b' : 'r';
    key += std::to_string(face);
    key += std::to_string(shadow);
    key += ',';
    // The colour is part of the key with its alpha, because both are drawn into the pixels below.
    key +=
        std::to_string((uint32_t(k.r) << 24) | (uint32_t(k.g) << 16) | (uint32_t(k.b) << 8) | k.a);
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        TTF_Font* f = Fonts::get().face(face, bold, px);
        if (!f) return nullptr;
        // Drawn fully opaque, so the surface's alpha is the pure coverage of the glyphs; the
        // colour's own alpha is multiplied in later.
        SDL_Surface* raw = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{k.r, k.g, k.b, 255});
        if (!raw) return nullptr;
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        // Freed before the check, so a failed conversion leaks nothing.
        SDL_FreeSurface(raw);
        if (!s) return nullptr;
        // The colour's alpha and the shadow are baked in, so drawing is one plain copy.
        int w = s->w, h = s->h + shadow;
        std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
        SDL_LockSurface(s);
        auto src = [&](int x, int y) {
            // Rows are found by the pitch, since a surface's rows may be longer than its visible
            // width.
            return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                     size_t(y) * size_t(s->pitch))[x];
        };
        float ca = float(k.a) / 255;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float ta = y < s->h ? float(src(x, y) >> 24) / 255 * ca : 0;
                float sa =
                    shadow && y >= shadow ? float(src(x, y - shadow) >> 24) / 255 * 0.45f * ca : 0;
                // The shadow shows only through what the text leaves open. With text coverage 0.5
                // over a full shadow of 0.45, the alpha is 0.5 + 0.45 * 0.5 = 0.725. Dividing the
                // colours by it below gives unmultiplied values, as SDL's blend mode expects:
                // white text there has a red of 127.5 / 0.725, about 176.
                float a = ta + sa * (1 - ta);
                if (a <= 0) continue;
                // Text over its shadow (the shadow is near-black navy).
                float r = (float(k.r) * ta + 0 * sa * (1 - ta)) / a;
                float g = (float(k.g) * ta) / a;
                float b = (float(k.b) * ta + 20 * sa * (1 - ta)) / a;
                out[size_t(y) * size_t(w) + size_t(x)] =
                    uint32_t(a * 255 + 0.5f) << 24 | uint32_t(std::min(255.f, r)) << 16 |
                    uint32_t(std::min(255.f, g)) << 8 | uint32_t(std::min(255.f, b));
            }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
        Entry e;
        e.tex = upload(out.data(), w, h);
        e.w = w;
        e.h = h;
        if (!e.tex) return nullptr;
        it = texts_.emplace(std::move(key), e).first;
    }
    it->second.used = frame_;
    return &it->second;
}

const TextLayout& Painter::layout(const TextLook& look) {
    std::string key = look.text;
    key += '\x1f';
    // Near-equal looks share the layout of whichever came first: sizes go by quarter pixels, wrap
    // widths by whole ones, so 200.2 and 200.4 are one entry.
    key += std::to_string(int(std::lround(look.px * 4)));
    key += ',' + std::to_string(int(std::lround(look.wrapWidth)));
    key += ',' + std::to_string(int(std::lround(look.lineSpacing * 100)));
    key += look.rich ? 'R' : 'p';
    key += look.bold ? 'b' : 'r';
    auto it = layouts_.find(key);
    if (it == layouts_.end())
        it = layouts_.emplace(std::move(key), CachedLayout{layoutText(look), 0}).first;
    it->second.used = frame_;
    return it->second.layout;
}

void Painter::text(const TextLayout& layout, Vec2 topLeft, float boxW, TextAlign align, Color color,
                   float alpha, bool shadow, float clipTop, float clipBottom) {
    if (alpha <= 0.002f) return;
    for (const TextLine& line : layout.lines) {
        float top = topLeft.y + line.y;
        // Only lines wholly outside the range are skipped. One that is partly inside is drawn
        // whole, and cutting it at the edge takes a clip rectangle.
        if (top + line.height < clipTop || top > clipBottom) continue;
        float dx = align == TextAlign::Left     ? 0
                   : align == TextAlign::Center ? (boxW - line.width) / 2
                                                : boxW - line.width;
        for (const TextPiece& p : line.pieces) {
            // The shadow grows with the text, 1 pixel at size 18 and 2 at 36, and is at least 1
            // for small sizes.
            int off = shadow ? std::max(1, int(std::lround(float(p.px) / 18))) : 0;
            Color c =
                p.hasColor ? Color{p.color.r, p.color.g, p.color.b, p.color.a * color.a} : color;
            Entry* e = textEntry(p.text, p.px, p.bold, p.face, c, off);
            if (!e) return;
            // Fading goes through the texture's alpha and not through the key, so text that fades
            // in or out keeps one texture.
            fadeBy(e->tex, alpha);
            // Whole pixel positions and the texture's own size give a one-to-one copy, which keeps
            // the glyphs sharp.
            SDL_FRect dst{std::round(topLeft.x + dx + p.x), std::round(topLeft.y + p.y),
                          float(e->w), float(e->h)};
            SDL_RenderCopyF(r_, e->tex, nullptr, &dst);
        }
    }
}

void Painter::evict() {
    // Over budget, the sweep runs at once and drops what was not used within the last 2 frames;
    // otherwise it runs every 60 frames with the limit of 180. A shape last used in frame 100 thus
    // normally goes in frame 300. What is in use stays, even if it exceeds the budget by itself.
    bool overShapes = shapePixels_ > kShapePixelBudget;
    if (overShapes || frame_ % 60 == 0) {
        for (auto it = shapes_.begin(); it != shapes_.end();) {
            bool stale = frame_ - it->second.used > (overShapes ? 2 : kKeepFrames);
            if (stale) {
                shapePixels_ -= size_t(it->second.w) * size_t(it->second.h);
                SDL_DestroyTexture(it->second.tex);
                it = shapes_.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool overTexts = texts_.size() > kTextBudget;
    // The offset of 30 puts the regular sweep of texts in other frames than that of shapes.
    if (overTexts || frame_ % 60 == 30) {
        for (auto it = texts_.begin(); it != texts_.end();) {
            if (frame_ - it->second.used > (overTexts ? 2 : kKeepFrames)) {
                SDL_DestroyTexture(it->second.tex);
                it = texts_.erase(it);
            } else {
                ++it;
            }
        }
        // Layouts and pictures are swept along with the texts but keep the long limit, even when
        // the texts are over budget.
        std::erase_if(layouts_, [&](auto& kv) { return frame_ - kv.second.used > kKeepFrames; });
        std::erase_if(pictures_, [&](auto& kv) {
            bool stale = frame_ - kv.second.used > kKeepFrames;
            if (stale) SDL_DestroyTexture(kv.second.tex);
            return stale;
        });
    }
}

}  // namespace qe::render
