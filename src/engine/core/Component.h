#pragma once
// Components: behaviour attached to objects. The engine calls the hooks in the frame order
// documented in Engine.h; a component never throws into the engine (the engine catches and
// logs anything that escapes a hook).
#include <memory>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Routine.h"

namespace qe {

class Object;
class Scene;
struct Contact;

class Component : public std::enable_shared_from_this<Component> {
  public:
    Component() = default;
    Component(const Component&);
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    // The code name the scenes, the inspector and the driver bind to ("gameManager").
    virtual const char* typeName() const = 0;
    virtual std::shared_ptr<Component> clone() const = 0;
    virtual void describe(Fields&) {}

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    // Not overridden, they tell the engine so when first called, and it calls them no more: most
    // components have neither, and a frame asks every active one.
    virtual void update();
    virtual void fixedUpdate();
    virtual void onTriggerEnter(Object& /*other*/) {}
    virtual void onCollisionEnter(const Contact& /*contact*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // Lets engine-side components (bodies, colliders, renderers) see activation changes
    // without taking over onEnable/onDisable from subclasses.
    virtual void engineActivated(bool /*active*/) {}
    virtual void engineDestroyed() {}

    Object& object() const { return *owner_; }
    Object* objectPtr() const { return owner_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool isDestroyed() const { return destroyed_; }

    template <class T>
    T* getComponent() const;

    // Routines run until done, stopped, or the object is deactivated or destroyed.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();

    // Calls the operation registered under `name` after `delay` seconds of game time.
    void invoke(const std::string& name, float delay);
    void cancelInvoke(const std::string& name = {});
    bool isInvoking(const std::string& name = {}) const;
    // Calls a registered operation now; false when there is none of that name.
    bool callOperation(const std::string& name);

  private:
    friend class Object;
    friend class Scene;
    friend class Engine;
    friend std::shared_ptr<Object> cloneTree(const Object&, Scene*, Object*);
    void resetEngineState();

    Object* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool noUpdate_ = false, noFixedUpdate_ = false;
};

// Gives a component its clone and type name: class gameManager : public ComponentT<gameManager>
// with `static constexpr const char* kTypeName = "gameManager";`.
template <class D, class Base = Component>
class ComponentT : public Base {
  public:
    using Base::Base;
    const char* typeName() const override { return D::kTypeName; }
    std::shared_ptr<Component> clone() const override {
        return std::make_shared<D>(static_cast<const D&>(*this));
    }
};

template <class T>
Ref<T>::Ref(T* c) {
    if (c) setBase(std::static_pointer_cast<Component>(c->shared_from_this()));
}

template <class T>
bool Ref<T>::accept(const std::shared_ptr<Component>& c) {
    if (c && !dynamic_cast<T*>(c.get())) return false;
    setBase(c);
    return true;
}

}  // namespace qe
