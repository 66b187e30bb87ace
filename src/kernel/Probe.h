#pragma once
// The connectivity probe shared by every screen that goes online: a GET of the setting ProbeUrl
// whose outcome is written to the preference "internetkontrol" (1 reachable, 0 not) once the
// request has finished. Screens start it with their own internetcontrol() / run it with
// internetcontrolDetect(), both thin wrappers around probe().
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace quillo::kernel {

// One probe on behalf of `owner` (it stops, writing nothing, if the owner goes away first).
// `onSuccess` runs after the key is written as 1.
qe::Routine probe(qe::Component& owner, std::function<void()> onSuccess = {});

}  // namespace quillo::kernel
