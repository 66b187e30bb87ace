#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

// Not built yet: the home scene has no the profile editor.
void buildProfile(qe::Scene&, Hub&) {}

}  // namespace quillo::scenes::home
