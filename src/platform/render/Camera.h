#pragma once
// Orthographic camera at its object's position. Screen points are pixels from the bottom-left
// corner of the game view, as the round's camera rules measure them.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace qe {

class Camera : public ComponentT<Camera> {
  public:
    static constexpr const char* kTypeName = "Camera";
    float orthographicSize = 5;  // half the view height in world units
    Color background = Color::rgb(20, 24, 40);

    void describe(Fields& f) override;
    void awake() override;
    void onDestroy() override;

    float aspect() const;
    Vec2 worldToScreenPoint(Vec3 world) const;
    Vec3 screenToWorldPoint(Vec2 screen) const;
    // The camera that draws the world (the first one created in the scene).
    static Camera* main();
};

}  // namespace qe
