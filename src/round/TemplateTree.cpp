/*
 * Creates an object from a named template and hangs it on a parent at local z 0.
 */
#include "round/TemplateTree.h"

#include "engine/core/Template.h"

namespace quillo::round {

qe::Object& templateChild(qe::Object& parent, const std::string& name, qe::Vec2 at) {
    qe::Object& o = qe::Templates::create(name);
    o.setParent(&parent, false);
    o.setLocalPosition({at.x, at.y, 0});
    return o;
}

}  // namespace quillo::round
