#pragma once
// Anti-aliased shapes rasterized on the CPU into straight-alpha ARGB pixels, from signed
// distances (edges get fractional coverage). Drawing caches the results as textures, so a shape
// is rasterized once and then only copied.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Shape.h"

namespace qe::render {

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> argb;  // rows top to bottom, 0xAARRGGBB, straight alpha
    uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(w) + size_t(x)]; }
};

// A shape in pixels, y up, centred on its own origin (Circle, Ring, Arc, Rect, RoundRect) or
// given by points (Polygon, Line).
struct ShapeLook {
    ShapeKind kind = ShapeKind::Rect;
    float w = 0, h = 0;              // Rect, RoundRect
    float radius = 0;                // Circle, Ring, Arc outer radius; RoundRect corners
    float thickness = 0;             // Ring, Arc, Line
    float arcFrom = 0, arcTo = 360;  // Arc: degrees counter-clockwise from +x
    std::vector<Vec2> points;        // Polygon, Line
    bool radialFill = false;         // keeps the part within `fill` clockwise from the top
    float fill = 1;
    // Colour, or a gradient from `color` to `color2` (vertical bottom→top, or centre→outer for
    // round kinds).
    bool gradient = false;
    Color color{1, 1, 1, 1}, color2{1, 1, 1, 1};
    float softness = 0;  // 0..1 of the radius faded out towards the edge (glows, particles)
    float angle = 0;     // degrees counter-clockwise, about the shape's origin
};

// The rasterized image and where the shape's origin lies in it (pixels from the top-left).
struct Raster {
    Pixels pixels;
    Vec2 origin;
};
Raster rasterize(const ShapeLook& look);

// Signed distance in pixels from p (y up, shape coordinates) to the shape's edge; negative
// inside. Exposed for tests.
float shapeDistance(const ShapeLook& look, Vec2 p);

}  // namespace qe::render
