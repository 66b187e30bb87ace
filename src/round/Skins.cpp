/*
 * Builds one ball template per skin file: a tagged body with its physics values, a circle
 * collider, the `ball` component with the shop data, and a drawing made of shapes. loadSkins reads
 * the files in order and passes the collider's radius on to look(), which scales its shapes by it.
 * The place in the returned list matters, because a skin's number has to match it. A file that
 * throws is logged and left out.
 */
#include "round/Skins.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Template.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/render/RichText.h"
#include "engine/render/Shape.h"
#include "round/Assets.h"
#include "round/BallManager.h"
#include "round/Layers.h"
#include "round/TemplateTree.h"

namespace quillo::round {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The markings are shapes on the ball itself (they turn with it); the name only documents them.
qe::ShapeRenderer& part(qe::Object& b, const std::string&, qe::ShapeKind kind, qe::Color c) {
    auto& s = b.addComponent<qe::ShapeRenderer>();
    s.kind = kind;
    s.color = c;
    // Layer 2 puts the ball over a hoop's net on layer 1 and under its front rim on layer 3. All
    // parts share it, so the layer doesn't order them among themselves; look() adds the disc first
    // and the shine last.
    s.sortingLayer = 2;
    return s;
}

// Angles are in degrees, and the centre and radius are in the ball's own space.
void arc(qe::Object& b, const std::string& name, qe::Vec2 at, float r, float from, float to,
         float thickness, qe::Color c) {
    auto& s = part(b, name, qe::ShapeKind::Arc, c);
    s.offset = at;
    s.radius = r;
    s.arcFrom = from;
    s.arcTo = to;
    s.thickness = thickness;
}

// The drawing of a skin: a shaded disc and markings that turn with the body.
void look(qe::Object& b, const json& l, float r) {
    qe::Color base =
        qe::render::colorOr(l.value("base", std::string()), qe::Color::rgb(255, 140, 26));
    // Without a shade the disc's gradient runs from base to base, which is a flat colour.
    qe::Color shade = qe::render::colorOr(l.value("shade", std::string()), base);
    qe::Color lines =
        qe::render::colorOr(l.value("lines", std::string()), qe::Color::rgb(40, 20, 0));
    std::string style = l.value("style", std::string("basket"));

    auto& disc = part(b, "disc", qe::ShapeKind::Circle, shade);
    disc.radius = r;
    disc.gradient = true;
    disc.color2 = base;
    float t = r * 0.1f;
    if (style == "basket") {
        auto& v = part(b, "seamV", qe::ShapeKind::Line, lines);
        v.points = {{0, -r}, {0, r}};
        v.thickness = t;
        auto& h = part(b, "seamH", qe::ShapeKind::Line, lines);
        h.points = {{-r, 0}, {r, 0}};
        h.thickness = t;
        // The side seams are arcs of circles centred outside the ball. With r 0.3 the left centre
        // is at x -0.375 and the radius 0.285, so the seam bulges to x -0.09. The right one
        // mirrors it, with its angles taken around 180 degrees.
        arc(b, "seamL", {-r * 1.25f, 0}, r * 0.95f, -42, 42, t, lines);
        arc(b, "seamR", {r * 1.25f, 0}, r * 0.95f, 138, 222, t, lines);
    } else if (style == "beach") {
        qe::Color wedge[] = {lines, base, shade};
        // Six wedges of 60 degrees cycle through three colours, so wedges k and k + 3, which face
        // each other, match.
        for (int k = 0; k < 6; ++k) {
            auto& w = part(b, "wedge" + std::to_string(k), qe::ShapeKind::Arc, wedge[k % 3]);
            w.radius = r * 0.98f;
            w.thickness = r * 0.98f;
            w.arcFrom = float(k) * 60;
            w.arcTo = float(k + 1) * 60;
        }
        part(b, "cap", qe::ShapeKind::Circle, qe::Color::rgb(255, 255, 255)).radius = r * 0.22f;
    } else if (style == "eight") {
        auto& spot = part(b, "spot", qe::ShapeKind::Circle, lines);
        spot.radius = r * 0.45f;
        spot.offset = {r * 0.2f, r * 0.2f};
        auto& eight = part(b, "mark", qe::ShapeKind::Ring, shade);
        eight.radius = r * 0.2f;
        eight.thickness = r * 0.08f;
        eight.offset = {r * 0.2f, r * 0.2f};
    } else if (style == "tennis") {
        // Built like the basket seams, but the wider sweep of 60 degrees each way carries the ends
        // to about 0.98 r, almost the ball's edge.
        arc(b, "curveL", {-r * 1.1f, 0}, r * 0.8f, -60, 60, t * 1.2f, lines);
        arc(b, "curveR", {r * 1.1f, 0}, r * 0.8f, 120, 240, t * 1.2f, lines);
    } else if (style == "planet") {
        auto& band = part(b, "band", qe::ShapeKind::Line, lines);
        // The band sticks out to 1.45 r on both sides. This is only drawn; the collider stays a
        // circle of radius r.
        band.points = {{-r * 1.45f, -r * 0.35f}, {r * 1.45f, r * 0.35f}};
        band.thickness = r * 0.16f;
        auto& moon = part(b, "moon", qe::ShapeKind::Circle, qe::Color::rgb(255, 255, 255, 200));
        moon.radius = r * 0.14f;
        moon.offset = {-r * 0.35f, r * 0.45f};
    } else {  // dots
        // Also the look for a style name that matches none of the others. The dots sit 72 degrees
        // apart and reach 0.82 r, inside the edge.
        for (int k = 0; k < 5; ++k) {
            float a = float(k) * 72 * qe::kDegToRad;
            auto& d = part(b, "dot" + std::to_string(k), qe::ShapeKind::Circle, lines);
            d.radius = r * 0.2f;
            d.offset = {std::cos(a) * r * 0.62f, std::sin(a) * r * 0.62f};
        }
        part(b, "centre", qe::ShapeKind::Circle, lines).radius = r * 0.24f;
    }
    auto& shine = part(b, "shine", qe::ShapeKind::Circle, qe::Color::rgb(255, 255, 255, 70));
    shine.radius = r * 0.3f;
    shine.offset = {-r * 0.35f, r * 0.4f};
}

}  // namespace

