/*
 * Follows the ball in the fixed step by easing the camera towards pos, whose height is recomputed
 * in the two outer screen bands.
 */
#include "round/cameraMove.h"

#include "engine/core/FloatText.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"

namespace quillo::round {
namespace {
std::string decimal(float v) {
    return qe::shortestText(v);
}
}  // namespace

void cameraMove::describe(qe::Fields& f) {
    f.field("ball", ball);
    f.field("came", came);
    f.field("yPosiyion", yPosiyion);
    f.field("direction", direction);
    f.field("pos", pos);
    f.field("smoothTime", smoothTime);
}

void cameraMove::start() {
    ball = qe::ObjRef(qe::find("ball"));
    yPosiyion = ball->position().y;
    pos = {0, yPosiyion, -10};
    qe::Log::info("width : " + decimal(0.75f * float(qe::Screen::width())) +
                  " height :" + decimal(0.75f * float(qe::Screen::height())));
}

void cameraMove::fixedUpdate() {
    if (!ball || !came) return;
    qe::Vec3 b = ball->position();
    yPosiyion = b.y;
    // The bands go by where the ball appears on screen: at height 1000, above 880 is the top band
    // and below 500 the lower one.
    float h = came->worldToScreenPoint(b).y;
    float screenH = float(qe::Screen::height());
    qe::Object& cam = came->object();
    if (h > 0.88f * screenH) {
        pos.y = b.y + direction;
        // Closes 5% of the remaining gap per fixed step; x and z ease towards the 0 and -10 set in
        // start.
        cam.setPosition(qe::lerp(cam.position(), pos, 0.05f));
    } else if (h < 0.5f * screenH) {
        pos.y = b.y - 2;
        cam.setPosition(qe::lerp(cam.position(), pos, qe::clamp01(smoothTime)));
    }
}

}  // namespace quillo::round
