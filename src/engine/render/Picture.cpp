/*
 * Composes a picture in memory by painting its layers, bottom first, onto a float canvas, then
 * converts the result to 8-bit pixels. A layer takes one of three routes: a line of text, a shape
 * with a feathered edge, or a plain rasterized shape. All three weigh their pixels by clipCover()
 * and end in Canvas::blend(), which does the bounds check and the mixing. Registration only stores
 * a recipe that runs the composition later.
 */
#include "engine/render/Picture.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/render/Text.h"
#include "engine/render/Textures.h"

namespace qe::render {
namespace {

// Premultiplied float RGBA, so layers blend without rounding until the end.
struct Canvas {
    int w, h;
    std::vector<float> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_) * 4, 0.f) {}

    void blend(int x, int y, Color c, float a, PictureBlend mode) {
        // Callers may pass positions off the canvas, such as a shadow pushed past an edge; they
        // are dropped before the index is formed.
        if (a <= 0 || x < 0 || y < 0 || x >= w || y >= h) return;
        a = std::min(a, 1.f);
        float* d = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        if (mode == PictureBlend::Add) {
            // Added colour is not capped here: a channel may pass 1 or exceed the alpha, and
            // byte() clamps it on the way out.
            d[0] += c.r * a, d[1] += c.g * a, d[2] += c.b * a;
        } else {
            float k = 1 - a;
            d[0] = c.r * a + d[0] * k, d[1] = c.g * a + d[1] * k, d[2] = c.b * a + d[2] * k;
        }
        // Both modes raise the alpha the same way: 0.5 over 0.5 gives 0.75.
        d[3] = a + d[3] * (1 - a);
    }
};

// Takes the pixel's centre into the clip's y-up frame and turns distance into coverage over a
// one-pixel ramp: 0.5 on the outline, 1 from half a pixel inside, 0 from half a pixel outside.
float clipCover(const PictureLayer& l, int x, int y) {
    if (!l.clip) return 1;
    Vec2 p{float(x) + 0.5f - l.clipAt.x, l.clipAt.y - (float(y) + 0.5f)};
    return std::clamp(0.5f - shapeDistance(*l.clip, p), 0.f, 1.f);
}

// The alpha comes back separately because blend() takes its weight as an argument and does not
// read the colour's own a.
Color unpack(uint32_t argb, float& alpha) {
    alpha = float(argb >> 24) / 255.f;
    return {float((argb >> 16) & 255) / 255.f, float((argb >> 8) & 255) / 255.f,
            float(argb & 255) / 255.f, 1};
}

void drawShape(Canvas& cv, const PictureLayer& l) {
    Raster r = rasterize(l.shape);
    // Placed on whole pixels, so the anti-aliased edge is copied without resampling.
    int x0 = int(std::lround(l.at.x - r.origin.x)), y0 = int(std::lround(l.at.y - r.origin.y));
    for (int j = 0; j < r.pixels.h; ++j) {
        int y = y0 + j;
        if (y < 0 || y >= cv.h) continue;
        for (int i = 0; i < r.pixels.w; ++i) {
            int x = x0 + i;
            uint32_t v = r.pixels.at(i, j);
            if ((v >> 24) == 0 || x < 0 || x >= cv.w) continue;
            float a;
            Color c = unpack(v, a);
            cv.blend(x, y, c, a * l.opacity * clipCover(l, x, y), l.blend);
        }
    }
}

// Measures the distance at each pixel instead of using rasterize(), whose image has room for only
// a thin fringe around the shape.
void drawFeathered(Canvas& cv, const PictureLayer& l) {
    float turn = l.shape.angle * kDegToRad, cs = std::cos(turn), sn = std::sin(turn);
    // Unturned boxes and circles only reach their extent plus the feather.
    int x0 = 0, y0 = 0, x1 = cv.w, y1 = cv.h;
    const ShapeLook& s = l.shape;
    bool box = s.kind == ShapeKind::Rect || s.kind == ShapeKind::RoundRect;
    bool round = s.kind == ShapeKind::Circle || s.kind == ShapeKind::Ring;
    if ((box && turn == 0) || round) {
        float hx = (box ? s.w / 2 : s.radius) + l.feather,
              hy = (box ? s.h / 2 : s.radius) + l.feather;
        x0 = std::max(0, int(std::floor(l.at.x - hx)));
        x1 = std::min(cv.w, int(std::ceil(l.at.x + hx)));
        y0 = std::max(0, int(std::floor(l.at.y - hy)));
        y1 = std::min(cv.h, int(std::ceil(l.at.y + hy)));
    }
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Vec2 img{float(x) + 0.5f - l.at.x, l.at.y - (float(y) + 0.5f)};
            // Turns the pixel back into the shape's own frame, since shapeDistance() ignores the
            // angle.
            Vec2 p = turn == 0 ? img : Vec2{img.x * cs + img.y * sn, -img.x * sn + img.y * cs};
            float d = shapeDistance(l.shape, p);
            if (d >= l.feather) continue;
            // Full strength inside, then a squared falloff: with a feather of 8, a pixel 2 outside
            // gets 0.75 * 0.75 = 0.5625.
            float t = d <= 0 ? 1.f : 1 - d / l.feather;
            cv.blend(x, y, l.shape.color, t * t * l.shape.color.a * l.opacity * clipCover(l, x, y),
                     l.blend);
        }
}

