#pragma once
// The game's start: the desktop's run() and the steps it shares with the browser's start.
#include <string>

#include "app/Options.h"

namespace quillo::app {

int run(int argc, char** argv);

// Every scene the game can start in.
void registerScenes();
// The build index of --scene (name or index; the start-up scene without it), -1 for none.
int startScene(const Options& o);
// "start-up (0), home (1), …" for a refusal.
std::string knownScenes();
// The data folder, the log, the settings, the random seed and the preferences. Returns the
// exit code of a refusal, 0 to go on.
int prepare(const Options& opt);

}  // namespace quillo::app
