#pragma once
// Segment templates from assets/segments/*.json, in file-name order, as the resource folder
// "segments". The format (one segment per file; units are world units, origin at the segment's
// anchor, the segment fills x -3..3 and y -5..5):
//
//   { "difficulty": 0,                       // tier 0..3 (other values: never placed)
//     "about": "what the segment asks of the player",
//     "items": [
//       {"kind": "hoop",    "at": [x, y], "move": {"distance": 2, "y": false}},   // move optional
//       {"kind": "wall",    "from": [x, y], "to": [x, y], "thickness": 0.25},
//       {"kind": "rail",    "side": "both", "from": 5, "to": -2},   // guard at the edge
//       {"kind": "box",     "at": [x, y], "size": [w, h], "angle": 0},
//       {"kind": "edge",    "points": [[x, y], ...]},
//       {"kind": "peg",     "at": [x, y], "r": 0.2},
//       {"kind": "bumper",  "at": [x, y], "r": 0.4},
//       {"kind": "spinner", "at": [x, y], "length": 2.4, "speed": 90, "arms": 1},
//       {"kind": "mover",   "at": [x, y], "size": [w, h], "distance": 2, "y": false}
//     ] }
//
// Every item takes an optional "color" ("#rrggbb" or "#rrggbbaa") and "bounciness".
#include <string>
#include <vector>

#include "engine/core/Refs.h"

namespace quillo::round {

// Builds the templates of every segment file in `dir`; bad files are logged and skipped.
std::vector<qe::ObjRef> loadSegments(const std::string& dir);
// Registers the folder "segments" (files under the assets directory).
void registerSegmentFolder();

// Hoop geometry (the tests aim balls with it).
struct HoopShape {
    static constexpr float kRimX = 0.72f;         // rim centres at ±kRimX
    static constexpr float kRimRadius = 0.08f;    // solid rim
    static constexpr float kTouchRadius = 0.13f;  // rim-touch trigger
    static constexpr float kScoreY = -0.35f;      // scoring trigger centre
    static constexpr float kLidY = -0.78f;        // net bottom that stops entries from below
};

}  // namespace quillo::round
