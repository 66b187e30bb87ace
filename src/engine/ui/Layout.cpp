/*
 * Flattens a scene's object tree into a list of widgets in the order they are to be drawn. place()
 * starts a depth-first walk at each root, and visit() carries the transform and opacity down,
 * multiplying in what each object adds. Parents come before their children, so later entries lie
 * on top, and hit-testing reads the list backwards.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Object.h"

namespace qe::ui {

// The right-hand map is applied first: (A * B).apply(p) equals A.apply(B.apply(p)).
Affine Affine::operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine Affine::inverse() const {
    float det = a * d - b * c;
    // A map flattened by a zero scale has no inverse. The all-zero result avoids the division and
    // sends every point to (0, 0).
    if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

float Affine::angleDegrees() const {
    return std::atan2(b, a) / kDegToRad;
}

Vec2 Affine::scale() const {
    // These are the lengths of the mapped axes, so a mirrored map still gives positive values.
    return {std::sqrt(a * a + b * b), std::sqrt(c * c + d * d)};
}

namespace {

Affine local(const Object& o, const Widget& w, const Widget::Box& box) {
    Vec3 lp = o.localPosition();
    Vec2 s = o.localScale();
    float r = o.localRotation();
    // Most of the work is skipped for an object that is not moved, turned or scaled.
    if (lp.x == 0 && lp.y == 0 && s.x == 1 && s.y == 1 && r == 0) return {};
    Vec2 pivot{box.x + w.rect.pivot.x * box.w, box.y + w.rect.pivot.y * box.h};
    float cs = std::cos(r * kDegToRad), sn = std::sin(r * kDegToRad);
    // T(pivot + lp) · R · S · T(−pivot)
    Affine rs{cs * s.x, sn * s.x, -sn * s.y, cs * s.y, 0, 0};
    // Turning and scaling about the origin shifts the pivot to `m`; the translation brings it back
    // and adds the local position, so the pivot lands exactly at pivot + lp.
    Vec2 m = rs.apply(pivot);
    rs.tx = pivot.x + lp.x - m.x;
    rs.ty = pivot.y + lp.y - m.y;
    return rs;
}

int orderOf(const Object& o) {
    if (auto* w = o.getComponent<Widget>()) return w->order;
    return 0;
}

void visit(Object& o, const Affine& parent, float parentAlpha, std::vector<Placed>& out) {
    // Returning here drops the whole subtree, not just this object.
    if (!o.activeSelf() || o.pendingDestroy()) return;
    Affine xf = parent;
    float alpha = parentAlpha;
    if (auto* anim = o.getComponent<Animator>(); anim && anim->enabled()) alpha *= anim->alpha();
    Widget* first = o.getComponent<Widget>();
    if (first) {
        Widget::Box box = first->box();
        // The first widget's pivot sets the transform for all widgets on the object and for its
        // children, even when that widget is disabled.
        xf = parent * local(o, *first, box);
        for (auto& c : o.components())
            if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->enabled())
                out.push_back({w, w->box(), xf, alpha});
    }
    // A scroll view draws its own content; it has no child widgets of its own.
    if (first && dynamic_cast<ScrollText*>(first)) return;
    std::vector<Object*> kids;
    kids.reserve(o.children().size());
    for (auto& ch : o.children()) kids.push_back(ch.get());
    // Sorts a copy, leaving the scene's own order alone. `order` ranks siblings only, and equal
    // ones keep their places: orders 0, 1, 0 are visited first, third, second.
    std::stable_sort(kids.begin(), kids.end(),
                     [](Object* x, Object* y) { return orderOf(*x) < orderOf(*y); });
    for (Object* ch : kids) visit(*ch, xf, alpha, out);
}

}  // namespace

// The entries hold plain widget pointers, so use the list before anything can destroy a widget.
std::vector<Placed> place(const Scene& scene) {
    std::vector<Placed> out;
    std::vector<Object*> roots;
    for (auto& r : scene.roots()) roots.push_back(r.get());
    std::stable_sort(roots.begin(), roots.end(),
                     [](Object* x, Object* y) { return orderOf(*x) < orderOf(*y); });
    for (Object* r : roots) visit(*r, {}, 1, out);
    return out;
}

}  // namespace qe::ui
