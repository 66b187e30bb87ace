#pragma once
// Scene objects: a tree of named, tagged objects with a 2D transform and components.
// Objects live in a scene, or outside any scene as templates (see Template.h).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qe {

class Scene;

// Collision layers are 0 .. kLayerCount - 1; which of them meet is physics::Layers's matrix.
inline constexpr int kLayerCount = 32;

class Object : public std::enable_shared_from_this<Object> {
  public:
    explicit Object(std::string name = "Object");
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    std::string tag = "Untagged";
    bool compareTag(const std::string& t) const { return tag == t; }
    // Collision layer. An out-of-range layer is refused with an error in the log and the object
    // keeps its layer. A change applies to contacts that begin after it.
    int layer() const { return layer_; }
    void setLayer(int layer);

    // Transform. Positions and rotations are world values unless named local.
    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p);
    float localRotation() const { return localRot_; }  // degrees about z
    void setLocalRotation(float degrees);
    Vec2 localScale() const { return localScale_; }
    void setLocalScale(Vec2 s);
    Vec3 position() const;
    void setPosition(Vec3 p);
    float rotation() const;
    void setRotation(float degrees);
    void rotate(float degrees) { setLocalRotation(localRot_ + degrees); }
    Vec2 lossyScale() const;
    Vec2 transformPoint(Vec2 local) const;         // local → world
    Vec2 inverseTransformPoint(Vec2 world) const;  // world → local
    // Bumped on every transform change of this object or an ancestor's.
    uint64_t transformVersion() const;

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    Object* parent() const { return parent_; }
    const std::vector<std::shared_ptr<Object>>& children() const { return children_; }
    // A direct child by name, or a descendant by path "a/b/c".
    Object* child(const std::string& path) const;
    void setParent(Object* parent, bool keepWorld = true);
    Scene* scene() const { return scene_; }
    bool isTemplate() const { return scene_ == nullptr; }
    bool pendingDestroy() const { return pendingDestroy_; }
    std::string path() const;

    template <class T, class... A>
    T& addComponent(A&&... args) {
        auto c = std::make_shared<T>(std::forward<A>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : children_)
            if (includeInactive || ch->activeSelf())
                if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    Component* getComponentByName(const std::string& typeName) const;
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    // Pre-order walk over this object and its descendants.
    template <class F>
    void walk(F&& f) {
        f(*this);
        for (size_t i = 0; i < children_.size(); ++i) children_[i]->walk(f);
    }

  private:
    friend class Scene;
    friend class Engine;
    friend std::shared_ptr<Object> cloneTree(const Object&, Scene*, Object*);
    friend Object& instantiate(const Object&, Vec3, float, Object*);
    void attach(std::shared_ptr<Component> c);
    void touchTransform();
    // Runs awake/onEnable (or onDisable) on the subtree after an activation change.
    void activationChanged(bool nowActive);
    void markScene(Scene* s);
    // Every change of an active flag or of a parent, anywhere: activeInHierarchy's cached
    // answers are worked out again after one.
    static void treeChanged();
    // Gives the subtree the versions of its new parents (after a move or a change of parent).
    void refreshChain();

    int layer_ = 0;
    Vec3 localPos_;
    float localRot_ = 0;
    Vec2 localScale_{1, 1};
    uint64_t version_ = 0;
    // The largest version_ from here up to the root, kept at every change rather than looked up
    // at every question: the static colliders ask it every step.
    uint64_t chain_ = 0;
    bool active_ = true;
    // activeInHierarchy as of a count of tree changes: every component asks it every step.
    mutable bool activeCached_ = true;
    mutable uint64_t activeSeen_ = 0;
    bool pendingDestroy_ = false;
    Object* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::shared_ptr<Object>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

template <class T>
T* Component::getComponent() const {
    return owner_ ? owner_->getComponent<T>() : nullptr;
}

}  // namespace qe
