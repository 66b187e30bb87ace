/*
 * Maps between world units and screen pixels for an orthographic camera, and keeps the list from
 * which main picks. Cameras join it in awake and leave in onDestroy, so switched-off ones stay
 * listed. Both mappings build on halfHeight, which keeps them consistent with each other.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Screen.h"
#include "engine/ui/Theme.h"

namespace qe {
namespace {
std::vector<Camera*>& cameras() {
    static std::vector<Camera*> c;
    return c;
}
}  // namespace

void Camera::describe(Fields& f) {
    f.field("orthographicSize", orthographicSize);
    f.field("minHalfWidth", minHalfWidth);
}
void Camera::awake() {
    cameras().push_back(this);
}
void Camera::onDestroy() {
    std::erase(cameras(), this);
}

Camera* Camera::main() {
    // The first camera that is switched on; a hidden one only when there is no other.
    for (Camera* c : cameras())
        if (c->isActiveAndEnabled()) return c;
    return cameras().empty() ? nullptr : cameras().front();
}

float Camera::aspect() const {
    return float(Screen::width()) / float(Screen::height());
}

float Camera::halfHeight() const {
    float a = aspect();
    // Narrow screens widen the view to keep minHalfWidth visible: size 5, minimum 4 and aspect 0.5
    // give max(5, 8) = 8.
    return a > 0 ? std::max(orthographicSize, minHalfWidth / a) : orthographicSize;
}

float Camera::pixelsPerUnit() const {
    float halfH = halfHeight();
    // A screen 1600 pixels high with half height 8 gives 100 pixels per unit.
    return halfH > 0 ? float(Screen::height()) / (2 * halfH) : 1;
}

Vec2 Camera::worldToScreenPoint(Vec3 w) const {
    Vec3 c = object().position();
    float halfH = halfHeight(), halfW = halfH * aspect();
    // The camera's own position lands on the middle of the screen.
    float sx = (w.x - c.x + halfW) / (2 * halfW) * float(Screen::width());
    float sy = (w.y - c.y + halfH) / (2 * halfH) * float(Screen::height());
    return {sx, sy};
}

Vec3 Camera::screenToWorldPoint(Vec2 s) const {
    Vec3 c = object().position();
    float halfH = halfHeight(), halfW = halfH * aspect();
    float wx = s.x / float(Screen::width()) * 2 * halfW - halfW + c.x;
    float wy = s.y / float(Screen::height()) * 2 * halfH - halfH + c.y;
    // The inverse of worldToScreenPoint, except that depth is lost and z comes back as 0.
    return {wx, wy, 0};
}

void styleNightSky(Camera& c) {
    c.background = theme::kSkyBottom;
    c.background2 = theme::kSkyTop;
    c.gradient = true;
}

}  // namespace qe
