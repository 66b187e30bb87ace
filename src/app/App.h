/*
 * Declares the call that receives the command line and returns an int.
 */
#pragma once

namespace quillo::app {
int run(int argc, char** argv);
}
