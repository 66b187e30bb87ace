#pragma once
// Calling a component's hook the way the engine does: nothing escapes into the caller. For the
// engine and its extensions (physics, UI) that deliver callbacks to components.
#include <exception>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace qe {

template <class F>
void callHook(Component& c, const char* hook, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::error(std::string(c.typeName()) + "." + hook + ": " + e.what());
    } catch (...) {
        Log::error(std::string(c.typeName()) + "." + hook + ": unknown exception");
    }
}

}  // namespace qe
