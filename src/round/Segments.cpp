/*
 * Turns the JSON segment files into engine templates that the round can place. loadSegments parses
 * a file, creates a template named after the file's stem and hands its items in turn to the
 * builder for their kind; the builders hang child objects with colliders, shapes and behaviour
 * components under it. Small helpers (vec, shape, line, bar, trigger) carry what the builders
 * share. A builder signals bad data by letting the JSON library throw, and the catch in
 * loadSegments then drops that one segment and goes on with the next file.
 */
#include "round/Segments.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Template.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/Effects.h"
#include "engine/render/RichText.h"
#include "engine/render/Shape.h"
#include "round/Assets.h"
#include "round/Hoops.h"
#include "round/Motion.h"
#include "round/TemplateTree.h"
#include "round/obstacle.h"

namespace quillo::round {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Mostly fallbacks for items that bring no colour of their own; hoops draw with kRim and kNet
// directly.
constexpr qe::Color kWall = qe::Color::rgb(77, 208, 225);
constexpr qe::Color kPeg = qe::Color::rgb(224, 247, 250);
constexpr qe::Color kBumper = qe::Color::rgb(255, 213, 79);
constexpr qe::Color kSpinner = qe::Color::rgb(240, 98, 146);
constexpr qe::Color kMover = qe::Color::rgb(149, 117, 205);
constexpr qe::Color kRim = qe::Color::rgb(255, 112, 67);
constexpr qe::Color kRail = qe::Color::rgb(120, 144, 156);
// A rail centred at 2.9 and 0.2 thick spans x 2.8 to 3.0, so its outer face lies on the segment's
// edge at 3.
constexpr float kRailX = 2.9f, kRailThickness = 0.2f;
constexpr qe::Color kNet = qe::Color::rgb(255, 255, 255, 170);

// Anything but a two-element array yields the fallback without an error, so "at": [1] places an
// item at 0, 0. A pair holding something other than numbers throws instead, and so does a missing
// key that the caller reads with at().
qe::Vec2 vec(const json& j, qe::Vec2 fallback = {}) {
    if (!j.is_array() || j.size() != 2) return fallback;
    return {j[0].get<float>(), j[1].get<float>()};
}

qe::Color colorOf(const json& item, qe::Color fallback) {
    return qe::render::colorOr(item.value("color", std::string()), fallback);
}

// Adds a new renderer on each call, so one object can carry many shapes; the caller sets the size
// fields that its kind needs on the returned reference.
qe::ShapeRenderer& shape(qe::Object& o, qe::ShapeKind kind, qe::Color c, int layer = 0) {
    auto& s = o.addComponent<qe::ShapeRenderer>();
    s.kind = kind;
    s.color = c;
    s.sortingLayer = layer;
    return s;
}

qe::ShapeRenderer& line(qe::Object& o, qe::Vec2 a, qe::Vec2 b, float thickness, qe::Color c,
                        int layer) {
    auto& s = shape(o, qe::ShapeKind::Line, c, layer);
    s.points = {a, b};
    s.thickness = thickness;
    return s;
}

// A solid bar between two points (walls and spinner arms).
void bar(qe::Object& o, qe::Vec2 size, float bounciness, qe::Color c) {
    auto& col = o.addComponent<qe::BoxCollider2D>();
    col.size = size;
    col.bounciness = bounciness;
    col.friction = 0.2f;
    auto& s = shape(o, qe::ShapeKind::RoundRect, c);
    s.size = size;
    // Half the shorter side rounds the ends fully: 1.6 by 0.25 gives 0.125. Only the drawing is
    // rounded; the collider keeps its square corners.
    s.radius = std::min(size.x, size.y) * 0.5f;
}

// Builds the bar around the midpoint of its two ends and turns it to their direction, converting
// atan2's radians to degrees. From 0, 0 to 3, 4 the centre is 1.5, 2, the angle about 53 degrees
// and the bar 5.25 by 0.25. The extra thickness lets it reach half a thickness past each end, so
// walls that share an end point overlap instead of leaving a notch. Equal end points give a small
// square.
void wall(qe::Object& seg, const json& item, int n) {
    qe::Vec2 a = vec(item.at("from")), b = vec(item.at("to"));
    qe::Vec2 d = b - a;
    float thickness = item.value("thickness", 0.25f);
    qe::Object& o = templateChild(seg, "wall" + std::to_string(n), (a + b) * 0.5f);
    o.setLocalRotation(std::atan2(d.y, d.x) / qe::kDegToRad);
    bar(o, {d.length() + thickness, thickness}, item.value("bounciness", 0.2f),
        colorOf(item, kWall));
}

// A guard along the playfield's edge from y `from` to y `to`, on one or both sides.
void rail(qe::Object& seg, const json& item, int n) {
    std::string side = item.value("side", std::string("both"));
    float from = item.at("from").get<float>(), to = item.at("to").get<float>();
    // Both sides on one object: fewer objects for the engine to walk every frame.
    qe::Object& o = templateChild(seg, "rail" + std::to_string(n), {0, (from + to) / 2});
    // The absolute value lets `from` and `to` come in either order: 5 and -2 give a length of 7
    // around y 1.5.
    qe::Vec2 size{kRailThickness, std::fabs(to - from)};
    for (float sx : {-1.f, 1.f}) {
        // Only "left" and "right" drop a side; any other text keeps both.
        if ((side == "left" && sx > 0) || (side == "right" && sx < 0)) continue;
        auto& col = o.addComponent<qe::BoxCollider2D>();
        col.size = size;
        // The object sits at x 0, so the offset alone moves each guard to its edge; the shape
        // below must use the same offset to stay on its collider.
        col.offset = {sx * kRailX, 0};
        col.bounciness = item.value("bounciness", 0.3f);
        col.friction = 0.2f;
        auto& look = shape(o, qe::ShapeKind::RoundRect, colorOf(item, kRail));
        look.size = size;
        look.radius = kRailThickness / 2;
        look.offset = col.offset;
    }
}

// The angle is in degrees. Both "at" and "size" must be present, but a size that isn't a pair
// becomes 1 by 0.25.
void box(qe::Object& seg, const json& item, int n) {
    qe::Object& o = templateChild(seg, "box" + std::to_string(n), vec(item.at("at")));
    o.setLocalRotation(item.value("angle", 0.f));
    bar(o, vec(item.at("size"), {1, 0.25f}), item.value("bounciness", 0.2f), colorOf(item, kWall));
}

// One point list feeds both the collider and the drawn line, so the two can't drift apart. The
// points are used as written, with no midpoint taken off as in wall(). A malformed point isn't
// dropped: it becomes 0, 0 and bends the chain there.
void edge(qe::Object& seg, const json& item, int n) {
    qe::Object& o = templateChild(seg, "edge" + std::to_string(n));
    auto& chain = o.addComponent<qe::ChainCollider2D>();
    for (const auto& p : item.at("points")) chain.points.push_back(vec(p));
    chain.bounciness = item.value("bounciness", 0.2f);
    chain.friction = 0.2f;
    auto& s = shape(o, qe::ShapeKind::Line, colorOf(item, kWall));
    s.points = chain.points;
    s.thickness = 0.12f;
}

// Shared by pegs and bumpers. The bounciness argument is the default for the kind, 0.3 or 0.9, and
// the item's own value wins over it. The bumper flag changes only the look, adding a gradient and
// a bright ring one layer higher.
void circle(qe::Object& seg, const json& item, const std::string& name, float r, float bounciness,
            qe::Color c, bool bumper) {
    qe::Object& o = templateChild(seg, name, vec(item.at("at")));
    auto& col = o.addComponent<qe::CircleCollider2D>();
    col.radius = r;
    col.bounciness = item.value("bounciness", bounciness);
    auto& s = shape(o, qe::ShapeKind::Circle, c);
    s.radius = r;
    if (bumper) {
        s.gradient = true;
        s.color2 = qe::Color::rgb(255, 143, 0);
        auto& ring = shape(o, qe::ShapeKind::Ring, qe::Color::rgb(255, 248, 225), 1);
        ring.radius = r;
        ring.thickness = 0.06f;
    }
}

void spinner(qe::Object& seg, const json& item, int n) {
    qe::Object& o = templateChild(seg, "spinner" + std::to_string(n), vec(item.at("at")));
    o.setLocalRotation(item.value("angle", 0.f));
    o.addComponent<rotation>().speed = item.value("speed", 90.f);
    float half = item.value("length", 2.4f) / 2, w = 0.11f;
    // Values outside 1 to 3 are pulled into range, so 0 still gives one arm and 8 gives three.
    int arms = std::clamp(item.value("arms", 1), 1, 3);
    qe::Color c = colorOf(item, kSpinner);
    // The arms are shapes of the spinner itself, so one object turns them all.
    for (int a = 0; a < arms; ++a) {
        // An arm runs through the centre to both sides, so half a turn is enough to spread them:
        // two arms lie at 0 and 90 degrees, three at 0, 60 and 120.
        float t = 180.f / float(arms) * float(a) * qe::kDegToRad;
        qe::Vec2 d{std::cos(t), std::sin(t)}, nrm{-d.y, d.x};
        // The corners go round counter-clockwise, from half a length along the arm and w to its
        // side. With length 2.4 the first arm runs from 1.2, 0.11 over -1.2, 0.11 and -1.2, -0.11
        // to 1.2, -0.11.
        std::vector<qe::Vec2> pts{d * half + nrm * w, d * -half + nrm * w, d * -half - nrm * w,
                                  d * half - nrm * w};
        auto& col = o.addComponent<qe::PolygonCollider2D>();
        col.points = pts;
        col.bounciness = item.value("bounciness", 0.4f);
        col.friction = 0.2f;
        shape(o, qe::ShapeKind::Polygon, c).points = pts;
        // The round caps are drawn only; they reach w beyond the collider's flat ends.
        for (float end : {-half, half}) {
            auto& cap = shape(o, qe::ShapeKind::Circle, c);
            cap.radius = w;
            cap.offset = d * end;
        }
    }
    auto& hub = shape(o, qe::ShapeKind::Circle, qe::Color::rgb(255, 255, 255), 1);
    hub.radius = 0.14f;
}

void mover(qe::Object& seg, const json& item, int n) {
    qe::Object& o = templateChild(seg, "mover" + std::to_string(n), vec(item.at("at")));
    auto& m = o.addComponent<movement>();
    // The int default makes value() read a whole number, so 2.5 in the file arrives as 2.
    m.distance = item.value("distance", 2);
    m.y = item.value("y", false);
    // Unlike a box, a mover may leave out its size: the null passed in its place makes vec()
    // choose 1.6 by 0.25.
    bar(o, vec(item.value("size", json()), {1.6f, 0.25f}), item.value("bounciness", 0.3f),
        colorOf(item, kMover));
}

// Returns the object so that the caller can attach the component that reacts to the overlap.
qe::Object& trigger(qe::Object& parent, const std::string& name, qe::Vec2 at, qe::Vec2 size) {
    qe::Object& o = templateChild(parent, name, at);
    auto& col = o.addComponent<qe::BoxCollider2D>();
    col.size = size;
    col.isTrigger = true;
    return o;
}

// Both rims on one object: a solid ring end and a slightly larger touch trigger at each side.
void rims(qe::Object& hoopObj) {
    qe::Object& o = templateChild(hoopObj, "rims");
    for (float x : {-HoopShape::kRimX, HoopShape::kRimX}) {
        auto& solid = o.addComponent<qe::CircleCollider2D>();
        solid.radius = HoopShape::kRimRadius;
        solid.offset = {x, 0};
        solid.bounciness = 0.35f;
        auto& touch = o.addComponent<qe::CircleCollider2D>();
        // The trigger reaches 0.05 beyond the solid rim, so a ball that passes that close counts
        // as a touch without bouncing off.
        touch.radius = HoopShape::kTouchRadius;
        touch.offset = {x, 0};
        touch.isTrigger = true;
        auto& look = shape(o, qe::ShapeKind::Circle, kRim, 3);
        look.radius = 0.1f;
        look.offset = {x, 0};
    }
    // One counter serves the triggers of both rims, since they share this object.
    o.addComponent<touchCounter>();
}

// A hoop: two rims with touch triggers, a net whose bottom (the lid) stops entries from below,
// the scoring trigger inside the net and the two gates that open the lid for a ball coming
// from above and close it once the ball has left through the bottom.
void hoop(qe::Object& seg, const json& item, int n) {
    qe::Object& rig = templateChild(seg, "hoopRig" + std::to_string(n), vec(item.at("at")));
    // The movement goes on the rig, so the hoop and its explosion, both children of the rig,
    // travel together.
    if (item.contains("move")) {
        auto& m = rig.addComponent<movement>();
        m.distance = item["move"].value("distance", 2);
        m.y = item["move"].value("y", false);
    }
    constexpr float rx = HoopShape::kRimX;
    qe::Object& h = templateChild(rig, "hoop");
    h.addComponent<ring>();

    qe::Object& aura = templateChild(h, "aura", {0, -0.3f});
    auto& glow = aura.addComponent<qe::Glow>();
    glow.color = qe::Color::rgb(255, 241, 118, 110);
    glow.radius = 1.3f;

    // The hoop's own drawing and solid parts sit on one object: fewer objects to walk per frame.
    line(h, {-rx, 0.04f}, {rx, 0.04f}, 0.06f, qe::Color::rgb(191, 54, 12), 0);
    auto& fill = shape(h, qe::ShapeKind::Polygon, qe::Color::rgb(255, 255, 255, 40), 1);
    fill.points = {{-rx, 0}, {rx, 0}, {0.56f, HoopShape::kLidY}, {-0.56f, HoopShape::kLidY}};
    // Three strands divide the net into quarters, narrowing towards the lid: the first runs from x
    // -0.36 at the rim to -0.28 at the bottom.
    for (int k = 1; k < 4; ++k) {
        float t = float(k) / 4.f;
        line(h, {-rx + 2 * rx * t, 0}, {-0.56f + 1.12f * t, HoopShape::kLidY}, 0.03f, kNet, 1);
    }
    // Halfway down, the net's half width is the mean of 0.72 and 0.56, so this strand at 0.64 ends
    // right on the slanted sides.
    float midY = HoopShape::kLidY / 2, midX = (rx + 0.56f) / 2;
    line(h, {-midX, midY}, {midX, midY}, 0.03f, kNet, 1);
    for (float side : {-1.f, 1.f}) {
        auto& c = h.addComponent<qe::ChainCollider2D>();
        // The solid side starts just under the rim circle, which reaches down to -0.08, while the
        // drawn strand starts at the rim's centre.
        c.points = {{side * rx, -0.1f}, {side * 0.56f, HoopShape::kLidY}};
        c.bounciness = 0.1f;
        line(h, {side * rx, 0}, c.points[1], 0.04f, kNet, 1);
    }
    // The lid is 1.16 wide against 1.12 between the net's lower ends, so it overlaps both sides by
    // 0.02. Both gates below get a reference to this very collider.
    auto& lidCol = h.addComponent<qe::BoxCollider2D>();
    lidCol.size = {1.16f, 0.08f};
    lidCol.offset = {0, HoopShape::kLidY};
    lidCol.bounciness = 0.2f;
    line(h, {-0.56f, HoopShape::kLidY}, {0.56f, HoopShape::kLidY}, 0.04f, kNet, 1);
    // The front rim is on layer 3 and the back line on 0. Ball parts use layer 2, so the ball
    // shows between them and looks as if it drops through the ring.
    line(h, {-rx, 0}, {rx, 0}, 0.09f, kRim, 3);

    rims(h);

    // Hangs on the rig, not on the hoop object, so it doesn't depend on the hoop staying active.
    // It starts switched off, and ringManager gets the reference to it.
    qe::Object& explosion = templateChild(rig, "explosion", {0, -0.3f});
    explosion.setActive(false);
    auto& burst = explosion.addComponent<qe::ParticleSystem>();
    burst.kind = qe::ParticleKind::Burst;
    burst.count = 90;
    burst.speed = 6;
    burst.lifetime = 0.7f;
    burst.size = 0.22f;
    burst.color = qe::Color::rgb(255, 224, 130);
    burst.color2 = qe::Color::rgb(255, 87, 34, 0);
    auto& sparks = explosion.addComponent<qe::ParticleSystem>();
    sparks.kind = qe::ParticleKind::Burst;
    sparks.count = 40;
    sparks.speed = 9;
    sparks.lifetime = 0.5f;
    sparks.size = 0.1f;
    sparks.color = qe::Color::rgb(255, 255, 255);
    sparks.color2 = qe::Color::rgb(255, 235, 59, 0);
    sparks.additive = true;

    qe::Object& scoring = trigger(h, "score", {0, HoopShape::kScoreY}, {1.1f, 0.12f});
    auto& rm = scoring.addComponent<ringManager>();
    rm.bound = qe::ObjRef(aura);
    rm.dad = qe::ObjRef(h);
    rm.explosion = qe::ObjRef(explosion);

    // The gates sit far enough from the lid that the ball never overlaps it when they fire.
    trigger(h, "gateTop", {0, 0.6f}, {1.5f, 0.25f}).addComponent<ring2>().col =
        qe::Ref<qe::Collider2D>(&lidCol);
    // Its top edge is at -1.525 and the lid's underside at -0.82, a gap of 0.705. A ball of radius
    // 0.3 that first touches the gate from above has its top at -0.925, clear of the lid. Keep the
    // gap wider than the largest ball's diameter when moving either one.
    trigger(h, "gateBottom", {0, -1.65f}, {1.6f, 0.25f}).addComponent<ring3>().col =
        qe::Ref<qe::Collider2D>(&lidCol);
}

}  // namespace

