/*
 * Turns the JSON card files of the assets' cards folder into layered pictures and registers them
 * under their card ids. drawCardPictures reads the tiers first, then hands each card with its tier
 * to cardPicture, which stacks layers in a CardBuilder: frame, background, art clipped to its
 * window, then gems, plate and foil. Later layers lie over earlier ones, so the order of calls is
 * the depth order. Positions are picture pixels with y down, while shape points and angles run y
 * up, so helpers flip y between them. One static record of the language, the last count and the
 * listener is shared by ensureCardPictures, the language listener and the reset.
 */
#include "crates/CardArt.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "crates/CrateManager.h"
#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "engine/render/Picture.h"
#include "engine/render/RichText.h"
#include "engine/render/Textures.h"
#include "platform/l10n/L10n.h"

namespace quillo::crates {
namespace {

using json = nlohmann::json;
using qe::Color;
using qe::Vec2;
using qe::render::colorOr;
using qe::render::PictureBlend;
using qe::render::PictureLayer;
using qe::render::PictureLook;
using qe::render::PictureText;
using qe::render::ShapeLook;
using qe::render::pictures::circle;
using qe::render::pictures::roundRect;
using Kind = qe::ShapeKind;

constexpr float kPi = 3.14159265f;
// The card inside its picture, and the art window inside the card.
constexpr Vec2 kCard{20, 28};
// With the card at x 20 and the art at x 44, the art leaves a 24 pixel border left and right: 44 +
// 352 = 396, and the card ends at 420. Below the art, from card height 396 to 560, is the room for
// the title plate, the stars and the mark.
constexpr float kCardW = 400, kCardH = 560, kCardRadius = 30;
constexpr Vec2 kArt{44, 52};
constexpr float kArtW = 352, kArtH = 372, kArtRadius = 18;

// A missing key or a value that isn't a string gives the fallback instead of an error, so a card
// file need only name the colours it changes.
Color color(const json& e, const char* key, Color fallback) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? colorOr(it->get<std::string>(), fallback) : fallback;
}

// The fallback covers a missing key, a value that isn't an array and an array of the wrong length.
// A pair holding something other than numbers throws, and drawCardPictures then skips that card.
Vec2 vec(const json& e, const char* key, Vec2 fallback) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_array() || it->size() != 2) return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

// Unlike vec, this checks each entry with at(), so a point with fewer than two numbers throws
// rather than being dropped. A missing list gives an empty result, which callers must expect.
std::vector<Vec2> points(const json& e, const char* key) {
    std::vector<Vec2> out;
    auto it = e.find(key);
    if (it == e.end() || !it->is_array()) return out;
    for (const auto& p : *it) out.push_back({p.at(0).get<float>(), p.at(1).get<float>()});
    return out;
}

