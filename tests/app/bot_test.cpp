// `quillomar --bot N --seed S`: one JSON line per round, the same lines for the same seed.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "common/Run.h"

using namespace quillo_test;

namespace {

std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> v;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        v.push_back(out.substr(at, nl - at));
    return v;
}

}  // namespace

TEST(BotRun, PrintsOneJsonLinePerRound) {
    TempDir dir("bot");
    RunResult r = runGame({"--bot", "2", "--seed", "9", "--data-dir", dir.str()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto v = lines(r.out);
    ASSERT_EQ(v.size(), 2u) << r.out;
    for (size_t i = 0; i < v.size(); ++i) {
        auto j = nlohmann::ordered_json::parse(v[i]);
        std::vector<std::string> keys;
        for (auto& [k, val] : j.items()) keys.push_back(k);
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"round", "score", "segments", "seconds", "lostIn"}));
        EXPECT_FALSE(j["lostIn"].get<std::string>().empty());
        EXPECT_EQ(j["round"], int(i) + 1);
        EXPECT_GE(j["segments"].get<int>(), 4);
        EXPECT_GT(j["seconds"].get<double>(), 0);
    }
}

TEST(BotRun, AnUnknownPolicyIsACommandLineError) {
    TempDir dir("bot");
    RunResult r = runGame({"--bot", "1", "--policy", "lucky", "--data-dir", dir.str()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--policy"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// The skilled policy plays the same seeds far better: it threads hoops cleanly and chains
// combos where the simple one scores a point here and there.
TEST(BotRun, TheSkilledPolicyScoresFarAboveTheSimpleOne) {
    constexpr int kRounds = 4;
    auto total = [](const std::string& policy) {
        TempDir dir("bot");
        RunResult r = runGame({"--bot", std::to_string(kRounds), "--policy", policy, "--seed", "3",
                               "--data-dir", dir.str()},
                              {}, std::chrono::seconds(120));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto v = lines(r.out);
        EXPECT_EQ(v.size(), size_t(kRounds)) << r.out;
        int sum = 0;
        for (auto& l : v) sum += nlohmann::json::parse(l)["score"].get<int>();
        return sum;
    };
    int simple = total("simple"), skilled = total("skilled");
    EXPECT_GT(simple, 0);
    EXPECT_GE(skilled, 3 * simple) << "simple " << simple << ", skilled " << skilled;
}

// Runs side by side, competing for the cores and for memory, must agree round for round: each
// round end talks to the embedded backend, whose answers come at their own pace, and the heap
// hands out addresses differently in every process.
TEST(BotRun, TheSameSeedPlaysTheSameRounds) {
    constexpr int kRuns = 3, kRounds = 30;
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::future<RunResult>> runs;
    for (int i = 0; i < kRuns; ++i) {
        dirs.push_back(std::make_unique<TempDir>("bot"));
        runs.push_back(std::async(std::launch::async, [dir = dirs.back()->str()] {
            return runGame({"--bot", std::to_string(kRounds), "--seed", "5", "--data-dir", dir});
        }));
    }
    std::vector<RunResult> results;
    for (auto& r : runs) results.push_back(r.get());
    for (auto& r : results) {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(lines(r.out).size(), size_t(kRounds)) << r.out;
    }
    for (int i = 1; i < kRuns; ++i) EXPECT_EQ(results[0].out, results[i].out) << "run " << i;
}
