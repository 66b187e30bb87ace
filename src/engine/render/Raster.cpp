/*
 * Turns a shape description into pixels with an anti-aliased edge. The core is shapeDistance(),
 * which gives the signed distance in pixels from a point to the outline, negative inside, built
 * from the small functions above it. rasterize() sizes an image around the turned shape, takes the
 * distance at each pixel's centre and converts it to coverage, then to colour. Shapes are y up
 * about their own origin while image rows run down, so y is flipped between the two.
 */
#include "engine/render/Raster.h"

#include <algorithm>
#include <cmath>

namespace qe::render {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;
constexpr float kPad = 1.5f;  // room for the anti-aliased fringe

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}

// With half extents 20 by 10 and r = 5, the point (23, 0) has qx = 8 and qy = -5, giving 8 - 5 = 3
// pixels outside. The clamp keeps the radius within half the shorter side.
float roundBox(Vec2 p, Vec2 half, float r) {
    r = std::clamp(r, 0.f, std::min(half.x, half.y));
    float qx = std::fabs(p.x) - (half.x - r), qy = std::fabs(p.y) - (half.y - r);
    float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

float segment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 pa = p - a, ba = b - a;
    float len2 = dot(ba, ba);
    // Clamping t gives the segment round ends; one of zero length is measured as the point a.
    float t = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.f, 1.f) : 0.f;
    return (pa - ba * t).length();
}

