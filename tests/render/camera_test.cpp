// Camera conversions.
#include "engine/render/Camera.h"

#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/core/Object.h"
#include "engine/core/Screen.h"

using namespace qe;

namespace {

struct ScreenSize {
    int w, h;
};

// Runs each test at every screen size listed at the end. The camera is built before SetUp sets
// that size, so its conversions must follow the size current at the call.
class CameraTest : public quillo_test::ProcessFixture,
                   public ::testing::WithParamInterface<ScreenSize> {
  protected:
    void SetUp() override { Screen::set(GetParam().w, GetParam().h); }
    // obj must be declared before cam, because members are initialised in order and cam is a
    // component added to obj.
    Object obj{"cam"};
    Camera& cam = obj.addComponent<Camera>();
};

TEST_P(CameraTest, WorldToScreenAndBackRoundTrips) {
    cam.orthographicSize = 7.5f;
    obj.setPosition({1.5f, -42, -10});
    // The first point is the camera's own position in x and y, the others lie off centre on either
    // side.
    for (Vec3 w : {Vec3{1.5f, -42, 0}, Vec3{-3.2f, -36.1f, 0}, Vec3{4, -50, 0}}) {
        Vec2 s = cam.worldToScreenPoint(w);
        Vec3 back = cam.screenToWorldPoint(s);
        EXPECT_NEAR(back.x, w.x, 1e-3f);
        EXPECT_NEAR(back.y, w.y, 1e-3f);
    }
}

TEST_P(CameraTest, MeasuresPixelsFromTheBottomEdge) {
    cam.orthographicSize = 5;
    obj.setPosition({0, 10, -10});
    float h = float(Screen::height());
    // The camera's own point is mid-screen; its top edge is 5 units up.
    EXPECT_NEAR(cam.worldToScreenPoint({0, 10, 0}).y, h / 2, 1e-3f);
    EXPECT_NEAR(cam.worldToScreenPoint({0, 15, 0}).y, h, 1e-3f);
    EXPECT_NEAR(cam.worldToScreenPoint({0, 5, 0}).y, 0, 1e-3f);
    // The point is at 13.8 and the bottom edge at 5, so it stands 8.8 of 10 units up. On a screen
    // 1280 high that is 1126.4 pixels.
    EXPECT_NEAR(cam.worldToScreenPoint({0, 10 + 0.88f * 10 - 5, 0}).y, 0.88f * h, 1e-2f);
    // Units are square on screen whatever the aspect.
    Vec2 a = cam.worldToScreenPoint({0, 10, 0}), b = cam.worldToScreenPoint({1, 11, 0});
    EXPECT_NEAR(b.x - a.x, b.y - a.y, 1e-3f);
    EXPECT_NEAR(b.y - a.y, cam.pixelsPerUnit(), 1e-3f);
}

TEST_P(CameraTest, ANarrowScreenGrowsTallerToKeepTheMinimumWidth) {
    cam.orthographicSize = 6.5f;
    cam.minHalfWidth = 3.4f;
    obj.setPosition({0, -20, -10});
    float w = float(Screen::width()), aspect = w / float(Screen::height());
    // At 1080 by 2340 the aspect is about 0.46, which shows only 3.0 units to each side, so the
    // half height grows to about 7.37. At 720 by 1280 it shows 3.66 and the height stays 6.5.
    bool narrow = 6.5f * aspect < 3.4f;
    // Either the height is kept and at least the minimum shows, or the minimum fills the width.
    EXPECT_NEAR(cam.halfHeight(), narrow ? 3.4f / aspect : 6.5f, 1e-4f);
    // The allowance of 0.01 pixel absorbs float rounding where the minimum width exactly fills the
    // screen.
    EXPECT_GE(cam.worldToScreenPoint({-3.4f, -20, 0}).x, -0.01f);
    EXPECT_LE(cam.worldToScreenPoint({3.4f, -20, 0}).x, w + 0.01f);
    if (narrow) {
        EXPECT_NEAR(cam.worldToScreenPoint({3.4f, -20, 0}).x, w, 1e-2f);
    }
    // The round's camera rules measure heights on screen: they follow the taller view.
    EXPECT_NEAR(cam.worldToScreenPoint({0, -20 + cam.halfHeight(), 0}).y, float(Screen::height()),
                1e-2f);
    // Both directions must use the enlarged height; if one used the plain orthographicSize, the
    // round trip would miss on narrow screens.
    Vec3 back = cam.screenToWorldPoint(cam.worldToScreenPoint({2.9f, -17, 0}));
    EXPECT_NEAR(back.x, 2.9f, 1e-3f);
    EXPECT_NEAR(back.y, -17, 1e-3f);
}

// Of these sizes, 1080 by 2340 and 1080 by 2400 take the narrow branch above; the other three keep
// their height.
INSTANTIATE_TEST_SUITE_P(Sizes, CameraTest,
                         ::testing::Values(ScreenSize{720, 1280}, ScreenSize{1080, 2340},
                                           ScreenSize{1080, 2400}, ScreenSize{960, 1280},
                                           ScreenSize{333, 500}));

}  // namespace
