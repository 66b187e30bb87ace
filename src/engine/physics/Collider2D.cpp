/*
 * Turns collider settings into Box2D fixtures and removes them again. Enabling looks for the
 * nearest rigid body on the object or an ancestor: if there is one, the fixtures join it in its
 * local frame; if not, the collider makes its own static body and registers with the world, which
 * calls syncStatic before each step. Subclasses supply the shapes, using a point-mapping function
 * that create hands them. Settings are read while fixtures are built, so a changed field takes
 * effect at the next rebuild.
 */
#include "engine/physics/Collider2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/physics/World.h"

namespace qe {

// A copy gets the settings, never the original's fixtures.
Collider2D::Collider2D(const Collider2D& o)
    : Component(o),
      isTrigger(o.isTrigger),
      friction(o.friction),
      bounciness(o.bounciness),
      offset(o.offset) {}

void Collider2D::describe(Fields& f) {
    f.field("isTrigger", isTrigger);
    f.field("friction", friction);
    f.field("bounciness", bounciness);
    f.field("offset", offset);
}

void Collider2D::onEnable() {
    create();
}
void Collider2D::onDisable() {
    destroy();
}
void Collider2D::engineDestroyed() {
    destroy();
}

// Also repeats the search for a body, so it suits a changed parent as well as changed settings. A
// switched-off collider stays without fixtures.
void Collider2D::rebuild() {
    destroy();
    if (isActiveAndEnabled()) create();
}

void Collider2D::create() {
    // Either one means the collider is already built; a second call must not double the fixtures.
    if (!fixtures_.empty() || staticBody_) return;
    Object* o = objectPtr();
    if (!o || !o->scene() || !o->scene()->live()) return;
    world_ = &physics::World::of(*o->scene());
    // The token expires with the world, which is how destroy knows whether the Box2D pointers
    // still mean anything.
    token_ = world_->token();

    // The nearest body on this object or an ancestor carries the collider.
    RigidBody2D* rb = nullptr;
    for (Object* p = o; p && !rb; p = p->parent()) rb = p->getComponent<RigidBody2D>();
    b2Body* body = nullptr;
    std::function<Vec2(Vec2)> toFrame;
    Vec2 ls = o->lossyScale();
    // A circle cannot become an ellipse, so the larger axis wins: scale (2, -3) gives 3.
    float radiusScale = std::max(std::fabs(ls.x), std::fabs(ls.y));
    if (rb) {
        // This may create the body on the spot, so the collider can be enabled before its rigid
        // body.
        body = rb->ensureBody();
        if (!body) return;
        attached_ = rb;
        Object& bo = rb->object();
        Vec3 bp = bo.position();
        // The negated angle undoes the body's rotation. With the body at (5, 0) turned 90 degrees,
        // world point (5, 1) gives d = (0, 1) and ends as (1, 0) in the body's frame.
        float br = -bo.rotation() * kDegToRad;
        float c = std::cos(br), s = std::sin(br);
        toFrame = [o, bp, c, s, this](Vec2 p) {
            Vec2 w = o->transformPoint(p + offset);
            Vec2 d{w.x - bp.x, w.y - bp.y};
            return Vec2{c * d.x - s * d.y, s * d.x + c * d.y};
        };
    } else {
        b2BodyDef def;
        def.type = b2_staticBody;
        Vec3 p = o->position();
        def.position.Set(p.x, p.y);
        def.angle = o->rotation() * kDegToRad;
        staticBody_ = world_->native().CreateBody(&def);
        body = staticBody_;
        world_->addStatic(this);
        syncedVersion_ = o->transformVersion();
        syncedScale_ = ls;
        // Position and rotation are already in the static body, so just offset and scale are baked
        // into the shape: point (0.5, 0) with offset (1, 0) and scale (2, 1) becomes (3, 0).
        toFrame = [ls, this](Vec2 p) {
            return Vec2{(p.x + offset.x) * ls.x, (p.y + offset.y) * ls.y};
        };
    }

    std::vector<std::unique_ptr<b2Shape>> shapes;
    makeShapes(toFrame, radiusScale, shapes);
    for (auto& shape : shapes) {
        b2FixtureDef fd;
        fd.shape = shape.get();
        fd.isSensor = isTrigger;
        fd.friction = friction;
        fd.restitution = bounciness;
        // An equal density gives mass by area; applyMass then scales the total to the mass set on
        // the rigid body.
        fd.density = 1;
        // Layers are checked by the world's contact filter, not Box2D's 16 filter bits.
        fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
        // Box2D clones the shape, so ours can be freed when this method returns.
        fixtures_.push_back(body->CreateFixture(&fd));
    }
    // Adding fixtures makes Box2D work out the mass from density again, so the explicit mass has
    // to be put back.
    if (attached_) attached_->applyMass();
}

void Collider2D::destroy() {
    // With the world gone its bodies and fixtures are gone too, and the pointers are just
    // forgotten.
    if (!token_.expired()) {
        if (staticBody_) {
            world_->removeStatic(this);
            world_->native().DestroyBody(staticBody_);
        } else if (attached_ && attached_->body()) {
            for (b2Fixture* f : fixtures_) attached_->body()->DestroyFixture(f);
            attached_->applyMass();
        }
    }
    fixtures_.clear();
    staticBody_ = nullptr;
    attached_ = nullptr;
}

void Collider2D::syncStatic() {
    if (!staticBody_) return;
    Object& o = object();
    uint64_t v = o.transformVersion();
    // An unmoved object costs one comparison per step.
    if (v == syncedVersion_) return;
    Vec2 ls = o.lossyScale();
    // Scale is baked into the shapes and needs new fixtures; a move or turn just needs a new body
    // transform.
    if (ls.x != syncedScale_.x || ls.y != syncedScale_.y) {
        rebuild();
        return;
    }
    Vec3 p = o.position();
    staticBody_->SetTransform({p.x, p.y}, o.rotation() * kDegToRad);
    syncedVersion_ = v;
}

void CircleCollider2D::describe(Fields& f) {
    Collider2D::describe(f);
    f.field("radius", radius);
}

void CircleCollider2D::makeShapes(const std::function<Vec2(Vec2)>& toFrame, float radiusScale,
                                  std::vector<std::unique_ptr<b2Shape>>& out) const {
    auto shape = std::make_unique<b2CircleShape>();
    Vec2 c = toFrame({0, 0});
    shape->m_p.Set(c.x, c.y);
    // The floor keeps a zero radius or zero scale from giving a circle without size.
    shape->m_radius = std::max(0.001f, radius * radiusScale);
    out.push_back(std::move(shape));
}

void BoxCollider2D::describe(Fields& f) {
    Collider2D::describe(f);
    f.field("size", size);
}

namespace {
void addPolygon(const std::vector<Vec2>& pts, std::vector<std::unique_ptr<b2Shape>>& out) {
    if (pts.size() < 3) return;
    if (pts.size() <= size_t(b2_maxPolygonVertices)) {
        std::vector<b2Vec2> v;
        for (auto p : pts) v.push_back({p.x, p.y});
        auto shape = std::make_unique<b2PolygonShape>();
        // Set builds the convex hull itself, so the winding may be either way, as after a
        // mirroring scale.
        shape->Set(v.data(), int(v.size()));
        out.push_back(std::move(shape));
        return;
    }
    // Each triangle shares the first point: 10 points give 8 triangles.
    for (size_t i = 1; i + 1 < pts.size(); ++i) addPolygon({pts[0], pts[i], pts[i + 1]}, out);
}
}  // namespace

void BoxCollider2D::makeShapes(const std::function<Vec2(Vec2)>& toFrame, float,
                               std::vector<std::unique_ptr<b2Shape>>& out) const {
    float hx = size.x / 2, hy = size.y / 2;
    addPolygon({toFrame({-hx, -hy}), toFrame({hx, -hy}), toFrame({hx, hy}), toFrame({-hx, hy})},
               out);
}

void PolygonCollider2D::makeShapes(const std::function<Vec2(Vec2)>& toFrame, float,
                                   std::vector<std::unique_ptr<b2Shape>>& out) const {
    std::vector<Vec2> pts;
    for (auto p : points) pts.push_back(toFrame(p));
    addPolygon(pts, out);
}

void ChainCollider2D::makeShapes(const std::function<Vec2(Vec2)>& toFrame, float,
                                 std::vector<std::unique_ptr<b2Shape>>& out) const {
    // Two-sided edges: walls must stop the ball from either side.
    if (points.size() < 2) return;
    std::vector<Vec2> v;
    for (auto p : points) v.push_back(toFrame(p));
    // Repeating the first point closes the line: 4 points give 4 edges instead of 3. Two points
    // are left open, since closing them would lay a second edge over the first.
    if (loop && v.size() >= 3) v.push_back(v.front());
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        auto edge = std::make_unique<b2EdgeShape>();
        edge->SetTwoSided({v[i].x, v[i].y}, {v[i + 1].x, v[i + 1].y});
        out.push_back(std::move(edge));
    }
}

}  // namespace qe
