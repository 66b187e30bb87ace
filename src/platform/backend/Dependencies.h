#pragma once
// The check the game runs before its first backend call: is a backend configured and can the
// HTTP layer start?
#include "engine/core/Async.h"

namespace quillo::backend {

enum class DependencyStatus { Available, UnavailableNotConfigured, UnavailableOther };

qe::Async<DependencyStatus> checkAndFixDependenciesAsync();
// The status's own name, as the game logs it ("Available", "UnavailableNotConfigured", …).
const char* statusName(DependencyStatus s);

}  // namespace quillo::backend
