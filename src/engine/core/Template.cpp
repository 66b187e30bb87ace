/*
 * Keeps objects outside any scene as templates, by key, without a key or as folder lists loaded on
 * demand, and copies object trees. cloneTree works in two passes: it first copies objects and
 * components while noting each source and its copy in a Remapper, then has the copied components
 * describe their fields to that Remapper, which redirects references within the tree. Stored
 * templates stay until Templates::clear.
 */
#include "engine/core/Template.h"

#include <map>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Scene.h"

namespace qe {
namespace {
struct TemplateState {
    std::map<std::string, std::shared_ptr<Object>> byKey;
    std::vector<std::shared_ptr<Object>> anonymous;
    std::map<std::string, std::function<std::vector<ObjRef>()>> loaders;
    std::map<std::string, std::vector<ObjRef>> folders;
};
TemplateState& ts() {
    static TemplateState s;
    return s;
}

// Points references inside a copied tree at the copies.
class Remapper : public Fields {
  public:
    std::unordered_map<const Object*, std::shared_ptr<Object>> objects;
    std::unordered_map<const Component*, std::shared_ptr<Component>> comps;

    // A target outside the copied tree is not in the map, so the copy keeps pointing at the same
    // object as the source.
    void field(const char*, ObjRef& r) override {
        if (inStatics()) return;
        auto it = objects.find(r.get());
        if (it != objects.end()) r = ObjRef(it->second);
    }
    void field(const char*, std::vector<ObjRef>& list) override {
        if (inStatics()) return;
        for (auto& r : list) field("", r);
    }
    void field(const char*, RefBase& r) override {
        if (inStatics()) return;
        auto c = r.lockBase();
        auto it = comps.find(c.get());
        if (it != comps.end()) r.setBase(it->second);
    }
};
}  // namespace

// The list's shared_ptr keeps the object alive, so the returned reference holds until clear().
Object& Templates::create(const std::string& name) {
    auto obj = std::make_shared<Object>(name);
    ts().anonymous.push_back(obj);
    return *obj;
}

Object& Templates::get(const std::string& key, const std::function<void(Object&)>& build) {
    auto& s = ts();
    auto it = s.byKey.find(key);
    if (it != s.byKey.end()) return *it->second;
    auto obj = std::make_shared<Object>(key);
    // Stored before build runs, so a builder that asks for the same key gets this object instead
    // of recursing without end.
    s.byKey[key] = obj;
    build(*obj);
    return *obj;
}

Object* Templates::find(const std::string& key) {
    auto it = ts().byKey.find(key);
    return it == ts().byKey.end() ? nullptr : it->second.get();
}

void Templates::registerFolder(const std::string& folder,
                               std::function<std::vector<ObjRef>()> loader) {
    ts().loaders[folder] = std::move(loader);
    // Drops the cached list so that the next loadAll runs the new loader.
    ts().folders.erase(folder);
}

std::vector<ObjRef> Templates::loadAll(const std::string& folder) {
    auto& s = ts();
    auto it = s.folders.find(folder);
    if (it != s.folders.end()) return it->second;
    auto lit = s.loaders.find(folder);
    if (lit == s.loaders.end()) {
        Log::warning("no resource folder " + folder);
        return {};
    }
    auto list = lit->second();
    s.folders[folder] = list;
    return list;
}

void Templates::clear() {
    auto& s = ts();
    s.byKey.clear();
    s.anonymous.clear();
    s.folders.clear();
    s.loaders.clear();
}

std::shared_ptr<Object> cloneTree(const Object& source, Scene* scene, Object* parent) {
    Remapper remap;
    std::function<std::shared_ptr<Object>(const Object&)> copy = [&](const Object& s) {
        auto o = std::make_shared<Object>(s.name);
        o->tag = s.tag;
        o->layer_ = s.layer_;
        o->localPos_ = s.localPos_;
        o->localRot_ = s.localRot_;
        o->localScale_ = s.localScale_;
        o->active_ = s.active_;
        Object::treeChanged();
        o->touchTransform();
        remap.objects[&s] = o;
        for (auto& sc : s.components_) {
            auto c = sc->clone();
            c->resetEngineState();
            c->owner_ = o.get();
            o->components_.push_back(c);
            remap.comps[sc.get()] = c;
        }
        for (auto& ch : s.children_) {
            auto cc = copy(*ch);
            cc->parent_ = o.get();
            Object::treeChanged();
            cc->refreshChain();
            o->children_.push_back(cc);
        }
        return o;
    };
    auto root = copy(source);
    // Runs after the whole tree is copied, because a component on the root may refer to a child
    // that had no copy yet when the component was cloned.
    for (auto& [src, c] : remap.comps) c->describe(remap);
    // Without a scene the copy stays detached and the caller owns it; instantiate relies on this
    // to place it first.
    if (scene) scene->adopt(root, parent);
    return root;
}

namespace {
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::Registries, "templates", [] { Templates::clear(); });
}  // namespace

}  // namespace qe