// Signed distance to a polygon (even-odd inside test).
float polygon(Vec2 p, const std::vector<Vec2>& v) {
    size_t n = v.size();
    if (n < 3) return 1e9f;
    float d = dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
        Vec2 e = v[j] - v[i], w = p - v[i];
        float len2 = dot(e, e);
        Vec2 b = w - e * (len2 > 0 ? std::clamp(dot(w, e) / len2, 0.f, 1.f) : 0.f);
        d = std::min(d, dot(b, b));
        // Flips the sign for each edge crossed on the way out. One end is tested with >= and the
        // other with <, so a corner shared by two edges is not counted twice.
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// Distance from p to the ray from the origin at angle a.
float ray(Vec2 p, float a) {
    Vec2 u{std::cos(a), std::sin(a)};
    float along = dot(p, u);
    // Behind the start, the nearest point of the ray is the origin itself.
    if (along <= 0) return p.length();
    return std::fabs(u.x * p.y - u.y * p.x);
}

// Signed distance to the wedge from angle `from` sweeping `sweep` radians counter-clockwise.
float wedge(Vec2 p, float from, float sweep) {
    // These extremes suit the std::max() in shapeDistance(): a full sweep leaves the shape as it
    // is, an empty one removes it.
    if (sweep >= kTwoPi) return -1e9f;
    if (sweep <= 0) return 1e9f;
    float a = std::atan2(p.y, p.x) - from;
    // fmod keeps the sign, hence the added turn: for a wedge from 270° sweeping 180°, a point at
    // 0° gives -270°, then 90°, which is inside.
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    bool inside = a <= sweep;
    float d = std::min(ray(p, from), ray(p, from + sweep));
    return inside ? -d : d;
}

bool round(ShapeKind k) {
    return k == ShapeKind::Circle || k == ShapeKind::Ring || k == ShapeKind::Arc;
}

struct Bounds {
    float x0, y0, x1, y1;
};

Bounds bounds(const ShapeLook& s) {
    switch (s.kind) {
        case ShapeKind::Circle:
        case ShapeKind::Ring:
        case ShapeKind::Arc:
            return {-s.radius, -s.radius, s.radius, s.radius};
        case ShapeKind::Rect:
        case ShapeKind::RoundRect:
            return {-s.w / 2, -s.h / 2, s.w / 2, s.h / 2};
        case ShapeKind::Polygon:
        case ShapeKind::Line: {
            if (s.points.empty()) return {0, 0, 0, 0};
            Bounds b{s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y};
            for (Vec2 p : s.points) {
                b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
                b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
            }
            float m = s.kind == ShapeKind::Line ? s.thickness / 2 : 0;
            return {b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m};
        }
    }
    return {0, 0, 0, 0};
}

uint8_t byte(float v) {
    return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

}  // namespace

// The shape's angle is not applied: callers turn p into its frame first. A line without points
// keeps the huge starting distance, so it covers nothing.
float shapeDistance(const ShapeLook& s, Vec2 p) {
    float d = 1e9f;
    switch (s.kind) {
        case ShapeKind::Circle:
            d = p.length() - s.radius;
            break;
        case ShapeKind::Ring:
        case ShapeKind::Arc: {
            float t = std::clamp(s.thickness, 0.f, s.radius);
            // Radius 10 and thickness 4 give a band centred on 8, from 6 to 10.
            d = std::fabs(p.length() - (s.radius - t / 2)) - t / 2;
            if (s.kind == ShapeKind::Arc) {
                float from = std::min(s.arcFrom, s.arcTo), to = std::max(s.arcFrom, s.arcTo);
                // The larger of two distances keeps only the overlap, here of band and wedge;
                // swapped arc ends were sorted above.
                d = std::max(d, wedge(p, from * kDegToRad, (to - from) * kDegToRad));
            }
            break;
        }
        case ShapeKind::Rect:
            d = roundBox(p, {s.w / 2, s.h / 2}, 0);
            break;
        case ShapeKind::RoundRect:
            d = roundBox(p, {s.w / 2, s.h / 2}, s.radius);
            break;
        case ShapeKind::Polygon:
            d = polygon(p, s.points);
            break;
        case ShapeKind::Line:
            for (size_t i = 0; i + 1 < s.points.size(); ++i)
                d = std::min(d, segment(p, s.points[i], s.points[i + 1]) - s.thickness / 2);
            if (s.points.size() == 1) d = (p - s.points[0]).length() - s.thickness / 2;
            break;
    }
    if (s.radialFill && s.fill < 1) {
        // Clockwise from the top = counter-clockwise from 90° − fill·360° up to 90°.
        float f = std::clamp(s.fill, 0.f, 1.f);
        // A fill of 0.25 keeps 0° to 90°, the top right quarter.
        d = std::max(d, wedge(p, kPi / 2 - f * kTwoPi, f * kTwoPi));
    }
    return d;
}

Raster rasterize(const ShapeLook& look) {
    Raster out;
    ShapeLook s = look;
    // Round shapes turn without changing (arcs just shift their angles).
    float turn = round(s.kind) && !s.radialFill ? 0.f : s.angle * kDegToRad;
    if (turn == 0 && s.kind == ShapeKind::Arc) s.arcFrom += s.angle, s.arcTo += s.angle;
    float cs = std::cos(turn), sn = std::sin(turn);
    Bounds b = bounds(s);
    if (turn != 0) {
        Bounds r{1e9f, 1e9f, -1e9f, -1e9f};
        // The turned corners give the new extent: 40 by 20 at 90° needs about 20 by 40.
        for (Vec2 c : {Vec2{b.x0, b.y0}, Vec2{b.x1, b.y0}, Vec2{b.x0, b.y1}, Vec2{b.x1, b.y1}}) {
            Vec2 t{c.x * cs - c.y * sn, c.x * sn + c.y * cs};
            r.x0 = std::min(r.x0, t.x), r.x1 = std::max(r.x1, t.x);
            r.y0 = std::min(r.y0, t.y), r.y1 = std::max(r.y1, t.y);
        }
        b = r;
    }
    // A circle of radius 10 gets ceil(20 + 3) = 23 pixels, with its origin at 11.5.
    int w = std::max(1, int(std::ceil(b.x1 - b.x0 + 2 * kPad)));
    int h = std::max(1, int(std::ceil(b.y1 - b.y0 + 2 * kPad)));
    // Centre the shape's extent in the image so whole-pixel sizes stay symmetric.
    float ox = (float(w) - (b.x1 - b.x0)) / 2 - b.x0;
    float oy = (float(h) - (b.y1 - b.y0)) / 2 + b.y1;
    out.origin = {ox, oy};
    out.pixels.w = w;
    out.pixels.h = h;
    out.pixels.argb.assign(size_t(w) * size_t(h), 0);
    if (s.radialFill && s.fill <= 0) return out;

    bool isRound = round(s.kind);
    float outer = isRound ? std::max(s.radius, 1e-3f) : 1;
    // Vertical gradients run along the shape's own up, so they turn with it.
    Bounds own = bounds(s);
    float gy0 = own.y0, gspan = std::max(own.y1 - own.y0, 1e-3f);
    for (int j = 0; j < h; ++j) {
        float py = oy - (float(j) + 0.5f);
        uint32_t* row = &out.pixels.argb[size_t(j) * size_t(w)];
        for (int i = 0; i < w; ++i) {
            Vec2 img{float(i) + 0.5f - ox, py};
            // Back into the shape's own frame.
            Vec2 p = turn == 0 ? img : Vec2{img.x * cs + img.y * sn, -img.x * sn + img.y * cs};
            // The same one-pixel ramp as a box filter: distance 0 gives half coverage, -0.5 full,
            // 0.5 none.
            float cover = std::clamp(0.5f - shapeDistance(s, p), 0.f, 1.f);
            if (cover <= 0) continue;
            float r = isRound ? p.length() / outer : 0;
            if (s.softness > 0 && isRound) {
                float e0 = 1 - std::clamp(s.softness, 0.f, 1.f);
                float t = std::clamp((r - e0) / std::max(1 - e0, 1e-3f), 0.f, 1.f);
                // Smoothstep towards the rim: with softness 0.5, r = 0.75 gives t = 0.5 and half
                // the coverage.
                cover *= 1 - t * t * (3 - 2 * t);
            }
            float cr = s.color.r, cg = s.color.g, cb = s.color.b, ca = cover * s.color.a;
            if (s.gradient) {
                // Round shapes blend from color at the centre to color2 at the rim, others from
                // color at the bottom to color2 at the top.
                float t =
                    isRound ? std::clamp(r, 0.f, 1.f) : std::clamp((p.y - gy0) / gspan, 0.f, 1.f);
                cr = lerp(s.color.r, s.color2.r, t);
                cg = lerp(s.color.g, s.color2.g, t);
                cb = lerp(s.color.b, s.color2.b, t);
                ca = cover * lerp(s.color.a, s.color2.a, t);
            }
            // Coverage goes into the alpha alone; the colours are not multiplied by it.
            row[i] = uint32_t(byte(ca)) << 24 | uint32_t(byte(cr)) << 16 | uint32_t(byte(cg)) << 8 |
                     uint32_t(byte(cb));
        }
    }
    return out;
}

}  // namespace qe::render