std::vector<qe::ObjRef> loadSegments(const std::string& dir) {
    std::vector<fs::path> files = jsonFilesIn(dir, "segments");

    std::vector<qe::ObjRef> out;
    for (const auto& path : files) {
        try {
            std::ifstream in(path);
            json j = json::parse(in);
            qe::Object& seg = qe::Templates::create(path.stem().string());
            seg.addComponent<obstacle>().difficulty = j.at("difficulty").get<int>();
            int n = 0;
            for (const auto& item : j.at("items")) {
                std::string kind = item.at("kind").get<std::string>();
                // Counts items of all kinds, even unknown ones, so the number in a child's name is
                // its place in the file: a wall listed third is "wall3" even if it is the first
                // wall.
                ++n;
                if (kind == "hoop")
                    hoop(seg, item, n);
                else if (kind == "wall")
                    wall(seg, item, n);
                else if (kind == "rail")
                    rail(seg, item, n);
                else if (kind == "box")
                    box(seg, item, n);
                else if (kind == "edge")
                    edge(seg, item, n);
                else if (kind == "peg")
                    circle(seg, item, "peg" + std::to_string(n), item.value("r", 0.2f), 0.3f,
                           colorOf(item, kPeg), false);
                else if (kind == "bumper")
                    circle(seg, item, "bumper" + std::to_string(n), item.value("r", 0.4f), 0.9f,
                           colorOf(item, kBumper), true);
                else if (kind == "spinner")
                    spinner(seg, item, n);
                else if (kind == "mover")
                    mover(seg, item, n);
                else
                    qe::Log::warning(path.filename().string() + ": unknown item " + kind);
            }
            // Reached only once all items are built, so a segment that failed halfway isn't in the
            // result. An unknown kind merely logs a warning and the rest of the segment stays.
            out.push_back(qe::ObjRef(seg));
        } catch (const std::exception& e) {
            qe::Log::error("segment " + path.filename().string() + " skipped: " + e.what());
        }
    }
    return out;
}

// The path is put together inside the lambda, so the assets directory is looked up when the loader
// runs, not at registration.
void registerSegmentFolder() {
    qe::Templates::registerFolder("segments",
                                  [] { return loadSegments(assetsDir() + "/segments"); });
}

}  // namespace quillo::round
