#pragma once
// Orthographic camera at its object's position (its rotation is not used). Screen points are
// pixels from the bottom-left corner of the game view, as the round's camera rules measure them.
// The view keeps `orthographicSize` as half its height and its width follows the view's aspect,
// except on a screen so narrow that less than `minHalfWidth` would show either side of the
// camera: there the view grows taller to keep that width.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qe {

class Camera : public ComponentT<Camera> {
  public:
    static constexpr const char* kTypeName = "Camera";
    float orthographicSize = 5;  // half the view height in world units
    float minHalfWidth = 0;      // world units that always show either side; 0: no minimum
    Color background = Color::rgb(20, 24, 40);
    // With `gradient`, the background runs from `background` at the bottom to `background2` at
    // the top.
    bool gradient = false;
    Color background2 = Color::rgb(58, 42, 128);

    void describe(Fields& f) override;
    void awake() override;
    void onDestroy() override;

    float aspect() const;
    // Half the view's height in world units as drawn on the current screen.
    float halfHeight() const;
    float pixelsPerUnit() const;
    Vec2 worldToScreenPoint(Vec3 world) const;
    Vec3 screenToWorldPoint(Vec2 screen) const;
    // The camera that draws the world (the first one created in the scene).
    static Camera* main();
};

// The theme's night-sky gradient behind the world.
void styleNightSky(Camera& c);

}  // namespace qe