// Turns a y-up offset counter-clockwise by `deg`.
Vec2 turn(Vec2 v, float deg) {
    // For example, {1, 0} turned by 90 gives {0, 1}, which is up. Callers subtract the result's y
    // from a picture position to get back to y down.
    float a = deg * qe::kDegToRad, c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The look shared by all cards of one rarity. The Low and High colours are the two ends of a
// gradient. Sizes and counts left at zero switch their effect off.
struct Tier {
    int stars = 1;
    Color frameLow, frameHigh, edge, plateLow, plateHigh, star, glow, ray, gem, sparkle;
    float glowSize = 0, glowAlpha = 0, foil = 0;
    int rays = 0, sparkles = 0;
    bool gems = false, rainbow = false;
};

// Wrong value types throw here, outside the per-card handling, so one bad tier stops the whole
// drawing pass. Missing keys take the defaults.
Tier readTier(const json& t) {
    Tier r;
    // The plate has places for five stars, so the count is held to 0 to 5: a tier asking for 7
    // shows 5.
    r.stars = std::clamp(t.value("stars", 1), 0, 5);
    auto pair = [&](const char* key, Color& lo, Color& hi, Color fallback) {
        // Both ends are set first, so a missing or malformed pair leaves a flat colour rather than
        // half a gradient.
        lo = hi = fallback;
        if (auto it = t.find(key); it != t.end() && it->is_array() && it->size() == 2) {
            lo = colorOr((*it)[0].get<std::string>(), fallback);
            hi = colorOr((*it)[1].get<std::string>(), fallback);
        }
    };
    pair("frame", r.frameLow, r.frameHigh, Color::rgb(150, 160, 170));
    pair("plate", r.plateLow, r.plateHigh, Color::rgb(40, 48, 60));
    r.edge = color(t, "edge", Color::rgb(60, 66, 80));
    r.star = color(t, "star", Color::rgb(255, 210, 80));
    r.glow = color(t, "glow", Color::rgb(255, 255, 255));
    // The ray colour falls back to the glow read just above, and the gem colour to the frame's
    // high end, so those must be read before these two lines.
    r.ray = color(t, "ray", r.glow);
    r.gem = color(t, "gem", r.frameHigh);
    r.sparkle = color(t, "sparkle", Color::rgb(255, 255, 255));
    r.glowSize = t.value("glowSize", 0.f);
    r.glowAlpha = t.value("glowAlpha", 0.f);
    r.foil = t.value("foil", 0.f);
    r.rays = t.value("rays", 0);
    r.sparkles = t.value("sparkles", 0);
    r.gems = t.value("gems", false);
    r.rainbow = t.value("rainbow", false);
    return r;
}

// Collects the layers of one picture in drawing order. The references returned by add, path and
// text point into the layer vector, so they hold only until the next layer is added; finish
// adjusting a layer before adding another.
class CardBuilder {
  public:
    PictureLook look;

    CardBuilder() {
        look.w = kCardPictureWidth;
        look.h = kCardPictureHeight;
        // These two shapes are used only as clips, so they are built with a default colour.
        artClip_ = roundRect(kArtW, kArtH, kArtRadius, {});
        cardClip_ = roundRect(kCardW, kCardH, kCardRadius, {});
    }

    // Positions in picture pixels.
    PictureLayer& add(const ShapeLook& s, Vec2 at) {
        PictureLayer l;
        l.shape = s;
        l.at = at;
        // The clip is stored with the layer when it is added. Switching clipToArt later does not
        // change layers already in the picture.
        if (clipToArt_) {
            l.clip = artClip_;
            l.clipAt = artCentre();
        }
        look.layers.push_back(std::move(l));
        return look.layers.back();
    }
    // A polygon or polyline through picture points (y down).
    PictureLayer& path(Kind kind, const std::vector<Vec2>& pts, Color c, float thickness = 0) {
        ShapeLook s;
        s.kind = kind;
        s.color = c;
        s.thickness = thickness;
        // Shape points are y up around the layer's position. With the layer at {0, 0}, negating y
        // makes the two agree: picture point {100, 40} is stored as {100, -40}.
        for (Vec2 p : pts) s.points.push_back({p.x, -p.y});
        return add(s, {0, 0});
    }
    // Text layers follow the same clip switch as shapes, so text placed by the art list is cut at
    // the art window while the title and number, added after the switch goes off, are not.
    PictureLayer& text(const PictureText& t, Vec2 at) {
        PictureLayer l;
        l.text = t;
        l.at = at;
        if (clipToArt_) {
            l.clip = artClip_;
            l.clipAt = artCentre();
        }
        look.layers.push_back(std::move(l));
        return look.layers.back();
    }
    void clipLast(const ShapeLook& clip, Vec2 at) {
        look.layers.back().clip = clip;
        look.layers.back().clipAt = at;
    }

    // card and art take positions local to the card or the art window and give picture pixels.
    // art({0, 0}) is {44, 52}, the same spot as card({24, 24}).
    static Vec2 card(Vec2 p) { return kCard + p; }
    static Vec2 art(Vec2 p) { return kArt + p; }
    static Vec2 cardCentre() { return kCard + Vec2{kCardW / 2, kCardH / 2}; }
    static Vec2 artCentre() { return kArt + Vec2{kArtW / 2, kArtH / 2}; }
    const ShapeLook& cardClip() const { return cardClip_; }
    void clipToArt(bool on) { clipToArt_ = on; }

  private:
    ShapeLook artClip_, cardClip_;
    bool clipToArt_ = false;
};

// Walks clockwise on screen from straight up, alternating the outer and inner radius, so five tips
// give ten points 36 degrees apart. With two tips and equal radii the four points form a diamond,
// which is how gems uses it.
std::vector<Vec2> starPoints(Vec2 c, float outer, float inner, int tips, float turnDeg = 0) {
    std::vector<Vec2> pts;
    for (int k = 0; k < tips * 2; ++k) {
        float a = (float(k) * 180.f / float(tips) + turnDeg) * qe::kDegToRad;
        float r = k % 2 == 0 ? outer : inner;
        pts.push_back({c.x + std::sin(a) * r, c.y - std::cos(a) * r});
    }
    return pts;
}

// Angles run counter-clockwise in degrees, so 0 to 180 is the half that lies higher in the picture
// and 180 to 360 the lower half. The hoop and the planet draw these as the far and near sides.
// Both ends are included, giving n + 1 points, so two halves meet.
std::vector<Vec2> ellipse(Vec2 c, float rx, float ry, float tiltDeg, float from, float to,
                          int n = 40) {
    std::vector<Vec2> pts;
    for (int k = 0; k <= n; ++k) {
        float a = (from + (to - from) * float(k) / float(n)) * qe::kDegToRad;
        Vec2 v = turn({std::cos(a) * rx, std::sin(a) * ry}, tiltDeg);
        pts.push_back({c.x + v.x, c.y - v.y});
    }
    return pts;
}

// --- art elements, in art-window pixels (y down) ---------------------------------------------

void primitive(CardBuilder& b, const json& e, const std::string& type) {
    Color c = color(e, "color", Color::rgb(255, 255, 255));
    // The element's alpha scales whatever alpha the colour already carries, so a half transparent
    // colour with alpha 0.5 ends at a quarter.
    c.a *= e.value("alpha", 1.f);
    ShapeLook s;
    s.color = c;
    // The presence of color2 alone turns the gradient on; if its value isn't a string, the first
    // colour serves for both ends.
    if (e.contains("color2")) {
        s.gradient = true;
        s.color2 = withAlpha(color(e, "color2", c), e.value("alpha", 1.f));
    }
    Vec2 at = b.art(vec(e, "at", {0, 0}));
    PictureLayer* l = nullptr;
    if (type == "circle" || type == "ring" || type == "arc") {
        s.kind = type == "circle" ? Kind::Circle : type == "ring" ? Kind::Ring : Kind::Arc;
        s.radius = e.value("r", 10.f);
        s.thickness = e.value("width", 4.f);
        s.arcFrom = e.value("from", 0.f);
        s.arcTo = e.value("to", 360.f);
        s.softness = e.value("soft", 0.f);
        l = &b.add(s, at);
    } else if (type == "rect") {
        s.kind = Kind::RoundRect;
        Vec2 size = vec(e, "size", {10, 10});
        s.w = size.x;
        s.h = size.y;
        s.radius = e.value("radius", 0.f);
        s.angle = e.value("angle", 0.f);
        l = &b.add(s, at);
    } else if (type == "line" || type == "polygon") {
        std::vector<Vec2> pts;
        for (Vec2 p : points(e, "points")) pts.push_back(b.art(p));
        if (type == "line")
            l = &b.path(Kind::Line, pts, c, e.value("width", 4.f));
        else
            l = &b.path(Kind::Polygon, pts, c);
        // path only takes one colour, so the gradient set up on s has to be copied onto the layer
        // it made.
        l->shape.gradient = s.gradient;
        l->shape.color2 = s.color2;
    }
    // A type that none of the branches knows, or an element without a type, leaves no layer and
    // draws nothing.
    if (!l) return;
    l->feather = e.value("feather", 0.f);
    if (e.value("blend", std::string()) == "add") l->blend = PictureBlend::Add;
}

// A fully softened disc blended additively, so it can only lighten what lies beneath. Being
// additive, it must come after the layers it is meant to light.
void glowAt(CardBuilder& b, Vec2 at, float r, Color c) {
    ShapeLook s = circle(r, c);
    s.softness = 1;
    b.add(s, at).blend = PictureBlend::Add;
}

// A thin four-pointed star, its inner radius 0.22 of the outer, with a half-strength glow of
// nearly the same size laid over it.
void sparkle(CardBuilder& b, Vec2 at, float r, Color c) {
    b.path(Kind::Polygon, starPoints(at, r, r * 0.22f, 4), c).blend = PictureBlend::Add;
    glowAt(b, at, r * 0.9f, withAlpha(c, 0.5f));
}

// Draws back to front: shadow, glow, shaded disc, lit disc, the style's markings, shine and rim.
// All sizes are fractions of r, so the ball scales as a whole. An unknown style gives a plain ball
// without markings.
void ball(CardBuilder& b, const json& e) {
    // The default {176, 186} is the middle of the 352 by 372 art window; other elements use it as
    // well.
    Vec2 c = b.art(vec(e, "at", {176, 186}));
    float r = e.value("r", 60.f);
    float ang = e.value("angle", 0.f);
    float alpha = e.value("alpha", 1.f);
    std::string style = e.value("style", std::string("basket"));
    Color base = withAlpha(color(e, "base", Color::rgb(255, 140, 26)), alpha);
    Color shade = withAlpha(color(e, "shade", Color::rgb(190, 80, 0)), alpha);
    Color lines = withAlpha(color(e, "lines", Color::rgb(50, 22, 0)), alpha);
    // Ball-local (y up, turned with the ball) to picture pixels.
    auto at = [&](Vec2 local) {
        // Local units are ball radii. With r 60 and angle 90, local {1, 0} turns to {0, 60}, which
        // lands 60 pixels above the centre.
        Vec2 v = turn(local * r, ang);
        return Vec2{c.x + v.x, c.y - v.y};
    };
    // This disc is never drawn. It serves as the clip that keeps light and markings inside the
    // ball's outline.
    ShapeLook disc = circle(r, {});

    if (e.value("shadow", true)) {
        ShapeLook sh = circle(r * 1.05f, Color::rgb(0, 0, 0, 90));
        sh.softness = 0.5f;
        b.add(sh, {c.x + r * 0.12f, c.y + r * 0.16f});
    }
    if (e.contains("glow")) glowAt(b, c, r * e.value("glowSize", 1.9f), color(e, "glow", base));
    if (style == "planet") {  // the far half of its ring, behind the ball
        b.path(Kind::Line, ellipse(c, r * 1.7f, r * 0.42f, 18, 0, 180), lines, r * 0.1f);
    }

    b.add(circle(r, shade), c);
    // Lit from the top left.
    ShapeLook lit = circle(r * 0.95f, base);
    lit.softness = 0.55f;
    // The offset is in picture directions, not ball-local ones, so the light stays at the top left
    // however far the ball is turned. The shine further down works the same way.
    b.add(lit, {c.x - r * 0.22f, c.y - r * 0.26f}).clip = disc;
    b.look.layers.back().clipAt = c;
    // A layer has one clip, so this one takes the place of the art window clip that add may have
    // set. It lets markings run past the ball's edge, such as seams reaching 1.1 radii, and be cut
    // exactly at the outline.
    auto marking = [&](PictureLayer& l) {
        l.clip = disc;
        l.clipAt = c;
    };
    float t = r * 0.075f;
    if (style == "basket") {
        for (auto [p, q] :
             {std::pair{Vec2{0, -1.1f}, Vec2{0, 1.1f}}, std::pair{Vec2{-1.1f, 0}, Vec2{1.1f, 0}}})
            marking(b.path(Kind::Line, {at(p), at(q)}, lines, t));
        // Each side seam is part of a circle centred outside the ball, 1.25 radii to the side.
        // With a radius of about 0.95 it crosses the ball roughly 0.3 from the middle. The left
        // circle shows its right side, around 0 degrees, and the right one its left side, around
        // 180.
        for (float side : {-1.f, 1.f}) {
            ShapeLook a;
            a.kind = Kind::Arc;
            a.color = lines;
            a.radius = r * 0.95f + t / 2;
            a.thickness = t;
            float mid = side < 0 ? 0.f : 180.f;
            // The arc's own angles need the ball's turn added, since at() only moves its centre.
            a.arcFrom = mid - 62 + ang;
            a.arcTo = mid + 62 + ang;
            marking(b.add(a, at({side * 1.25f, 0})));
        }
    } else if (style == "beach") {
        std::vector<Color> panels;
        if (auto it = e.find("panels"); it != e.end() && it->is_array())
            for (const auto& p : *it)
                panels.push_back(withAlpha(colorOr(p.get<std::string>(), base), 0.92f * alpha));
        // Without any listed panels the two ball colours alternate, so the style still shows
        // stripes.
        if (panels.empty()) panels = {lines, base};
        // Six wedges of 60 degrees fill the ball, taking the colours in turn: two colours
        // alternate three times, four colours go 0, 1, 2, 3, 0, 1. The thickness equals the radius
        // so that each wedge is a filled slice, not a band.
        for (int k = 0; k < 6; ++k) {
            ShapeLook w;
            w.kind = Kind::Arc;
            w.radius = r;
            w.thickness = r;
            w.color = panels[size_t(k) % panels.size()];
            w.arcFrom = float(k) * 60 + ang;
            w.arcTo = float(k + 1) * 60 + ang;
            marking(b.add(w, c));
        }
        marking(b.add(circle(r * 0.2f, withAlpha(Color::rgb(255, 255, 255), alpha)), c));
    } else if (style == "eight") {
        Vec2 spot = at({0.18f, 0.22f});
        marking(b.add(circle(r * 0.43f, Color::rgb(250, 250, 245)), spot));
        PictureText eight;
        eight.text = "8";
        eight.px = r * 0.58f;
        eight.color = Color::rgb(20, 20, 24);
        b.text(eight, {spot.x, spot.y + r * 0.02f});
    } else if (style == "tennis") {
        for (float side : {-1.f, 1.f}) {
            ShapeLook a;
            a.kind = Kind::Arc;
            a.color = lines;
            a.radius = r * 0.95f + t * 0.6f;
            a.thickness = t * 1.2f;
            float mid = side < 0 ? 0.f : 180.f;
            a.arcFrom = mid - 70 + ang;
            a.arcTo = mid + 70 + ang;
            marking(b.add(a, at({side * 1.3f, 0})));
        }
    } else if (style == "planet") {
        marking(b.path(Kind::Line, {at({-1.4f, -0.45f}), at({1.4f, 0.35f})},
                       withAlpha(lines, 0.75f), r * 0.16f));
        marking(b.path(Kind::Line, {at({-1.4f, 0.05f}), at({1.4f, 0.75f})}, withAlpha(shade, 0.8f),
                       r * 0.09f));
        marking(b.add(circle(r * 0.14f, withAlpha(Color::rgb(255, 255, 255), 0.6f)),
                      at({-0.4f, -0.35f})));
    } else if (style == "lava") {
        // The second and fourth cracks start on a point of a longer one, and the last joins the
        // two long cracks. Moving a shared point means changing it in each list, or the branch
        // comes loose.
        std::vector<std::vector<Vec2>> cracks = {
            {{-0.9f, 0.3f}, {-0.4f, 0.1f}, {-0.1f, 0.45f}, {0.3f, 0.3f}, {0.95f, 0.55f}},
            {{-0.1f, 0.45f}, {-0.2f, 0.95f}},
            {{-0.7f, -0.55f}, {-0.2f, -0.3f}, {0.25f, -0.5f}, {0.6f, -0.15f}, {1.0f, -0.3f}},
            {{0.25f, -0.5f}, {0.35f, -1.0f}},
            {{-0.4f, 0.1f}, {-0.2f, -0.3f}}};
        for (const auto& crack : cracks) {
            std::vector<Vec2> pts;
            for (Vec2 p : crack) pts.push_back(at(p));
            // A wide faint stroke under the thin solid one gives the crack a glowing border.
            marking(b.path(Kind::Line, pts, withAlpha(lines, 0.45f), t * 2.6f));
            marking(b.path(Kind::Line, pts, lines, t));
        }
    } else if (style == "ghost") {
        for (float side : {-1.f, 1.f}) {
            ShapeLook eye =
                roundRect(r * 0.2f, r * 0.34f, r * 0.1f, withAlpha(Color::rgb(20, 30, 60), 0.85f));
            b.add(eye, at({side * 0.3f, 0.12f}));
        }
    }
    // Shine and a crisp edge.
    ShapeLook shine = circle(r * 0.34f, Color::rgb(255, 255, 255, 150));
    shine.softness = 1;
    marking(b.add(shine, {c.x - r * 0.38f, c.y - r * 0.42f}));
    ShapeLook rim;
    rim.kind = Kind::Ring;
    rim.radius = r;
    rim.thickness = std::max(2.f, r * 0.05f);
    rim.color = withAlpha(mix(shade, Color::rgb(0, 0, 0), 0.45f), 0.8f);
    b.add(rim, c);
    if (style == "planet") {  // the near half of the ring
        // Centre, radii and tilt must match the far half drawn before the ball, or the two halves
        // won't join at the sides.
        b.path(Kind::Line, ellipse(c, r * 1.7f, r * 0.42f, 18, 180, 360), lines, r * 0.1f);
    }
}

// The part value splits the hoop in two: back draws the board and far rim, front the net and near
// rim. An art list with a back hoop, a ball and a front hoop at the same place therefore shows the
// ball passing through. Any other value draws both at once.
void hoop(CardBuilder& b, const json& e) {
    Vec2 c = b.art(vec(e, "at", {176, 120}));
    float w = e.value("w", 130.f);
    std::string part = e.value("part", std::string("all"));
    Color rim = color(e, "rim", Color::rgb(255, 87, 34));
    Color net = color(e, "net", Color::rgb(255, 255, 255, 230));
    Color board = color(e, "board", Color::rgb(245, 248, 252, 235));
    Color boardEdge = color(e, "boardEdge", Color::rgb(200, 40, 40));
    float ry = w * 0.13f;
    if (part != "front") {
        if (e.value("backboard", true)) {
            Vec2 bc{c.x, c.y - w * 0.42f};
            // The edge is a larger rectangle behind the face, leaving a border of 0.05 w on each
            // side: 6.5 pixels for the default width of 130.
            b.add(roundRect(w * 1.56f, w * 1.04f, 8, boardEdge), bc);
            b.add(roundRect(w * 1.46f, w * 0.94f, 5, board), bc);
            float sw = w * 0.56f, sh = w * 0.42f;
            Vec2 sq{c.x, c.y - w * 0.24f};
            // Only the left, top and right sides are drawn. The open bottom ends 0.03 w above the
            // rim's centre.
            b.path(Kind::Line,
                   {{sq.x - sw / 2, sq.y + sh / 2},
                    {sq.x - sw / 2, sq.y - sh / 2},
                    {sq.x + sw / 2, sq.y - sh / 2},
                    {sq.x + sw / 2, sq.y + sh / 2}},
                   boardEdge, std::max(3.f, w * 0.03f));
            b.add(roundRect(w * 0.16f, w * 0.1f, 2, mix(rim, Color::rgb(0, 0, 0), 0.3f)),
                  {c.x, c.y - ry * 0.6f});
        }
        b.path(Kind::Line, ellipse(c, w / 2, ry, 0, 0, 180), mix(rim, Color::rgb(0, 0, 0), 0.35f),
               w * 0.06f);
    }
    if (part != "back") {
        float top = c.y + ry * 0.2f, bottom = c.y + w * 0.62f;
        int n = 6;
        // Points go from the left end of the rim to the right, sagging in the middle to follow its
        // near side. bottomAt spreads the same number of points over 0.6 w, so with w 130 the net
        // narrows to 78 pixels.
        auto topAt = [&](int i) {
            float a = kPi * float(i) / float(n);
            return Vec2{c.x - std::cos(a) * w / 2, top + std::sin(a) * ry * 0.8f};
        };
        auto bottomAt = [&](int i) {
            return Vec2{c.x - w * 0.3f + w * 0.6f * float(i) / float(n), bottom};
        };
        float nt = std::max(2.f, w * 0.02f);
        for (int i = 0; i <= n; ++i) {
            b.path(Kind::Line, {topAt(i), bottomAt(i)}, net, nt);
            // The diagonals tie each strand to the next one, so the last strand, i equal to n, has
            // none.
            if (i < n) {
                b.path(Kind::Line, {topAt(i), bottomAt(i + 1)}, withAlpha(net, 0.8f), nt);
                b.path(Kind::Line, {topAt(i + 1), bottomAt(i)}, withAlpha(net, 0.8f), nt);
            }
        }
        b.path(Kind::Line, {bottomAt(0), bottomAt(n)}, net, nt);
        // The near rim comes after the net so that it covers the strands' upper ends. The
        // highlight above it stops 20 degrees short of each side.
        b.path(Kind::Line, ellipse(c, w / 2, ry, 0, 180, 360), rim, w * 0.065f);
        b.path(Kind::Line, ellipse({c.x, c.y - w * 0.012f}, w / 2, ry, 0, 200, 340),
               withAlpha(Color::rgb(255, 255, 255), 0.45f), w * 0.018f);
    }
}

// Places dots at equal distances along the polyline, growing and becoming more solid towards its
// end. Fewer than two points draw nothing.
void trail(CardBuilder& b, const json& e) {
    std::vector<Vec2> pts;
    for (Vec2 p : points(e, "points")) pts.push_back(b.art(p));
    if (pts.size() < 2) return;
    float r = e.value("r", 7.f), spacing = e.value("spacing", 22.f);
    Color c = color(e, "color", Color::rgb(255, 255, 255));
    float length = 0;
    for (size_t i = 1; i < pts.size(); ++i) length += (pts[i] - pts[i - 1]).length();
    for (float d = 0; d <= length; d += spacing) {
        // f is the share of the way travelled. The floor of 1 keeps the division valid when all
        // points coincide, in which case a single dot is drawn.
        float left = d, f = d / std::max(length, 1.f);
        size_t i = 1;
        // Uses up whole segments until the rest falls within one. For points {0, 0}, {100, 0},
        // {100, 50} and d 110, the first segment takes 100, leaving 10 along the second: {100,
        // 10}. Its radius is 0.35 + 0.65 * 110 / 150, about 0.83 of r.
        while (i + 1 < pts.size() && left > (pts[i] - pts[i - 1]).length())
            left -= (pts[i] - pts[i - 1]).length(), ++i;
        Vec2 seg = pts[i] - pts[i - 1];
        float sl = std::max(seg.length(), 1e-3f);
        Vec2 p = pts[i - 1] + seg * std::min(left / sl, 1.f);
        b.add(circle(r * (0.35f + 0.65f * f), withAlpha(c, 0.2f + 0.8f * f)), p);
    }
}

void speed(CardBuilder& b, const json& e) {
    Vec2 c = b.art(vec(e, "at", {176, 186}));
    Vec2 dir = vec(e, "dir", {0, -1});
    // The floor avoids dividing by zero for a zero direction; flame guards its direction the same
    // way.
    float dl = std::max(dir.length(), 1e-3f);
    dir = dir / dl;
    Vec2 side{-dir.y, dir.x};
    int count = e.value("count", 4);
    float len = e.value("len", 70.f), gap = e.value("gap", 70.f),
          spacing = e.value("spacing", 26.f);
    Color col = color(e, "color", Color::rgb(255, 255, 255, 200));
    for (int i = 0; i < count; ++i) {
        float o = (float(i) - float(count - 1) / 2) * spacing;
        float l = len * (i % 2 == 0 ? 1.f : 0.7f);
        Vec2 from = c - dir * gap + side * o;
        b.path(Kind::Line, {from, from - dir * l}, col, e.value("width", 6.f));
    }
}

void flame(CardBuilder& b, const json& e) {
    Vec2 base = b.art(vec(e, "at", {176, 240}));
    float size = e.value("size", 90.f);
    Vec2 dir = vec(e, "dir", {0, -1});
    dir = dir / std::max(dir.length(), 1e-3f);
    Vec2 side{-dir.y, dir.x};
    std::vector<Color> colours = {color(e, "outer", Color::rgb(229, 57, 53)),
                                  color(e, "middle", Color::rgb(255, 145, 0)),
                                  color(e, "inner", Color::rgb(255, 238, 88))};
    glowAt(b, base + dir * size * 0.35f, size * 0.9f, withAlpha(colours[1], 0.55f));
    for (size_t k = 0; k < colours.size(); ++k) {
        // The three colours are nested, largest first, at 1, 0.72 and 0.44 of the size, so the
        // outer ones stay visible around the inner.
        float s = size * (1 - 0.28f * float(k));
        // A teardrop: round at the base, pointed at the tip, with a flicker along its sides.
        std::vector<Vec2> pts;
        const int n = 48;
        for (int i = 0; i < n; ++i) {
            float t = 2 * kPi * float(i) / float(n);
            float up = std::cos(t);  // -1 at the base, 1 at the tip
            // The sin(t / 2) factor is zero at the tip and one at the base, which pinches the
            // outline to a point only at the top. The max keeps pow from ever getting a negative
            // base.
            float across = std::sin(t) * std::pow(std::max(0.f, std::sin(t / 2)), 1.6f);
            float f = (up + 1) / 2;
            // The wave is scaled by f, so it vanishes at the round base, and its phase differs by
            // layer so that the three outlines don't flicker in step.
            float wave = std::sin(f * 11 + float(k) * 2) * s * 0.035f * f;
            // The shape starts 0.22 s behind the anchor and ends 0.78 s ahead: for size 90 the
            // outer layer reaches from 19.8 pixels behind to 70.2 in front.
            pts.push_back(base + dir * (f * s - s * 0.22f) + side * (across * s * 0.42f + wave));
        }
        b.path(Kind::Polygon, pts, colours[k]);
    }
}

void starfield(CardBuilder& b, const json& e) {
    // A seed from the card file makes the sky the same on each redraw, for instance after a
    // language change. Adding or reordering random draws in the loop moves all the stars that
    // follow.
    std::minstd_rand rng(uint32_t(e.value("seed", 1)));
    std::uniform_real_distribution<float> x(0, kArtW), y(0, e.value("height", kArtH)), u(0, 1);
    Color c = color(e, "color", Color::rgb(255, 255, 255));
    int count = e.value("count", 40);
    for (int i = 0; i < count; ++i) {
        Vec2 p = b.art({x(rng), y(rng)});
        // Multiplying two random numbers favours small stars; radii lie between 0.8 and 3. Every
        // ninth star, starting with the first, also gets a sparkle, so the default 40 stars have
        // five.
        float s = 0.8f + 2.2f * u(rng) * u(rng);
        b.add(circle(s, withAlpha(c, 0.4f + 0.6f * u(rng))), p);
        if (i % 9 == 0) sparkle(b, p, s * 4, withAlpha(c, 0.8f));
    }
}

void crown(CardBuilder& b, const json& e) {
    Vec2 c = b.art(vec(e, "at", {176, 80}));
    float w = e.value("w", 110.f), h = w * 0.62f;
    Color fill = color(e, "color", Color::rgb(255, 213, 74));
    Color edge = color(e, "edge", Color::rgb(140, 90, 0));
    std::vector<Vec2> pts = {{c.x - w / 2, c.y + h / 2}, {c.x - w / 2, c.y - h * 0.35f},
                             {c.x - w * 0.25f, c.y},     {c.x, c.y - h / 2},
                             {c.x + w * 0.25f, c.y},     {c.x + w / 2, c.y - h * 0.35f},
                             {c.x + w / 2, c.y + h / 2}};
    auto& l = b.path(Kind::Polygon, pts, mix(fill, Color::rgb(255, 255, 255), 0.35f));
    l.shape.gradient = true;
    l.shape.color = mix(fill, edge, 0.35f);
    // A line doesn't close itself, so the first point is repeated at the end to outline the whole
    // crown.
    std::vector<Vec2> loop = pts;
    loop.push_back(pts[0]);
    b.path(Kind::Line, loop, edge, std::max(3.f, w * 0.04f));
    b.add(roundRect(w * 1.04f, h * 0.2f, 3, edge), {c.x, c.y + h * 0.42f});
    for (int i = 0; i < 3; ++i) {
        // Indices 1, 3 and 5 are the crown's three tips, so the order of the points above matters.
        // The middle jewel is red, the outer two blue.
        Vec2 tip = pts[size_t(1 + i * 2)];
        b.add(circle(w * 0.07f, edge), tip);
        b.add(circle(w * 0.05f, i == 1 ? Color::rgb(229, 57, 53) : Color::rgb(41, 182, 246)), tip);
    }
}

void pegs(CardBuilder& b, const json& e) {
    float r = e.value("r", 12.f);
    Color c = color(e, "color", Color::rgb(120, 200, 255));
    for (Vec2 p : points(e, "points")) {
        Vec2 at = b.art(p);
        b.add(circle(r, mix(c, Color::rgb(0, 0, 0), 0.4f)), {at.x, at.y + 2});
        ShapeLook s = circle(r, c);
        s.gradient = true;
        s.color = mix(c, Color::rgb(255, 255, 255), 0.5f);
        s.color2 = c;
        b.add(s, at);
    }
}

void textElement(CardBuilder& b, const json& e) {
    PictureText t;
    t.text = e.value("text", std::string());
    t.px = e.value("px", 48.f);
    t.color = color(e, "color", Color::rgb(255, 255, 255));
    t.outline = color(e, "outline", Color::rgb(0, 0, 0, 0));
    // The default width depends on the outline colour read just before: giving a visible outline
    // is enough to get a 4 pixel one.
    t.outlineWidth = e.value("outlineWidth", t.outline.a > 0 ? 4.f : 0.f);
    t.shadowOffset = {0, 3};
    b.text(t, b.art(vec(e, "at", {176, 186})));
}

void glowElement(CardBuilder& b, const json& e) {
    glowAt(b, b.art(vec(e, "at", {176, 186})), e.value("r", 100.f),
           withAlpha(color(e, "color", Color::rgb(255, 255, 255)), e.value("alpha", 1.f)));
}

void sparkleElement(CardBuilder& b, const json& e) {
    sparkle(b, b.art(vec(e, "at", {176, 186})), e.value("r", 14.f),
            color(e, "color", Color::rgb(255, 255, 255)));
}

// The drawn elements by their type; any other type is a primitive shape.
const std::map<std::string, void (*)(CardBuilder&, const json&)> kElements = {
    {"ball", ball},
    {"hoop", hoop},
    {"trail", trail},
    {"speed", speed},
    {"flame", flame},
    {"starfield", starfield},
    {"crown", crown},
    {"pegs", pegs},
    {"text", textElement},
    {"glow", glowElement},
    {"sparkle", sparkleElement},
};

// Named elements are looked up first, so a new entry in the table takes precedence over a
// primitive of the same type.
void element(CardBuilder& b, const json& e) {
    std::string type = e.value("type", std::string());
    if (auto it = kElements.find(type); it != kElements.end())
        it->second(b, e);
    else
        primitive(b, e, type);
}

// --- the card around the art ------------------------------------------------------------------

void frame(CardBuilder& b, const Tier& t) {
    Vec2 cc = CardBuilder::cardCentre();
    // Depth under every card; rarer cards glow in their colour as well.
    PictureLayer& shadow = b.add(
        roundRect(kCardW - 8, kCardH - 8, kCardRadius, Color::rgb(0, 0, 0, 110)), {cc.x, cc.y + 6});
    shadow.feather = 12;
    if (t.glowSize > 0 && t.glowAlpha > 0) {
        PictureLayer& glow =
            b.add(roundRect(kCardW, kCardH, kCardRadius, withAlpha(t.glow, t.glowAlpha)), cc);
        glow.feather = t.glowSize;
    }
    b.add(roundRect(kCardW, kCardH, kCardRadius, t.edge), cc);
    ShapeLook body = roundRect(kCardW - 8, kCardH - 8, kCardRadius - 4, t.frameLow);
    body.gradient = true;
    body.color2 = t.frameHigh;
    b.add(body, cc);
    // A bevel: a lighter inner edge along the top and left.
    ShapeLook bevel = roundRect(kCardW - 16, kCardH - 16, kCardRadius - 8,
                                withAlpha(Color::rgb(255, 255, 255), 0.22f));
    // Shifting this up and left, and the inner plate slightly down and right, leaves about 2.5
    // pixels of light on the top and left and none on the other sides.
    b.add(bevel, {cc.x - 1, cc.y - 1});
    ShapeLook inner = roundRect(kCardW - 18, kCardH - 18, kCardRadius - 9, t.frameLow);
    inner.gradient = true;
    inner.color2 = t.frameHigh;
    b.add(inner, {cc.x + 0.5f, cc.y + 0.5f});

    Vec2 ac = CardBuilder::artCentre();
    // Extends 5 pixels beyond the art on each side. The background is drawn over it, leaving a
    // thin rim around the window.
    b.add(roundRect(kArtW + 10, kArtH + 10, kArtRadius + 5, t.edge), ac);
}

void artBackground(CardBuilder& b, const json& card) {
    Color low = Color::rgb(30, 50, 90), high = Color::rgb(90, 140, 210);
    if (auto it = card.find("background"); it != card.end() && it->is_array() && it->size() == 2) {
        low = colorOr((*it)[0].get<std::string>(), low);
        high = colorOr((*it)[1].get<std::string>(), high);
    }
    ShapeLook bg = roundRect(kArtW, kArtH, kArtRadius, low);
    bg.gradient = true;
    bg.color2 = high;
    b.add(bg, CardBuilder::artCentre());
}

// Relies on the art clip being on: the rays reach 330 pixels, further than the 256 from the
// default focus to a corner, and are cut at the window. Each covers 0.45 of its step, so 12 rays
// are 13.5 degrees wide and start 30 degrees apart.
void rays(CardBuilder& b, const Tier& t, Vec2 focus) {
    if (t.rays <= 0) return;
    float step = 360.f / float(t.rays);
    for (int k = 0; k < t.rays; ++k) {
        float a0 = (float(k) * step) * qe::kDegToRad,
              a1 = (float(k) * step + step * 0.45f) * qe::kDegToRad;
        std::vector<Vec2> tri = {focus,
                                 {focus.x + std::cos(a0) * 330, focus.y + std::sin(a0) * 330},
                                 {focus.x + std::cos(a1) * 330, focus.y + std::sin(a1) * 330}};
        auto& l = b.path(Kind::Polygon, tri, withAlpha(t.ray, 0.1f));
        l.blend = PictureBlend::Add;
    }
    glowAt(b, focus, 150, withAlpha(t.ray, 0.3f));
}

void vignette(CardBuilder& b) {
    // Darker towards the art's lower edge, so the title plate stands out.
    ShapeLook v = roundRect(kArtW, 90, 0, Color::rgb(0, 0, 0, 90));
    v.gradient = true;
    v.color2 = Color::rgb(0, 0, 0, 0);
    // Half of the 90 pixel height is 45, so the strip ends exactly on the art's lower edge. Its
    // square corners are rounded off by the art clip, which is still on.
    b.add(v, b.art({kArtW / 2, kArtH - 45}));
}

// Draws in card pixels, so it needs the art clip off: the plate, the stars and the mark all lie
// below the art window.
void plate(CardBuilder& b, const Tier& t, const std::string& title, int number) {
    Vec2 pc = CardBuilder::card({200, 434});
    b.add(roundRect(344, 62, 16, t.edge), pc);
    ShapeLook p = roundRect(336, 54, 13, t.plateLow);
    p.gradient = true;
    p.color2 = t.plateHigh;
    b.add(p, pc);
    b.add(roundRect(322, 3, 1.5f, withAlpha(Color::rgb(255, 255, 255), 0.18f)), {pc.x, pc.y - 20});
    PictureText tt;
    tt.text = title;
    tt.px = 34;
    tt.maxWidth = 300;
    tt.color = Color::rgb(255, 255, 255);
    tt.outline = withAlpha(t.edge, 0.9f);
    tt.outlineWidth = 3;
    tt.shadowOffset = {0, 3};
    b.text(tt, {pc.x, pc.y + 1});

    // Rarity: filled stars of five.
    for (int k = 0; k < 5; ++k) {
        // Five places 40 apart around the card's middle, at x 120 to 280. Places beyond the tier's
        // star count are still drawn, but faint, so the rarity reads as a share of five.
        Vec2 sc = CardBuilder::card({200 + (float(k) - 2) * 40, 494});
        bool on = k < t.stars;
        b.path(Kind::Polygon, starPoints(sc, 19, 9, 5), on ? t.edge : Color::rgb(0, 0, 0, 70));
        auto& s = b.path(Kind::Polygon, starPoints(sc, 15, 6.8f, 5),
                         on ? t.star : withAlpha(t.frameLow, 0.55f));
        if (on) {
            s.shape.gradient = true;
            s.shape.color = mix(t.star, Color::rgb(120, 60, 0), 0.3f);
            s.shape.color2 = mix(t.star, Color::rgb(255, 255, 255), 0.45f);
        }
    }

    PictureText mark;
    mark.text = "QUILLOMAR";
    mark.px = 15;
    mark.color = withAlpha(t.edge, 0.85f);
    b.text(mark, CardBuilder::card({200, 536}));

    // The card's number, on the art's top-left corner.
    Vec2 nc = CardBuilder::card({46, 46});
    b.add(circle(27, t.edge), nc);
    ShapeLook disc = circle(23, t.frameHigh);
    disc.gradient = true;
    disc.color = mix(t.frameHigh, Color::rgb(255, 255, 255), 0.4f);
    disc.color2 = t.frameLow;
    b.add(disc, nc);
    PictureText nt;
    nt.text = std::to_string(number);
    nt.px = 26;
    nt.maxWidth = 38;
    nt.color = t.edge;
    b.text(nt, {nc.x, nc.y + 1});
}

void gems(CardBuilder& b, const Tier& t) {
    if (!t.gems) return;
    // The corners mirror each other at 18 pixels from the edges: 400 - 18 = 382 and 560 - 18 =
    // 542.
    for (Vec2 corner : {Vec2{18, 18}, Vec2{382, 18}, Vec2{18, 542}, Vec2{382, 542}}) {
        Vec2 g = CardBuilder::card(corner);
        b.path(Kind::Polygon, starPoints(g, 11, 11, 2), t.edge);
        auto& d = b.path(Kind::Polygon, starPoints(g, 8, 8, 2), t.gem);
        d.shape.gradient = true;
        d.shape.color = mix(t.gem, Color::rgb(0, 0, 0), 0.35f);
        d.shape.color2 = mix(t.gem, Color::rgb(255, 255, 255), 0.5f);
    }
}

void foil(CardBuilder& b, const Tier& t, uint32_t seed) {
    Vec2 cc = CardBuilder::cardCentre();
    if (t.foil > 0) {
        std::vector<Color> bands = {Color::rgb(255, 255, 255)};
        if (t.rainbow)
            bands = {Color::rgb(255, 80, 160), Color::rgb(255, 220, 80), Color::rgb(80, 255, 170),
                     Color::rgb(80, 180, 255), Color::rgb(190, 110, 255)};
        // Soft diagonal bands of light across the whole card.
        for (int k = 0; k < 5; ++k) {
            // At 820 pixels a band is longer than the card's diagonal of about 688, so its ends
            // stay out of sight once tilted. Wide bands with a soft edge alternate with narrow,
            // sharper ones.
            ShapeLook band = roundRect(k % 2 == 0 ? 34.f : 14.f, 820, 0,
                                       withAlpha(bands[size_t(k) % bands.size()], t.foil));
            band.angle = -32;
            auto& l = b.add(band, {cc.x - 150 + float(k) * 76, cc.y});
            l.feather = k % 2 == 0 ? 22.f : 10.f;
            l.blend = PictureBlend::Add;
            // The art clip is off by now, so without this clip the tilted bands would run out over
            // the picture's margin.
            l.clip = b.cardClip();
            l.clipAt = cc;
        }
    }
    // The sparkles don't depend on the foil strength; a tier may have either without the other.
    // The seed keeps them in the same places on each redraw.
    std::minstd_rand rng(seed);
    std::uniform_real_distribution<float> x(24, kCardW - 24), y(24, kCardH - 24), u(0, 1);
    for (int i = 0; i < t.sparkles; ++i) {
        Vec2 p{x(rng), y(rng)};
        float r = 7 + 9 * u(rng);
        // Never over the title or the stars.
        if (p.y > 392 && p.y < 522) p.y = p.y < 457 ? 392 - r : 522 + r;
        sparkle(b, CardBuilder::card(p), r, t.sparkle);
    }
}

// A plain string is used for all languages. An object is searched for the language, then for
// English, and gives an empty title if it has neither. Any other kind of value throws, and the
// card is skipped.
std::string localized(const json& card, const std::string& language) {
    auto it = card.find("title");
    if (it == card.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->contains(language)) return (*it)[language].get<std::string>();
    return it->value("en", std::string());
}

// The order here is fixed by depth and by the clip switch: rays, art elements and vignette need
// the art clip, while gems, plate and foil need it off.
PictureLook cardPicture(const json& card, const Tier& tier, const std::string& language) {
    CardBuilder b;
    frame(b, tier);
    artBackground(b, card);
    b.clipToArt(true);
    // The focus is given in art pixels and only steers the rays. It defaults to the middle of the
    // window.
    Vec2 focus = b.art(vec(card, "focus", {kArtW / 2, kArtH / 2}));
    rays(b, tier, focus);
    if (auto it = card.find("art"); it != card.end() && it->is_array())
        for (const auto& e : *it) element(b, e);
    vignette(b);
    b.clipToArt(false);
    gems(b, tier);
    plate(b, tier, localized(card, language), card.value("number", 0));
    // The seed depends only on the card's number, so cards with different numbers get their own
    // sparkle pattern: card 1 uses 7936.
    foil(b, tier, uint32_t(card.value("number", 0)) * 7919u + 17u);
    return b.look;
}

std::string assetsDir() {
    return qe::Settings::text("AssetsDir", QUILLO_ASSETS_DIR);
}

// What the last drawing pass produced. A count of -1 means nothing has been drawn yet, which
// differs from 0, a pass in which no card succeeded. A listener of -1 means none is registered.
struct Drawn {
    std::string language;
    int count = -1;
    int listener = -1;
};
Drawn& drawn() {
    static Drawn d;
    return d;
}

bool isCard(const std::string& id) {
    return std::find(kCardIds.begin(), kCardIds.end(), id) != kCardIds.end();
}

}  // namespace

