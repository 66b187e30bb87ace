#pragma once
// The sound output behind Audio: SDL_mixer on the default device with the synthesized clips, or,
// with the dummy audio driver or no usable device, a silent output that only keeps count.
#include <string>

namespace qe::audio {

// Opens the output and installs it as Audio's backend (keeping the current global pause).
// Returns true when SDL_mixer is playing. Safe to call again (reopens). With the dummy audio
// driver the silent output is used, unless `evenOnDummyDriver` (tests of the mixer path).
bool openOutput(bool evenOnDummyDriver = false);
void closeOutput();
bool outputIsSilent();
// Plays of a clip since the output opened, on either kind of output.
int clipPlays(const std::string& clip);

}  // namespace qe::audio
