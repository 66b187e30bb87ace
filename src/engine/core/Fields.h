#pragma once
// Field and operation registration. Every component describes its public fields and bound
// operations by code name; the inspector, the automation driver, template cloning (which remaps
// references inside a copied tree) and delayed calls all read it through this visitor.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Refs.h"

namespace qe {

class Fields {
  public:
    virtual ~Fields() = default;
    virtual void field(const char*, int&) {}
    virtual void field(const char*, float&) {}
    virtual void field(const char*, bool&) {}
    virtual void field(const char*, std::string&) {}
    virtual void field(const char*, Vec2&) {}
    virtual void field(const char*, Vec3&) {}
    virtual void field(const char*, ObjRef&) {}
    virtual void field(const char*, RefBase&) {}
    virtual void field(const char*, std::vector<ObjRef>&) {}
    // A bound operation, callable by buttons, delayed calls and the driver.
    virtual void op(const char*, const std::function<void()>&) {}
    // Class-wide statics are shown by the inspector but never copied or remapped.
    void statics(const std::function<void()>& declare) {
        inStatics_ = true;
        declare();
        inStatics_ = false;
    }
    bool inStatics() const { return inStatics_; }

  private:
    bool inStatics_ = false;
};

}  // namespace qe
