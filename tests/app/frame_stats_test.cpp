// --frame-stats: percentiles by nearest rank and the longest frames first.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/FrameStats.h"

using quillo::app::FrameStats;
using quillo::app::percentile;

TEST(FrameStats, PercentilesByNearestRank) {
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);  // any order
    // With the numbers 1 to 100 the rank equals the value: 0.9 * 100 is rank 90, so 90. For p = 0
    // the rank is held at the first, giving 1.
    struct Case {
        double p, want;
    } cases[] = {{0.5, 50}, {0.9, 90}, {0.99, 99}, {1, 100}, {0, 1}};
    for (auto c : cases) EXPECT_EQ(percentile(hundred, c.p), c.want) << c.p;
    // No frames give 0 instead of a read from an empty list.
    EXPECT_EQ(percentile({}, 0.5), 0);
    EXPECT_EQ(percentile({7}, 0.99), 7);
}

TEST(FrameStats, SummaryNamesTheLongestFramesFirst) {
    FrameStats s;
    for (int i = 0; i < 98; ++i) s.add(1.0 / 60, 0.002);
    s.add(0.050, 0.040);  // frame 99: a hitch
    s.add(0.100, 0.001);  // frame 100: a longer stall, not the game's own work
    // Times go in as seconds and come out as milliseconds. Of 100 intervals, rank 99 is the 50 ms
    // one, hence p99.
    auto j = nlohmann::json::parse(s.summary(2));
    EXPECT_EQ(j["frames"], 100);
    EXPECT_NEAR(j["interval_ms"]["p50"].get<double>(), 16.67, 0.01);
    EXPECT_NEAR(j["interval_ms"]["p99"].get<double>(), 50, 0.01);
    EXPECT_NEAR(j["interval_ms"]["max"].get<double>(), 100, 0.01);
    EXPECT_NEAR(j["work_ms"]["max"].get<double>(), 40, 0.01);
    ASSERT_EQ(j["worst"].size(), 2u);
    // Frames count from 1 and are ranked by interval, not work: the 100 ms stall with 1 ms of work
    // precedes the 50 ms hitch with 40.
    EXPECT_EQ(j["worst"][0]["frame"], 100);
    EXPECT_EQ(j["worst"][1]["frame"], 99);
    EXPECT_NEAR(j["worst"][1]["work_ms"].get<double>(), 40, 0.01);
    EXPECT_NEAR(j["seconds"].get<double>(), 98.0 / 60 + 0.15, 0.002);
}