std::vector<qe::ObjRef> loadSkins(const std::string& dir) {
    std::vector<fs::path> files = jsonFilesIn(dir, "ball skins");

    std::vector<qe::ObjRef> out;
    for (const auto& path : files) {
        try {
            std::ifstream in(path);
            json j = json::parse(in);
            qe::Object& b = qe::Templates::create(j.at("name").get<std::string>());
            b.tag = "ball";
            b.setLayer(kBallLayer);

            const json& body = j.at("body");
            auto& rb = b.addComponent<qe::RigidBody2D>();
            // Kinematic unless the file says otherwise, so gravity doesn't pull the ball down
            // until its body is made dynamic.
            rb.bodyType =
                body.value("kinematic", true) ? qe::BodyType::Kinematic : qe::BodyType::Dynamic;
            rb.mass = body.value("mass", 1.f);
            rb.gravityScale = body.value("gravityScale", 1.f);
            rb.drag = body.value("drag", 0.f);
            // Continuous collision keeps a fast ball from skipping through thin parts between two
            // physics steps.
            rb.bullet = true;
            // One radius sizes both the collider and the drawing, so they stay in step. Hoop gates
            // and lids are spaced for balls of about this size.
            float r = body.value("radius", 0.3f);
            auto& col = b.addComponent<qe::CircleCollider2D>();
            col.radius = r;
            col.bounciness = body.value("bounciness", 0.5f);
            col.friction = body.value("friction", 0.3f);

            auto& skin = b.addComponent<ball>();
            skin.number = j.at("number").get<int>();
            skin.price = j.value("price", 0);
            skin.ads = j.value("ads", false);
            // Zero or a negative count in the file becomes 1.
            skin.numberAds = std::max(1, j.value("numberAds", 5));
            look(b, j.value("look", json::object()), r);

            // out.size() is the index this skin is about to get. A mismatch is logged, but the
            // skin is still added. One skipped file shifts all later ones: if the file for number
            // 2 fails, number 3 loads at 2 and is reported here.
            if (skin.number != int(out.size()))
                qe::Log::error("ball skin " + b.name + " has number " +
                               std::to_string(skin.number) + " but loads at " +
                               std::to_string(out.size()));
            out.push_back(qe::ObjRef(b));
        } catch (const std::exception& e) {
            qe::Log::error("ball skin " + path.filename().string() + " skipped: " + e.what());
        }
    }
    return out;
}

void registerSkinFolder() {
    qe::Templates::registerFolder("balls", [] { return loadSkins(assetsDir() + "/balls"); });
}

}  // namespace quillo::round
