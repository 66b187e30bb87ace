#pragma once
// Helpers for building template trees.
#include <string>

#include "engine/core/Object.h"

namespace quillo::round {

// A new template child of `parent` at a local position.
qe::Object& templateChild(qe::Object& parent, const std::string& name, qe::Vec2 at = {});

}  // namespace quillo::round
