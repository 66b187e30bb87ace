/*
 * Paints one frame back to front: background, world, then UI, after ui::applyWords has run on the
 * scene. World components are first gathered from the object tree into a list and sorted, while
 * widgets are drawn in the order ui::place returns them. The drawer tables decide what gets drawn;
 * a component without a drawer is skipped.
 */
#include "engine/render/SceneDraw.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/Drawers.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Theme.h"
#include "engine/ui/Words.h"

namespace qe::render {
namespace {

struct Item {
    DrawOrder order;
    const Component* comp;
    const WorldDrawer* drawer;
    float alpha;
};

// An inactive or dying object drops its whole subtree. Alpha multiplies down the tree: 0.5 on a
// parent and 0.5 on its child draw the child at 0.25.
void collect(Object& o, float alpha, std::vector<Item>& out) {
    if (!o.activeSelf() || o.pendingDestroy()) return;
    if (auto* anim = o.getComponent<Animator>(); anim && anim->enabled()) alpha *= anim->alpha();
    for (auto& c : o.components()) {
        const Component* comp = c.get();
        if (!comp->enabled()) continue;
        if (const WorldDrawer* d = drawers::world(*comp))
            out.push_back({d->order(*comp), comp, d, alpha});
    }
    for (auto& ch : o.children()) collect(*ch, alpha, out);
}

void drawWorld(Painter& p, const Scene& scene) {
    Camera* cam = Camera::main();
    if (!cam || cam->object().scene() != &scene || !cam->isActiveAndEnabled()) return;
    std::vector<Item> items;
    for (auto& r : scene.roots()) collect(*r, 1, items);
    // The sort must be stable, since equal layer and z fall back to the order of collection.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.order.layer != b.order.layer) return a.order.layer < b.order.layer;
        return a.order.z < b.order.z;
    });
    View v{cam, cam->pixelsPerUnit(), p.width(), p.height()};
    for (const Item& it : items) it.drawer->draw(p, v, *it.comp, it.alpha);
}

void drawUi(Painter& p, const Scene& scene) {
    for (const ui::Placed& pl : ui::place(scene)) {
        // The cutoff is about half of one 8-bit alpha step.
        if (pl.alpha <= 0.002f) continue;
        if (const WidgetDrawer* d = drawers::widget(*pl.widget)) (*d)(p, pl, *pl.widget);
    }
}

void drawBackground(Painter& p, const Scene& scene) {
    Camera* cam = Camera::main();
    // A main camera of another scene, or a disabled one, gives way to the theme's sky.
    bool own = cam && cam->object().scene() == &scene && cam->isActiveAndEnabled();
    Color bottom = own ? cam->background : theme::kSkyBottom;
    Color top = own ? (cam->gradient ? cam->background2 : cam->background) : theme::kSkyTop;
    if (bottom == top)
        p.clear(bottom);
    else
        p.backdrop(bottom, top);
}

}  // namespace

void drawScene(Painter& p, const Scene& scene) {
    ui::applyWords(scene);
    drawBackground(p, scene);
    drawWorld(p, scene);
    drawUi(p, scene);
}

}  // namespace qe::render