// Coverage of a line of text, `pad` pixels of room on every side.
struct Glyphs {
    // w stays 0 when nothing could be rendered, which drawText() checks.
    int w = 0, h = 0, pad = 0;
    std::vector<float> cover;
    float at(int x, int y) const {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.f : cover[size_t(y) * size_t(w) + size_t(x)];
    }
};

Glyphs renderGlyphs(const PictureText& t, int pad) {
    Glyphs g;
    if (t.text.empty() || !Fonts::get().ok()) return g;
    int px = std::max(4, int(std::lround(t.px)));
    TTF_Font* f = Fonts::get().font(t.bold, px);
    int tw = 0, th = 0;
    // Steps down one pixel size at a time until the line fits, but stops at 8, so a very long text
    // can stay wider than maxWidth.
    while (f && t.maxWidth > 0 && px > 8 && TTF_SizeUTF8(f, t.text.c_str(), &tw, &th) == 0 &&
           float(tw) > t.maxWidth)
        f = Fonts::get().font(t.bold, --px);
    if (!f) return g;
    // Rendered in white because only the alpha is kept; stamp() applies the colour.
    SDL_Surface* raw = TTF_RenderUTF8_Blended(f, t.text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!raw) return g;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return g;
    g.pad = pad;
    g.w = s->w + 2 * pad;
    g.h = s->h + 2 * pad;
    g.cover.assign(size_t(g.w) * size_t(g.h), 0.f);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                      size_t(y) * size_t(s->pitch));
        for (int x = 0; x < s->w; ++x)
            g.cover[size_t(y + pad) * size_t(g.w) + size_t(x + pad)] = float(row[x] >> 24) / 255.f;
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return g;
}

// The glyphs grown by r pixels in every direction (an outline's coverage).
Glyphs dilate(const Glyphs& g, float r) {
    Glyphs out = g;
    // Takes the maximum over copies shifted around a circle: r = 3 gives 18 directions, small
    // radii at least 8. The second ring, at half the radius, fills in between the glyph and the
    // outer ring.
    int steps = std::max(8, int(std::ceil(r * 6)));
    for (float rr : {r, r * 0.5f})
        for (int k = 0; k < steps; ++k) {
            float a = float(k) * 6.2831853f / float(steps);
            int dx = int(std::lround(std::cos(a) * rr)), dy = int(std::lround(std::sin(a) * rr));
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x < g.w; ++x) {
                    float& o = out.cover[size_t(y) * size_t(g.w) + size_t(x)];
                    o = std::max(o, g.at(x - dx, y - dy));
                }
        }
    return out;
}

void stamp(Canvas& cv, const PictureLayer& l, const Glyphs& g, int x0, int y0, Color c, float a) {
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            float v = g.cover[size_t(y) * size_t(g.w) + size_t(x)];
            if (v > 0) cv.blend(x0 + x, y0 + y, c, v * a * clipCover(l, x0 + x, y0 + y), l.blend);
        }
}

