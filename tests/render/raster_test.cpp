// Shapes rasterized with anti-aliased edges: what is inside, outside and on the edge.
#include "engine/render/Raster.h"

#include <gtest/gtest.h>

using namespace qe;
using namespace qe::render;

namespace {

// Reads the alpha at a point given in the shape's own space, where y points up. The raster's
// origin is the pixel where the shape's (0, 0) lands, so x is added and y subtracted: with an
// origin of (22, 22), the point (12, 12) reads pixel (34, 10).
uint32_t alphaAt(const Raster& r, Vec2 shapePoint) {
    int x = int(r.origin.x + shapePoint.x), y = int(r.origin.y - shapePoint.y);
    return r.pixels.at(x, y) >> 24;
}

ShapeLook look(ShapeKind k) {
    ShapeLook s;
    s.kind = k;
    return s;
}

TEST(Raster, CircleIsSolidInsideClearOutsideAndSoftOnItsEdge) {
    ShapeLook s = look(ShapeKind::Circle);
    s.radius = 20;
    Raster r = rasterize(s);
    // At least the diameter. The image may be larger to leave room for the soft edge.
    EXPECT_GE(r.pixels.w, 40);
    EXPECT_EQ(alphaAt(r, {0, 0}), 255u);
    EXPECT_EQ(alphaAt(r, {12, 12}), 255u);  // 17 from the centre
    EXPECT_EQ(alphaAt(r, {16, 16}), 0u);    // 22.6 from the centre
    // Somewhere across the rim the coverage is partial.
    bool partial = false;
    // The rim lies at 20. Coordinates are cut to whole pixels, so the half steps may read a pixel
    // twice, and one partial value is enough.
    for (float x = 18; x < 22; x += 0.5f) {
        uint32_t a = alphaAt(r, {x, 0});
        partial |= a > 0 && a < 255;
    }
    EXPECT_TRUE(partial);
}

TEST(Raster, RingAndArcLeaveTheirHolesAndGaps) {
    ShapeLook ring = look(ShapeKind::Ring);
    ring.radius = 30;
    ring.thickness = 8;
    Raster r = rasterize(ring);
    EXPECT_EQ(alphaAt(r, {0, 0}), 0u);
    // 26 is the radius less half the thickness, 30 - 4, well away from the hole.
    EXPECT_EQ(alphaAt(r, {26, 0}), 255u);
    EXPECT_EQ(alphaAt(r, {0, -26}), 255u);

    ShapeLook arc = ring;
    arc.kind = ShapeKind::Arc;
    arc.arcFrom = 0;
    arc.arcTo = 90;  // counter-clockwise from +x: the upper-right quarter
    Raster a = rasterize(arc);
    // The point (18.4, 18.4) is 26 from the centre on the 45 degree diagonal, the middle of the
    // arc. The next two probes are at the same distance, at 135 and 270 degrees.
    EXPECT_EQ(alphaAt(a, {18.4f, 18.4f}), 255u);
    EXPECT_EQ(alphaAt(a, {-18.4f, 18.4f}), 0u);
    EXPECT_EQ(alphaAt(a, {0, -26}), 0u);
}

TEST(Raster, RadialFillCoversClockwiseFromTheTop) {
    ShapeLook s = look(ShapeKind::Rect);
    s.w = s.h = 40;
    s.radialFill = true;
    struct Case {
        float fill;
        bool topRight, bottomRight, bottomLeft, topLeft;
    } cases[] = {
        {0, false, false, false, false},  {0.25f, true, false, false, false},
        {0.5f, true, true, false, false}, {0.7f, true, true, true, false},
        {1, true, true, true, true},
    };
    // The probes sit at 45, 135, 225 and 315 degrees clockwise from the top. A fill of 0.7 ends at
    // 252 degrees, so it passes the bottom-left probe but not the top-left one. Partial coverage
    // counts as not filled.
    for (const Case& c : cases) {
        s.fill = c.fill;
        Raster r = rasterize(s);
        EXPECT_EQ(alphaAt(r, {10, 10}) == 255, c.topRight) << c.fill;
        EXPECT_EQ(alphaAt(r, {10, -10}) == 255, c.bottomRight) << c.fill;
        EXPECT_EQ(alphaAt(r, {-10, -10}) == 255, c.bottomLeft) << c.fill;
        EXPECT_EQ(alphaAt(r, {-10, 10}) == 255, c.topLeft) << c.fill;
    }
}

TEST(Raster, PolygonAndLineFollowTheirPoints) {
    ShapeLook tri = look(ShapeKind::Polygon);
    // The long side runs along x + y = 40. The first probe sums to 16 and the second to 60, which
    // is outside the triangle though inside its bounding box.
    tri.points = {{0, 0}, {40, 0}, {0, 40}};
    Raster t = rasterize(tri);
    EXPECT_EQ(alphaAt(t, {8, 8}), 255u);
    EXPECT_EQ(alphaAt(t, {30, 30}), 0u);

    ShapeLook line = look(ShapeKind::Line);
    line.points = {{-20, 0}, {20, 0}};
    // Half the thickness, 3, lies on each side of the line, so a probe 5 above it is clear. The
    // cap reaches to 23, past the probe at 21.
    line.thickness = 6;
    Raster l = rasterize(line);
    EXPECT_EQ(alphaAt(l, {0, 0}), 255u);
    EXPECT_EQ(alphaAt(l, {0, 5}), 0u);
    EXPECT_EQ(alphaAt(l, {21, 0}), 255u);  // round caps reach past the end points
}

TEST(Raster, TurnedShapesGrowTheirImageAndKeepTheirArea) {
    ShapeLook bar = look(ShapeKind::Rect);
    bar.w = 60;
    bar.h = 6;
    bar.angle = 90;  // now upright
    Raster r = rasterize(bar);
    EXPECT_GE(r.pixels.h, 60);
    // The turned bar is 6 wide, which leaves up to 6 pixels for margins. An image still sized for
    // the unturned bar would be 60 wide.
    EXPECT_LE(r.pixels.w, 12);
    EXPECT_EQ(alphaAt(r, {0, 25}), 255u);
}

TEST(Raster, GradientsRunBottomToTopOrCentreOutwards) {
    ShapeLook s = look(ShapeKind::Rect);
    s.w = 10;
    s.h = 100;
    s.gradient = true;
    s.color = Color::rgb(255, 0, 0);
    s.color2 = Color::rgb(0, 0, 255);
    Raster r = rasterize(s);
    auto px = [&](Vec2 p) { return r.pixels.at(int(r.origin.x + p.x), int(r.origin.y - p.y)); };
    // This point is 5 of 100 above the bottom, so a straight blend leaves 95 percent red, about
    // 242. The blue probe mirrors it at the top.
    EXPECT_GT((px({0, -45}) >> 16) & 0xFF, 220u);  // red at the bottom
    EXPECT_GT(px({0, 45}) & 0xFF, 220u);           // blue at the top

    ShapeLook c = look(ShapeKind::Circle);
    c.radius = 50;
    c.gradient = true;
    c.color = Color::rgb(255, 255, 255);
    c.color2 = Color::rgb(0, 0, 0);
    Raster cr = rasterize(c);
    uint32_t centre = cr.pixels.at(int(cr.origin.x), int(cr.origin.y));
    // 47 of 50 is 94 percent of the way out, so a straight blend from white to black leaves about
    // 15.
    uint32_t rim = cr.pixels.at(int(cr.origin.x + 47), int(cr.origin.y));
    EXPECT_GT(centre & 0xFF, 240u);
    EXPECT_LT(rim & 0xFF, 30u);
}

}  // namespace
