#pragma once
// World-space shapes drawn at their object's transform. Draw order: by sortingLayer, then by z
// (higher on top), then scene order. Arc angles are degrees counter-clockwise from +x (local).
// Gradients run from `color` at the bottom to `color2` at the top, or from the centre outwards
// for circles, rings and arcs.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qe {

enum class ShapeKind { Circle, Ring, Arc, Rect, RoundRect, Polygon, Line };

class ShapeRenderer : public ComponentT<ShapeRenderer> {
  public:
    static constexpr const char* kTypeName = "ShapeRenderer";
    ShapeKind kind = ShapeKind::Rect;
    Color color;
    Color color2;  // gradient end (top, or outer for circles)
    bool gradient = false;
    Vec2 size{1, 1};                 // Rect, RoundRect: width and height in local units
    float radius = 0.5f;             // Circle, Ring, Arc (outer radius); RoundRect corner radius
    float thickness = 0.1f;          // Ring, Arc, Line
    float arcFrom = 0, arcTo = 360;  // Arc, degrees
    std::vector<Vec2> points;        // Polygon, Line (local)
    Vec2 offset;                     // local offset of the shape from the object's origin
    int sortingLayer = 0;
    float z = 0;

    void describe(Fields& f) override;
};

}  // namespace qe