void drawText(Canvas& cv, const PictureLayer& l) {
    const PictureText& t = *l.text;
    // Room for the outline plus one pixel: a width of 2.5 gives 4. Without it dilate() would cut
    // the outline off at the image's edge.
    int pad = int(std::ceil(t.outlineWidth)) + 1;
    Glyphs g = renderGlyphs(t, pad);
    if (g.w == 0) return;
    float inner = float(g.w - 2 * pad);
    // The anchor uses the width without padding: 100 pixels of text move left by 0, 50 or 100 for
    // align -1, 0 or 1. Taking off the pad then puts the glyphs, not their margin, at the anchor.
    int x0 = int(std::lround(l.at.x - inner * float(t.align + 1) / 2)) - pad;
    int y0 = int(std::lround(l.at.y - float(g.h) / 2));
    bool outlined = t.outlineWidth > 0 && t.outline.a > 0;
    // An outlined text casts the shadow of its grown body. The order is shadow, outline, text, so
    // that each lies over the one before.
    Glyphs body = outlined ? dilate(g, t.outlineWidth) : g;
    if (t.shadowOffset.x != 0 || t.shadowOffset.y != 0)
        stamp(cv, l, body, x0 + int(std::lround(t.shadowOffset.x)),
              y0 + int(std::lround(t.shadowOffset.y)), t.shadow, t.shadow.a * l.opacity);
    if (outlined) stamp(cv, l, body, x0, y0, t.outline, t.outline.a * l.opacity);
    stamp(cv, l, g, x0, y0, t.color, t.color.a * l.opacity);
}

uint8_t byte(float v) {
    return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

}  // namespace

Pixels composePicture(const PictureLook& look) {
    Pixels out;
    if (look.w <= 0 || look.h <= 0) return out;
    Canvas cv(look.w, look.h);
    for (const PictureLayer& l : look.layers) {
        if (l.opacity <= 0) continue;
        if (l.text)
            drawText(cv, l);
        else if (l.feather > 0)
            drawFeathered(cv, l);
        else
            drawShape(cv, l);
    }
    out.w = look.w;
    out.h = look.h;
    out.argb.resize(size_t(look.w) * size_t(look.h));
    for (size_t i = 0; i < out.argb.size(); ++i) {
        const float* p = &cv.px[i * 4];
        float a = std::min(p[3], 1.f);
        // Undoes the premultiplication: 0.25 at alpha 0.5 becomes 0.5. A pixel with alpha 0 takes
        // the factor 0 to avoid a division by zero.
        float k = a > 0 ? 1 / a : 0;
        out.argb[i] = uint32_t(byte(a)) << 24 | uint32_t(byte(p[0] * k)) << 16 |
                      uint32_t(byte(p[1] * k)) << 8 | uint32_t(byte(p[2] * k));
    }
    return out;
}

// The size is checked at once, the rest waits. The maker holds its own copy of the look, so the
// caller's may go away before then.
bool registerPicture(const std::string& name, const PictureLook& look) {
    if (look.w <= 0 || look.h <= 0) return false;
    // Composed when first drawn: a headless run registers every picture of its scenes and
    // draws none of them.
    registerTextureMaker(name, [look](int& w, int& h, std::vector<uint32_t>& argb) {
        Pixels p = composePicture(look);
        w = p.w;
        h = p.h;
        argb = std::move(p.argb);
        return p.w > 0;
    });
    return true;
}

namespace pictures {

PictureLayer shape(ShapeLook s, Vec2 at) {
    PictureLayer l;
    l.shape = std::move(s);
    l.at = at;
    return l;
}

ShapeLook circle(float r, Color c) {
    ShapeLook s;
    s.kind = ShapeKind::Circle;
    s.radius = r;
    s.color = c;
    return s;
}

ShapeLook roundRect(float w, float h, float r, Color c) {
    ShapeLook s;
    s.kind = ShapeKind::RoundRect;
    s.w = w;
    s.h = h;
    s.radius = r;
    s.color = c;
    return s;
}

ShapeLook line(std::vector<Vec2> points, float thickness, Color c) {
    ShapeLook s;
    s.kind = ShapeKind::Line;
    s.points = std::move(points);
    s.thickness = thickness;
    s.color = c;
    return s;
}

// r is the outer radius: the band lies inside it, from r - thickness to r.
ShapeLook arc(float r, float thickness, float from, float to, Color c) {
    ShapeLook s;
    s.kind = ShapeKind::Arc;
    s.radius = r;
    s.thickness = thickness;
    s.arcFrom = from;
    s.arcTo = to;
    s.color = c;
    return s;
}

// Fewer than three points draw nothing, because shapeDistance() then reports a huge distance.
ShapeLook polygon(std::vector<Vec2> points, Color c) {
    ShapeLook s;
    s.kind = ShapeKind::Polygon;
    s.points = std::move(points);
    s.color = c;
    return s;
}

}  // namespace pictures

}  // namespace qe::render
