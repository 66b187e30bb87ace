#pragma once
// Helpers for building template trees and reading colours from the data files.
#include <string>

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

namespace quillo::round {

// A new template child of `parent` at a local position.
qe::Object& templateChild(qe::Object& parent, const std::string& name, qe::Vec2 at = {});
// "#rrggbb" or "#rrggbbaa"; `fallback` when malformed.
qe::Color parseColor(const std::string& text, qe::Color fallback);

}  // namespace quillo::round
