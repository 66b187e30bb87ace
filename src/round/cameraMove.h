#pragma once
// Camera follow with two bands: near the top of the screen the camera drifts up slowly ahead of
// the ball; in the lower half it catches up fast; in between the ball moves freely.
#include "engine/core/Component.h"
#include "engine/render/Camera.h"

namespace quillo::round {

class cameraMove : public qe::ComponentT<cameraMove> {
  public:
    static constexpr const char* kTypeName = "cameraMove";

    qe::ObjRef ball;
    qe::Ref<qe::Camera> came;
    float yPosiyion = 0;
    float direction = 0;  // target offset above the ball in the top band
    qe::Vec3 pos;
    float smoothTime = 0.3f;

    void describe(qe::Fields& f) override;
    void start() override;
    void fixedUpdate() override;
};

}  // namespace quillo::round
