/*
 * Collects the interval and work time of each frame in seconds and reports them as one JSON line
 * in milliseconds. add() only appends; summary() does the sorting and rounding, so the cost falls
 * at the end of a run. With no frames the figures are zero and the worst list is empty.
 */
#include "app/FrameStats.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Json.h"

namespace quillo::app {

// Takes a copy, so sorting leaves the caller's order alone. For five values and p 0.5, the rank is
// ceil(2.5) = 3, the third smallest; p 0 gives rank 0, which is raised to 1.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(std::ceil(std::clamp(p, 0.0, 1.0) * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

void FrameStats::add(double interval, double work) {
    frames_.push_back({interval, work});
}

std::string FrameStats::summary(size_t worst) const {
    auto ms = [](double s) { return std::round(s * 1e5) / 100; };  // 0.01 ms steps
    auto spread = [&](double Frame::*part) {
        std::vector<double> v;
        for (auto& f : frames_) v.push_back(f.*part);
        return qe::Json{{"p50", ms(percentile(v, 0.5))},
                        {"p90", ms(percentile(v, 0.9))},
                        {"p99", ms(percentile(v, 0.99))},
                        {"max", ms(percentile(v, 1))}};
    };
    double total = 0;
    for (auto& f : frames_) total += f.interval;
    // Sorts indexes instead of frames, so each entry keeps its frame number, counted from 1; equal
    // intervals stay in run order.
    std::vector<size_t> order(frames_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return frames_[a].interval > frames_[b].interval; });
    qe::Json worstFrames = qe::Json::array();
    for (size_t i = 0; i < std::min(worst, order.size()); ++i)
        worstFrames.push_back({{"frame", order[i] + 1},
                               {"interval_ms", ms(frames_[order[i]].interval)},
                               {"work_ms", ms(frames_[order[i]].work)}});
    qe::Json j = {{"frames", frames_.size()},
                  {"seconds", std::round(total * 1000) / 1000},
                  {"interval_ms", spread(&Frame::interval)},
                  {"work_ms", spread(&Frame::work)},
                  {"worst", worstFrames}};
    return j.dump();
}

}  // namespace quillo::app
