// The built-in drawers of the world pass: shapes, sprites, particles and glows.
#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/render/Drawers.h"
#include "engine/render/Effects.h"
#include "engine/render/Shape.h"
#include "engine/render/Sprite.h"
#include "engine/render/Textures.h"

namespace qe::render {
namespace {

// Works in pixels: lengths are multiplied by v.ppu and the object's world scale, and the rotation
// is handed to the painter separately. `reach` is the distance from `at` that the shape may cover,
// used to skip shapes out of view.
void drawShape(Painter& p, const View& v, const ShapeRenderer& s, float alpha) {
    const Object& o = s.object();
    Vec2 sc = o.lossyScale();
    // Absolute scales keep sizes from turning negative on a mirrored object. A radius or thickness
    // has no axis, so it takes the average: a scale of (2, 1) gives 1.5.
    float sx = std::fabs(sc.x), sy = std::fabs(sc.y), savg = (sx + sy) / 2;
    ShapeLook look;
    look.kind = s.kind;
    look.gradient = s.gradient;
    look.color = s.color;
    look.color2 = s.color2;
    float k = v.ppu;
    Vec2 origin = o.position().xy();
    float reach = 0;
    switch (s.kind) {
        case ShapeKind::Circle:
        case ShapeKind::Ring:
        case ShapeKind::Arc:
            look.radius = s.radius * k * savg;
            look.thickness = s.thickness * k * savg;
            look.arcFrom = s.arcFrom;
            look.arcTo = s.arcTo;
            origin = o.transformPoint(s.offset);
            reach = look.radius;
            break;
        case ShapeKind::Rect:
        case ShapeKind::RoundRect:
            look.w = s.size.x * k * sx;
            look.h = s.size.y * k * sy;
            // Corners follow the smaller scale, so a box stretched along one axis keeps its corner
            // radius.
            look.radius = s.radius * k * std::min(sx, sy);
            origin = o.transformPoint(s.offset);
            // Half the diagonal covers the box at any angle: 30 by 40 pixels reaches 25.
            reach = std::sqrt(look.w * look.w + look.h * look.h) / 2;
            break;
        case ShapeKind::Polygon:
        case ShapeKind::Line:
            if (s.points.empty()) return;
            look.thickness = s.thickness * k * savg;
            for (Vec2 pt : s.points) {
                // The signed scale is used here, so a negative one mirrors the points. The offset
                // is folded into each point, which is why `origin` stays at the object's position
                // for these kinds.
                Vec2 q{(pt.x + s.offset.x) * sc.x * k, (pt.y + s.offset.y) * sc.y * k};
                look.points.push_back(q);
                reach = std::max(reach, q.length());
            }
            reach += look.thickness;
            break;
    }
    Vec2 at = v.toPixels(origin);
    if (v.offscreen(at, reach + 2)) return;
    // The painter is given the object's rotation with its sign turned, as in drawSprite.
    float angle = -o.rotation();
    // Upright single-colour rectangles need no texture.
    if (s.kind == ShapeKind::Rect && !s.gradient && std::fmod(std::fabs(angle), 360.f) < 0.01f) {
        // `at` is the middle of the box, so half the size is taken off to get the corner that
        // fillRect starts from.
        p.fillRect(at.x - look.w / 2, at.y - look.h / 2, look.w, look.h, withAlpha(s.color, alpha));
        return;
    }
    p.shape(look, at, angle, alpha);
}

void drawSprite(Painter& p, const View& v, const SpriteRenderer& s, float alpha) {
    if (s.texture.empty()) return;
    const Object& o = s.object();
    Vec2 sc = o.lossyScale();
    Vec2 size = s.size;
    // A height of 0 means "keep the picture's proportions": a width of 2 with a 200 by 100 texture
    // gives 1. Without texture data the height stays 0.
    if (size.y == 0)
        if (auto d = textureData(s.texture); d && d->w > 0)
            size.y = size.x * float(d->h) / float(d->w);
    Vec2 px{size.x * v.ppu * std::fabs(sc.x), size.y * v.ppu * std::fabs(sc.y)};
    Vec2 at = v.toPixels(o.transformPoint(s.offset));
    if (v.offscreen(at, std::max(px.x, px.y))) return;
    // `px` has lost the sign of the scale, so a negative scale is turned into a flip here.
    // Together with the sprite's own flip the two cancel out.
    p.picture(s.texture, at, px, -o.rotation(), withAlpha(s.color, alpha), s.flipX != (sc.x < 0),
              s.flipY != (sc.y < 0));
}

void drawParticles(Painter& p, const View& v, const ParticleSystem& ps, float alpha) {
    for (const auto& part : ps.particles()) {
        float t = std::clamp(part.age / part.life, 0.f, 1.f);
        // The size runs from 1 to endSize times ps.size: size 2 and endSize 0.5 give 1.5 units
        // halfway through the life.
        float d = ps.size * lerp(1, ps.endSize, t) * v.ppu;
        // part.pos goes straight to pixels, so moving the system's object does not shift particles
        // here.
        Vec2 at = v.toPixels(part.pos);
        if (v.offscreen(at, d)) continue;
        p.dot(at, d, withAlpha(mix(ps.color, ps.color2, t), alpha), ps.additive);
    }
}

void drawGlow(Painter& p, const View& v, const Glow& g, float alpha) {
    // Only the horizontal scale counts, as a glow is round.
    float r = g.radius * v.ppu * std::fabs(g.object().lossyScale().x);
    Vec2 at = v.toPixels(g.object().position().xy());
    if (r < 1 || v.offscreen(at, r)) return;
    p.glow(at, r, withAlpha(g.color, alpha));
}

DrawOrder shapeOrder(const ShapeRenderer& s) {
    return {s.sortingLayer, s.z};
}
DrawOrder spriteOrder(const SpriteRenderer& s) {
    return {s.sortingLayer, s.z};
}
DrawOrder particleOrder(const ParticleSystem& p) {
    // Particles and glows pass a fixed 0 where shapes and sprites pass their z.
    return {p.sortingLayer, 0};
}
DrawOrder glowOrder(const Glow& g) {
    return {g.sortingLayer, 0};
}

}  // namespace

// Each call pairs an order function with a draw function, and both must take the same component
// type.
void drawers::addBuiltinWorldDrawers() {
    addWorldDrawer(shapeOrder, drawShape);
    addWorldDrawer(spriteOrder, drawSprite);
    addWorldDrawer(particleOrder, drawParticles);
    addWorldDrawer(glowOrder, drawGlow);
}

}  // namespace qe::render
