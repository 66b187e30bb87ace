#pragma once
// What draws each visual component: one table per pass (world, UI) keyed by the component's
// type. A new visual type adds its drawer with addWorldDrawer or addWidgetDrawer (the built-in
// ones in WorldDrawers.cpp and WidgetDrawers.cpp) and needs no branch in the scene's drawing.
// A type without a drawer of its own draws as the first registered type it derives from.
// Internal to the presentation layer.
#include <functional>
#include <typeindex>

#include "engine/core/Component.h"
#include "engine/render/Painter.h"
#include "engine/ui/Layout.h"

namespace qe {
class Camera;
}

namespace qe::render {

inline Color shade(Color c, float k) {
    return {std::clamp(c.r * k, 0.f, 1.f), std::clamp(c.g * k, 0.f, 1.f),
            std::clamp(c.b * k, 0.f, 1.f), c.a};
}

// The world as the main camera shows it in painter pixels (origin top-left, y down).
struct View {
    const Camera* cam;
    float ppu;
    int w, h;
    Vec2 toPixels(Vec2 world) const;
    bool offscreen(Vec2 px, float reach) const;
};

// World items draw by sorting layer, then z, then scene order.
struct DrawOrder {
    int layer = 0;
    float z = 0;
};

struct WorldDrawer {
    std::function<DrawOrder(const Component&)> order;
    std::function<void(Painter&, const View&, const Component&, float alpha)> draw;
};
// Widgets draw in placement order (ui::place); the painter is as large as the game view.
using WidgetDrawer = std::function<void(Painter&, const ui::Placed&, Widget&)>;

namespace drawers {
using IsA = bool (*)(const Component&);
void addWorld(std::type_index type, IsA is, WorldDrawer d);
void addWidget(std::type_index type, IsA is, WidgetDrawer d);
// The drawer for a component, or nullptr when it draws nothing in that pass.
const WorldDrawer* world(const Component& c);
const WidgetDrawer* widget(const Widget& w);

// The built-in drawers, added on first use.
void addBuiltinWorldDrawers();
void addBuiltinWidgetDrawers();
}  // namespace drawers

// Adding a drawer for a type that has one replaces it.
template <class T>
void addWorldDrawer(DrawOrder (*order)(const T&),
                    void (*draw)(Painter&, const View&, const T&, float alpha)) {
    drawers::addWorld(typeid(T),
                      [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; },
                      {[order](const Component& c) { return order(static_cast<const T&>(c)); },
                       [draw](Painter& p, const View& v, const Component& c, float alpha) {
                           draw(p, v, static_cast<const T&>(c), alpha);
                       }});
}

template <class T>
void addWidgetDrawer(void (*draw)(Painter&, const ui::Placed&, T&)) {
    drawers::addWidget(
        typeid(T), [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; },
        [draw](Painter& p, const ui::Placed& pl, Widget& w) { draw(p, pl, static_cast<T&>(w)); });
}

}  // namespace qe::render