// Returns how many pictures were registered. Unreadable tiers end the pass with 0, since no card
// can be drawn without one; a faulty card file is logged and skipped without affecting the others.
int drawCardPictures(const std::string& dir, const std::string& language) {
    std::map<std::string, Tier> tiers;
    try {
        std::ifstream in(dir + "/tiers.json");
        // A file that couldn't be opened reads as empty input, which parse rejects by throwing, so
        // a missing file takes the same path as a malformed one.
        json t = json::parse(in);
        for (auto& [name, value] : t.items()) tiers[name] = readTier(value);
    } catch (const std::exception& e) {
        qe::Log::error("card tiers unreadable in " + dir + ": " + e.what());
        return 0;
    }
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a folder that can't be opened yields an empty list instead of an
    // exception.
    for (const auto& f : std::filesystem::directory_iterator(dir, ec))
        if (f.path().extension() == ".json" && f.path().filename() != "tiers.json")
            files.push_back(f.path());
    // Directory order is unspecified; sorting makes the drawing and the log order the same on each
    // run.
    std::sort(files.begin(), files.end());
    int count = 0;
    for (const auto& path : files) {
        try {
            std::ifstream in(path);
            json card = json::parse(in);
            std::string id = card.at("id").get<std::string>();
            std::string tierName = card.at("tier").get<std::string>();
            auto tier = tiers.find(tierName);
            // Throwing here sends an unknown tier or id down the same path as a parse error, so
            // each is logged with its file name and the loop goes on.
            if (tier == tiers.end()) throw std::runtime_error("unknown tier " + tierName);
            if (!isCard(id)) throw std::runtime_error("not a card id: " + id);
            if (qe::render::registerPicture(id, cardPicture(card, tier->second, language))) ++count;
        } catch (const std::exception& e) {
            qe::Log::error("card " + path.filename().string() + " skipped: " + e.what());
        }
    }
    return count;
}

