#pragma once
// Weak handles to objects and components. A handle to something destroyed reads as empty;
// dereferencing an empty handle throws, and the engine logs that at the hook boundary. Like the
// scene they point into, they are used on the main thread only: a handle keeps the address
// beside its weak pointer and asks the weak pointer only whether it has expired, which is a
// plain read where locking it is two atomic writes (components follow them every frame).
#include <memory>
#include <stdexcept>
#include <string>

namespace qe {

class Object;
class Component;

class ObjRef {
  public:
    ObjRef() = default;
    ObjRef(std::nullptr_t) {}
    ObjRef(const std::shared_ptr<Object>& o) : w_(o), p_(o.get()) {}
    ObjRef(Object* o);
    ObjRef(Object& o) : ObjRef(&o) {}

    Object* get() const { return w_.expired() ? nullptr : p_; }
    Object* operator->() const { return must(); }
    Object& operator*() const { return *must(); }
    explicit operator bool() const { return !w_.expired(); }
    bool operator==(const ObjRef& o) const { return get() == o.get(); }
    bool operator==(const Object* o) const { return get() == o; }
    std::shared_ptr<Object> lock() const { return w_.lock(); }

  private:
    Object* must() const {
        Object* p = get();
        if (!p) throw std::runtime_error("missing object reference");
        return p;
    }
    std::weak_ptr<Object> w_;
    Object* p_ = nullptr;
};

// Type-erased part of a component handle, so clones can remap it without knowing T.
class RefBase {
  public:
    std::shared_ptr<Component> lockBase() const { return w_.lock(); }
    void setBase(const std::shared_ptr<Component>& c) {
        w_ = c;
        p_ = c.get();
    }
    explicit operator bool() const { return !w_.expired(); }
    // Assigns c when it is of the handle's type; returns whether it did.
    virtual bool accept(const std::shared_ptr<Component>& c) = 0;
    virtual const char* expected() const = 0;

  protected:
    RefBase() = default;
    RefBase(const RefBase&) = default;
    RefBase& operator=(const RefBase&) = default;
    ~RefBase() = default;
    Component* address() const { return w_.expired() ? nullptr : p_; }
    std::weak_ptr<Component> w_;
    Component* p_ = nullptr;
};

// Final: handles sit in containers by value and are destroyed as themselves.
template <class T>
class Ref final : public RefBase {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* c);
    Ref(T& c) : Ref(&c) {}
    T* get() const { return static_cast<T*>(address()); }
    T* operator->() const {
        T* p = get();
        if (!p) throw std::runtime_error("missing component reference");
        return p;
    }
    T& operator*() const { return *operator->(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool accept(const std::shared_ptr<Component>& c) override;
    const char* expected() const override { return "component"; }
};

}  // namespace qe
