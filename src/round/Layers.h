#pragma once
// Collision layers of the round: the out-of-bounds trigger must meet nothing but the ball.
namespace quillo::round {

constexpr int kBoundsLayer = 8;
constexpr int kBallLayer = 9;

// Sets the process-wide layer matrix for the round.
void setupLayers();

}  // namespace quillo::round
