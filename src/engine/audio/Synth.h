#pragma once
// The game's sound clips, synthesized at start-up so no sound files are needed: a soft bounce
// thump, a bright hoop chime, a rising combo arpeggio, a falling loss phrase and a button click.
#include <string>
#include <vector>

namespace qe::audio {

const std::vector<std::string>& clipNames();
// Length of a clip in seconds; 0 for an unknown name.
float clipSeconds(const std::string& name);
// Mono samples in -1..1 at `rate` per second; empty for an unknown name.
std::vector<float> synthesize(const std::string& name, int rate);

}  // namespace qe::audio
