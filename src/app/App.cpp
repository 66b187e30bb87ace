#include "app/App.h"

#include "platform/engine/Engine.h"

namespace quillo::app {
int run(int, char**) {
    qe::Engine engine;
    engine.frame();
    return 0;
}
}  // namespace quillo::app
