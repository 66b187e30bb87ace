/*
 * Keeps one table of drawers for world components and one for widgets, and finds the drawer for an
 * object by its runtime type. The public functions first make sure the built-ins are in, then add
 * to or search the table of their pass. What a search finds, a miss included, is remembered per
 * concrete type until that table changes. Apart from this, View turns world positions into painter
 * pixels and tells what lies outside the view.
 */
#include "engine/render/Drawers.h"

#include <unordered_map>
#include <vector>

#include "engine/render/Camera.h"

namespace qe::render {

Vec2 View::toPixels(Vec2 world) const {
    Vec2 s = cam->worldToScreenPoint(Vec3{world.x, world.y, 0});
    return {s.x, float(h) - s.y};
}

bool View::offscreen(Vec2 px, float reach) const {
    return px.x + reach < 0 || px.y + reach < 0 || px.x - reach > float(w) ||
           px.y - reach > float(h);
}

namespace drawers {
namespace {

// Drawers in the order added, and which one each concrete type resolved to (-1: none).
template <class D>
struct Table {
    struct Entry {
        std::type_index type;
        IsA is;
        D drawer;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::type_index, int> resolved;

    void add(std::type_index type, IsA is, D d) {
        // A new entry can change what a derived type resolves to, or end a remembered miss, so
        // every result is dropped.
        resolved.clear();
        for (auto& e : entries)
            if (e.type == type) {
                e.is = is;
                e.drawer = std::move(d);
                return;
            }
        entries.push_back({type, is, std::move(d)});
    }
    const D* find(const Component& c) {
        std::type_index type = typeid(c);
        auto it = resolved.find(type);
        if (it == resolved.end()) {
            int found = -1;
            for (size_t i = 0; i < entries.size() && found < 0; ++i)
                if (entries[i].type == type) found = int(i);
            // Reached only when no entry has the exact type; here the order of adding decides
            // between several base types.
            for (size_t i = 0; i < entries.size() && found < 0; ++i)
                if (entries[i].is(c)) found = int(i);
            it = resolved.emplace(type, found).first;
        }
        // The pointer leads into `entries`, so it must not be kept across a later add().
        return it->second < 0 ? nullptr : &entries[size_t(it->second)].drawer;
    }
};

Table<WorldDrawer>& worldTable() {
    static Table<WorldDrawer> t;
    return t;
}
Table<WidgetDrawer>& widgetTable() {
    static Table<WidgetDrawer> t;
    return t;
}

// Built-ins go in first, so a later registration for the same type replaces them.
void builtins() {
    static bool added = false;
    if (added) return;
    // Set before the calls below, because each drawer added through addWorld or addWidget enters
    // this function again.
    added = true;
    addBuiltinWorldDrawers();
    addBuiltinWidgetDrawers();
}

}  // namespace

void addWorld(std::type_index type, IsA is, WorldDrawer d) {
    builtins();
    worldTable().add(type, is, std::move(d));
}

void addWidget(std::type_index type, IsA is, WidgetDrawer d) {
    builtins();
    widgetTable().add(type, is, std::move(d));
}

const WorldDrawer* world(const Component& c) {
    builtins();
    return worldTable().find(c);
}

const WidgetDrawer* widget(const Widget& w) {
    builtins();
    return widgetTable().find(w);
}

}  // namespace drawers
}  // namespace qe::render
