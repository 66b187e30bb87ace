// The drawer table: a visual type of its own draws once it has a drawer, in its draw order,
// and a type derived from a drawn one draws as its base.
#include "engine/render/Drawers.h"

#include <gtest/gtest.h>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Presenter.h"
#include "engine/render/Shape.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Widget.h"

using namespace qe;

namespace {

// A world marker: a square of `side` pixels at its object's position.
class Marker : public ComponentT<Marker> {
  public:
    static constexpr const char* kTypeName = "Marker";
    Color color = Color::rgb(255, 0, 255);
    int layer = 0;
};

// A widget of its own: a flat square over its box.
class Swatch : public ComponentT<Swatch, Widget> {
  public:
    static constexpr const char* kTypeName = "Swatch";
    Color color = Color::rgb(0, 255, 0);
};

// Nothing registered for it: it draws as the Label it is.
class Caption : public ComponentT<Caption, Label> {
  public:
    static constexpr const char* kTypeName = "Caption";
};

void drawMarker(render::Painter& p, const render::View& v, const Marker& m, float) {
    Vec2 at = v.toPixels(m.object().position().xy());
    p.fillRect(at.x - 20, at.y - 20, 40, 40, m.color);
}
render::DrawOrder markerOrder(const Marker& m) {
    return {m.layer, 0};
}
void drawSwatch(render::Painter& p, const ui::Placed& pl, const Swatch& s) {
    float k = float(p.width()) / Canvas::size().x;
    p.fillRect(pl.box.x * k, float(p.height()) - (pl.box.y + pl.box.h) * k, pl.box.w * k,
               pl.box.h * k, s.color);
}

constexpr uint32_t kMagenta = 0xFFFF00FFu, kWhite = 0xFFFFFFFFu, kGreen = 0xFF00FF00u;

void build(Scene& s) {
    Object& cam = s.create("Main Camera");
    cam.setPosition({0, 0, -10});
    auto& c = cam.addComponent<Camera>();
    c.orthographicSize = 5;  // 128 pixels per unit on 720×1280
    c.background = Color::rgb(0, 0, 0);

    // Scene order is the opposite of draw order, so only the sorting puts them right: at x = 2 the
    // marker on layer 2 covers a white square on layer 1; at x = −2 a white square covers the
    // marker on layer 0.
    auto marker = [&](const char* name, float x, int layer) {
        Object& o = s.create(name);
        o.setPosition({x, 0, 0});
        o.addComponent<Marker>().layer = layer;
    };
    auto square = [&](const char* name, float x) {
        Object& o = s.create(name);
        o.setPosition({x, 0, 0});
        auto& r = o.addComponent<ShapeRenderer>();
        r.kind = ShapeKind::Rect;
        r.size = {1, 1};
        r.color = Color::rgb(255, 255, 255);
        r.sortingLayer = 1;
    };
    marker("over", 2, 2);
    square("square", 2);
    square("covering", -2);
    marker("under", -2, 0);

    auto& swatch = s.create("swatch").addComponent<Swatch>();
    swatch.rect = UiRect::at({0, 0}, {0, 0}, {0, 0}, {100, 100});
    auto& caption = s.create("caption").addComponent<Caption>();
    caption.rect = UiRect::at({1, 0}, {1, 0}, {0, 0}, {200, 100});
    caption.text = "██";
    caption.fontSize = 90;
    caption.shadow = false;
}

using Drawers = quillo_test::ProcessFixture;

TEST_F(Drawers, NewVisualTypesDrawThroughTheirDrawers) {
    Engine engine;
    SceneManager::registerScene("drawers", build);
    SceneManager::load("drawers");
    engine.frame();
    render::Presenter presenter;

    // Before their drawers exist, the new types draw nothing.
    render::Frame f = presenter.renderOffscreen(SceneManager::active());
    EXPECT_EQ(f.at(360 + 256, 640), kWhite);
    EXPECT_EQ(f.at(360 - 256, 640), kWhite);
    EXPECT_NE(f.at(50, 1230), kGreen);

    render::addWorldDrawer(markerOrder, drawMarker);
    render::addWidgetDrawer(drawSwatch);
    f = presenter.renderOffscreen(SceneManager::active());
    EXPECT_EQ(f.at(360 + 256, 640), kMagenta) << "the marker on layer 2 is over the square";
    EXPECT_EQ(f.at(360 - 256, 640), kWhite) << "the marker on layer 0 is under the square";
    EXPECT_EQ(f.at(360 + 256 + 40, 640), kWhite) << "the square shows round the marker";
    EXPECT_EQ(f.at(50, 1230), kGreen);
    // The caption's text lands in its box, bottom right.
    int lit = 0;
    for (int y = 1180; y < 1280; ++y)
        for (int x = 520; x < 720; ++x) lit += (f.at(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(lit, 1000);
}

}  // namespace
