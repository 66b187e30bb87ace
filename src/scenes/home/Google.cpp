#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

// Not built yet: the home scene has no Google and phone sign-in.
void buildGoogle(qe::Scene&, Hub&) {}

}  // namespace quillo::scenes::home
