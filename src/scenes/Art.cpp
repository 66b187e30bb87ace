/*
 * Composes the title ball and the menu icons from simple shapes and registers each as a texture.
 * Every builder returns a PictureLook, a canvas size plus a list of layers, and registerMenuArt
 * hands the results over. Layers are pushed from back to front, so a later one covers those before
 * it. Points inside a shape count y upwards from the shape's centre, while the position a shape is
 * placed at counts y downwards from the top of the canvas: trophy has its cup's rim at +20 within
 * the shape and its base placed at 74.
 */
#include "scenes/Art.h"

#include <cmath>

#include "engine/render/Picture.h"
#include "engine/render/Textures.h"

namespace quillo::scenes::art {

namespace {

using qe::Color;
using qe::Vec2;
using qe::render::PictureLayer;
using qe::render::PictureLook;
using qe::render::PictureText;
using qe::render::ShapeLook;
using qe::render::pictures::arc;
using qe::render::pictures::circle;
using qe::render::pictures::line;
using qe::render::pictures::polygon;
using qe::render::pictures::roundRect;
using qe::render::pictures::shape;

const Color kWhite = Color::rgb(255, 255, 255);

// The classic ball: an orange disc lit from above with its seams, and a soft glow.
PictureLook ball() {
    PictureLook d{256, 256, {}};
    Vec2 c{128, 128};
    float r = 104, t = 9;
    // The radius of 108 shows just past the disc's 104, and with the feather of 18 it comes to
    // 126, within the 128 from centre to edge.
    auto glow = shape(circle(108, Color::rgb(255, 170, 60, 90)), c);
    glow.feather = 18;
    d.layers.push_back(glow);
    ShapeLook disc = circle(r, Color::rgb(196, 82, 10));
    disc.gradient = true;
    disc.color2 = Color::rgb(255, 154, 46);
    d.layers.push_back(shape(disc, c));
    Color seam = Color::rgb(59, 29, 0);
    ShapeLook clip = circle(r, kWhite);
    // Cuts a layer to the disc. clipAt stays at the ball's centre even for layers placed
    // elsewhere; otherwise the side arcs would be clipped around their own centres.
    auto clipped = [&](ShapeLook s, Vec2 at) {
        PictureLayer l = shape(std::move(s), at);
        l.clip = clip;
        l.clipAt = c;
        return l;
    };
    d.layers.push_back(clipped(line({{0, -r}, {0, r}}, t, seam), c));
    d.layers.push_back(clipped(line({{-r, 0}, {r, 0}}, t, seam), c));
    // Each side seam belongs to a circle centred outside the disc: with radius 98.8 and its centre
    // 130 to the left, this one bulges to within 31.2 of the middle.
    d.layers.push_back(clipped(arc(r * 0.95f, t, -42, 42, seam), {c.x - r * 1.25f, c.y}));
    d.layers.push_back(clipped(arc(r * 0.95f, t, 138, 222, seam), {c.x + r * 1.25f, c.y}));
    // A highlight up and to the left.
    auto shine = shape(circle(30, Color::rgb(255, 255, 255, 70)), {c.x - 40, c.y - 46});
    shine.feather = 20;
    d.layers.push_back(shine);
    return d;
}

constexpr int kIcon = 96;

PictureLook speaker(bool on) {
    PictureLook d{kIcon, kIcon, {}};
    d.layers.push_back(
        shape(polygon({{-30, 11}, {-16, 11}, {2, 27}, {2, -27}, {-16, -11}, {-30, -11}}, kWhite),
              {40, 48}));
    if (on) {
        d.layers.push_back(shape(arc(16, 6, -50, 50, kWhite), {48, 48}));
        d.layers.push_back(shape(arc(30, 6, -50, 50, kWhite), {48, 48}));
    } else {
        Color cross = Color::rgb(255, 110, 110);
        d.layers.push_back(shape(line({{-12, 12}, {12, -12}}, 7, cross), {66, 48}));
        d.layers.push_back(shape(line({{-12, -12}, {12, 12}}, 7, cross), {66, 48}));
    }
    return d;
}

PictureLook trophy() {
    PictureLook d{kIcon, kIcon, {}};
    Color gold = Color::rgb(255, 215, 64);
    // Angles start at the right, so 90 to 270 is the left half circle and -90 to 90 the right one.
    d.layers.push_back(shape(arc(16, 6, 90, 270, gold), {30, 36}));
    d.layers.push_back(shape(arc(16, 6, -90, 90, gold), {66, 36}));
    d.layers.push_back(
        shape(polygon({{-22, 20}, {22, 20}, {16, -8}, {0, -16}, {-16, -8}}, gold), {48, 34}));
    d.layers.push_back(shape(roundRect(10, 16, 2, gold), {48, 62}));
    d.layers.push_back(shape(roundRect(34, 10, 4, gold), {48, 74}));
    return d;
}

PictureLook star() {
    PictureLook d{kIcon, kIcon, {}};
    std::vector<Vec2> points;
    for (int k = 0; k < 10; ++k) {
        // Ten corners 36 degrees apart, alternating between radius 34 and 14. k = 0 gives 90
        // degrees, the point (0, 34) at the top; k = 1 gives 126 degrees, about (-8, 11).
        float a = (90 + float(k) * 36) * 3.14159265f / 180;
        float r = k % 2 == 0 ? 34 : 14;
        points.push_back({r * std::cos(a), r * std::sin(a)});
    }
    d.layers.push_back(shape(polygon(points, Color::rgb(255, 215, 64)), {48, 50}));
    return d;
}

PictureLook shield() {
    PictureLook d{kIcon, kIcon, {}};
    d.layers.push_back(shape(
        polygon({{0, 32}, {26, 22}, {24, -6}, {0, -34}, {-24, -6}, {-26, 22}}, kWhite), {48, 48}));
    d.layers.push_back(
        shape(line({{-11, 0}, {-3, -9}, {12, 9}}, 6, Color::rgb(62, 40, 130)), {48, 46}));
    return d;
}

PictureLook info() {
    PictureLook d{kIcon, kIcon, {}};
    d.layers.push_back(shape(circle(6, kWhite), {48, 24}));
    d.layers.push_back(shape(roundRect(11, 36, 4, kWhite), {48, 58}));
    return d;
}

PictureLook controller() {
    PictureLook d{kIcon, kIcon, {}};
    d.layers.push_back(shape(roundRect(70, 38, 18, kWhite), {48, 50}));
    // The holes are painted, not cut: they keep this fixed colour whatever lies behind the icon.
    Color hole = Color::rgb(62, 40, 130);
    d.layers.push_back(shape(roundRect(18, 5, 2, hole), {30, 50}));
    d.layers.push_back(shape(roundRect(5, 18, 2, hole), {30, 50}));
    d.layers.push_back(shape(circle(4, hole), {62, 45}));
    d.layers.push_back(shape(circle(4, hole), {70, 54}));
    return d;
}

PictureLook coin() {
    PictureLook d{kIcon, kIcon, {}};
    d.layers.push_back(shape(circle(34, Color::rgb(255, 215, 64)), {48, 48}));
    d.layers.push_back(shape(circle(22, Color::rgb(230, 150, 0)), {48, 48}));
    d.layers.push_back(shape(roundRect(8, 26, 3, Color::rgb(255, 215, 64)), {48, 48}));
    return d;
}

PictureLook arrow(bool left) {
    PictureLook d{kIcon, kIcon, {}};
    // Mirrors x only: s = 1 puts the tip at -12, s = -1 at +12.
    float s = left ? 1 : -1;
    d.layers.push_back(
        shape(line({{8 * s, 22}, {-12 * s, 0}, {8 * s, -22}}, 10, kWhite), {48, 48}));
    return d;
}

}  // namespace

void registerMenuArt() {
    // kArrowRight is registered last below, so finding it means the whole set went in; a picture
    // registered after it would not be covered by this check.
    if (qe::render::hasTexture(kArrowRight)) return;
    qe::render::registerPicture(kBall, ball());
    qe::render::registerPicture(kSoundOn, speaker(true));
    qe::render::registerPicture(kSoundOff, speaker(false));
    qe::render::registerPicture(kTrophy, trophy());
    qe::render::registerPicture(kStar, star());
    qe::render::registerPicture(kShield, shield());
    qe::render::registerPicture(kInfo, info());
    qe::render::registerPicture(kController, controller());
    qe::render::registerPicture(kCoin, coin());
    qe::render::registerPicture(kArrowLeft, arrow(true));
    qe::render::registerPicture(kArrowRight, arrow(false));
}

}  // namespace quillo::scenes::art
