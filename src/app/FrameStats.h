#pragma once
// Frame times of a run (--frame-stats): how long from one frame to the next (what the player
// sees as smoothness) and how much of it the frame's own work took, as percentiles and the
// worst frames, so a windowed run can be measured without outside tools.
#include <cstddef>
#include <string>
#include <vector>

namespace quillo::app {

class FrameStats {
  public:
    // One frame: seconds since the previous frame began, and seconds its work took.
    void add(double interval, double work);
    size_t frames() const { return frames_.size(); }
    // One line of JSON: {"frames","seconds","interval_ms":{p50,p90,p99,max},"work_ms":{…},
    // "worst":[{"frame","interval_ms","work_ms"}…]} with the `worst` longest intervals.
    std::string summary(size_t worst = 5) const;

  private:
    struct Frame {
        double interval, work;
    };
    std::vector<Frame> frames_;
};

// The value below which `p` (0..1) of the sorted values lie (nearest rank); 0 when empty.
double percentile(std::vector<double> values, double p);

}  // namespace quillo::app
