// The order in which the workers take waiting requests of many callers: each caller gets an
// equal share of what its requests cost, so expensive ones wait their turn.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "server/net/FairQueue.h"

namespace quillo::server::test {
using http::FairQueue;
namespace {

// One worker: takes the next piece, runs it at its cost, ends it.
template <class T>
std::pair<uint64_t, T> serve(FairQueue<T>& q, int64_t cost) {
    auto next = q.pop();
    q.charge(next.first, cost);
    q.done(next.first);
    return next;
}

// Callers that each keep one request waiting (a client that sends the next once answered): what
// each was served in `pops` turns, by what one of its requests costs.
std::map<uint64_t, int64_t> closedLoop(const std::map<uint64_t, int64_t>& costs, int pops) {
    FairQueue<int> q;
    for (auto& [flow, cost] : costs) q.push(flow, 0);
    std::map<uint64_t, int64_t> served;
    for (int i = 0; i < pops; ++i) {
        auto [flow, item] = q.pop();
        q.charge(flow, costs.at(flow));
        q.done(flow);
        served[flow] += costs.at(flow);
        q.push(flow, item);
    }
    return served;
}

TEST(FairQueue, EachCallerGetsAnEqualShareOfTheCost) {
    struct Case {
        const char* name;
        int64_t heavy;  // what one request of caller 1 costs; the others' cost 1
        int light;      // callers of cheap requests
    } cases[] = {
        {"alike", 1, 3},
        {"ten times dearer", 10, 4},
        {"a hundred times dearer among 60", 100, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<uint64_t, int64_t> costs{{1, c.heavy}};
        for (int i = 0; i < c.light; ++i) costs[uint64_t(100 + i)] = 1;
        int pops = 50 * (c.light + 1) * int(c.heavy);
        auto served = closedLoop(costs, pops);
        int64_t least = INT64_MAX, most = 0;
        for (auto& [flow, total] : served) {
            least = std::min(least, total);
            most = std::max(most, total);
        }
        // Shares differ by at most one request of each kind.
        EXPECT_LE(most - least, c.heavy + 1) << "least " << least << ", most " << most;
        EXPECT_GT(least, 0);
    }
}

// A caller that was idle while others were served has banked nothing: when it comes back it
// takes turns with them, not all the turns.
TEST(FairQueue, AnIdleCallerGainsNothingByWaiting) {
    FairQueue<int> q;
    for (int i = 0; i < 1000; ++i) {
        q.push(2, i);
        serve(q, 1);
    }
    for (int i = 0; i < 10; ++i) {
        q.push(1, i);
        q.push(2, i);
    }
    int ones = 0, twos = 0;
    for (int i = 0; i < 20; ++i) {
        uint64_t flow = serve(q, 1).first;
        (flow == 1 ? ones : twos)++;
        EXPECT_LE(std::abs(ones - twos), 1) << "turn " << i;
    }
}

// A caller with a backlog of dear requests does not hold back those who arrive after them: they
// take turns with it from then on, and what each caller sends keeps its order.
TEST(FairQueue, ABacklogDoesNotHoldBackANewcomer) {
    FairQueue<std::string> q;
    for (int i = 0; i < 10; ++i) q.push(1, "dear " + std::to_string(i));
    EXPECT_EQ(serve(q, 1000).second, "dear 0");
    q.push(2, "cheap a");
    q.push(3, "cheap b");
    q.push(2, "cheap c");
    std::vector<std::string> next;
    for (int i = 0; i < 5; ++i) next.push_back(serve(q, next.empty() ? 1000 : 1).second);
    EXPECT_EQ(next,
              (std::vector<std::string>{"dear 1", "cheap a", "cheap b", "cheap c", "dear 2"}));
}

// Work held elsewhere (a write waiting for its commit) counts as competing: a dear write charged
// while cheap readers wait puts its caller's next request behind theirs.
TEST(FairQueue, WorkHeldElsewhereCompetesForTurns) {
    FairQueue<std::string> q;
    q.push(1, "write");
    serve(q, 1);
    q.hold(1);  // its reply waits for the writer
    q.push(2, "read a");
    q.push(3, "read b");
    q.charge(1, 1000);  // what the writer spent on it
    q.done(1);
    q.push(1, "next write");
    std::vector<std::string> next;
    for (int i = 0; i < 3; ++i) next.push_back(serve(q, 1).second);
    EXPECT_EQ(next, (std::vector<std::string>{"read a", "read b", "next write"}));
}

// Callers seen once are not remembered for ever: a stream of one-off callers (players each
// reading their record once) keeps the memory bounded.
TEST(FairQueue, OneOffCallersAreForgotten) {
    FairQueue<int> q;
    for (uint64_t flow = 1; flow <= 100000; ++flow) {
        q.push(flow, 0);
        serve(q, 1);
    }
    EXPECT_LE(q.flowsRemembered(), 8192u);
}

}  // namespace
}  // namespace quillo::server::test
