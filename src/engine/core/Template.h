#pragma once
// Templates: object trees kept outside any scene for the life of the process (segments, ball
// skins, effects). Their own components keep their state across scene loads and are never
// touched through copies. Resource folders are named lists of templates in a fixed order.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace qe {

class Templates {
  public:
    // Creates an empty template object (kept alive by the registry).
    static Object& create(const std::string& name);
    // A template built once by `build` on first use and kept for the process.
    static Object& get(const std::string& key, const std::function<void(Object&)>& build);
    static Object* find(const std::string& key);

    // Resource folders: a loader that fills the folder's list once, in its load order.
    static void registerFolder(const std::string& folder,
                               std::function<std::vector<ObjRef>()> loader);
    static std::vector<ObjRef> loadAll(const std::string& folder);

    static void clear();
};

// Deep copy of an object tree into `scene` (nullptr: a detached template). References between
// objects and components inside the tree are pointed at the copies.
std::shared_ptr<Object> cloneTree(const Object& source, Scene* scene, Object* parent);

}  // namespace qe
