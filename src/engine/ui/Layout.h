#pragma once
// Where every visible widget of a scene is, in draw order: its box, the transform its objects
// give it (local position, rotation and scale about each widget's pivot), and its opacity.
// Drawing and hit-testing both use this, so what is pressed is what is seen.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widget.h"

namespace qe::ui {

// A 2D affine map: (x, y) → (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine operator*(const Affine& o) const;
    Affine inverse() const;
    bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    float angleDegrees() const;  // counter-clockwise
    Vec2 scale() const;
};

struct Placed {
    Widget* widget;
    Widget::Box box;  // before `xf`
    Affine xf;        // canvas reference pixels → canvas reference pixels
    float alpha;
};

std::vector<Placed> place(const Scene& scene);

}  // namespace qe::ui