// Cheap to call repeatedly: it draws only if a texture is missing or the language has changed. A
// card that failed leaves its texture missing, so the next call tries the whole set again. Returns
// true only if the last pass registered as many pictures as there are card ids.
bool ensureCardPictures() {
    Drawn& d = drawn();
    if (d.listener < 0) {
        // Titles are part of the pictures: a new language draws them again.
        d.listener = qe::L10n::addListener([] {
            // Before the first drawing there is nothing to refresh, so a language change alone
            // doesn't load the cards. Recording the language here also spares the next
            // ensureCardPictures call a second pass.
            if (drawn().count >= 0) {
                drawn().language = qe::L10n::language();
                drawn().count = drawCardPictures(assetsDir() + "/cards", drawn().language);
            }
        });
    }
    std::string lang = qe::L10n::language();
    bool missing = std::any_of(kCardIds.begin(), kCardIds.end(),
                               [](const char* id) { return !qe::render::hasTexture(id); });
    if (missing || d.language != lang) {
        d.language = lang;
        d.count = drawCardPictures(assetsDir() + "/cards", lang);
    }
    return d.count == int(kCardIds.size());
}

// The listener is removed before the record is cleared, because the record holds its only id.
// Afterwards the state is as at the start, and the next ensureCardPictures registers and draws
// anew.
void resetCardPictures() {
    Drawn& d = drawn();
    if (d.listener >= 0) qe::L10n::removeListener(d.listener);
    d = Drawn{};
    for (const char* id : kCardIds) qe::render::removeTexture(id);
}

namespace {
// The constant exists for its initialiser, which registers the reset during static initialisation;
// nothing reads its value.
[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::GameStatics, "card pictures", [] { resetCardPictures(); });
}  // namespace

// Pictures are registered under the card's id, so the id is also the picture's name. An empty
// result means an unknown id or a picture not drawn yet; this lookup never starts the drawing
// itself.
std::string cardPicture(const std::string& cardId) {
    if (!isCard(cardId) || !qe::render::hasTexture(cardId)) return {};
    return cardId;
}

}  // namespace quillo::crates
