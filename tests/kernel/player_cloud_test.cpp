// The one reader of the signed-in player's record: its five outcomes, what it logs, and a live
// read against the loopback backend (delivered, failed, its screen gone, nobody signed in).
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "common/ProxiedBackendFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "kernel/PlayerCloud.h"

using quillo::backend::BackendResult;
using quillo::backend::DataSnapshot;
using quillo::kernel::FaultLog;
using quillo::kernel::RecordRead;
using Outcome = RecordRead::Outcome;

namespace {

// Counting takes the lines out of the log, so a second call sees only what was logged since the
// first. The failed-read test depends on this: it expects 1, then 0, with no clear between.
int hataLines() {
    int n = 0;
    for (const auto& line : qe::Log::take())
        if (line.text == "Database Hata" && line.level == qe::LogLevel::Error) ++n;
    return n;
}

// Ready-made results go straight to recordReadOf, so no backend is involved. Among these rows only
// a failed result under FaultLog::Logged writes the line; the same failure under Quiet keeps its
// Faulted outcome but logs nothing. Canceled, absent and unparsable reads are not logged as faults
// either.
TEST(RecordRead, EachOutcomeAndWhatItLogs) {
    struct Case {
        const char* name;
        BackendResult<DataSnapshot> result;
        FaultLog log;
        Outcome want;
        int hata;  // "Database Hata" lines
        // Stays 0 in the rows that deliver no record; the text "7" in the last row reads as the
        // number 7.
        int ticket;
    } cases[] = {
        {"failed", BackendResult<DataSnapshot>::failed("NETWORK_ERROR", "down"), FaultLog::Logged,
         Outcome::Faulted, 1, 0},
        {"failed, quiet", BackendResult<DataSnapshot>::failed("NETWORK_ERROR", "down"),
         FaultLog::Quiet, Outcome::Faulted, 0, 0},
        {"canceled", BackendResult<DataSnapshot>::canceled(), FaultLog::Logged, Outcome::Canceled,
         0, 0},
        {"absent", BackendResult<DataSnapshot>::ok(DataSnapshot("u1", "null")), FaultLog::Logged,
         Outcome::Absent, 0, 0},
        {"not an object", BackendResult<DataSnapshot>::ok(DataSnapshot("u1", "[1,2]")),
         FaultLog::Logged, Outcome::Unparsable, 0, 0},
        {"a record, its ticket as text",
         BackendResult<DataSnapshot>::ok(DataSnapshot("u1", R"({"ticket":"7","Name":"Ada"})")),
         FaultLog::Logged, Outcome::Delivered, 0, 7},
    };
    for (const Case& c : cases) {
        // Lines left over from earlier work would otherwise be counted in the first row.
        qe::Log::clear();
        RecordRead r = quillo::kernel::recordReadOf(c.result, "u1", c.log);
        EXPECT_EQ(r.outcome, c.want) << c.name;
        EXPECT_EQ(r.delivered(), c.want == Outcome::Delivered) << c.name;
        EXPECT_EQ(r.uid, "u1") << c.name;
        EXPECT_EQ(r.record.ticket, c.ticket) << c.name;
        EXPECT_EQ(hataLines(), c.hata) << c.name;
    }
}

class PlayerCloudTest : public quillo_test::ProxiedBackendFixture {
  protected:
    void SetUp() override {
        // Requests go by way of the proxy, which lets the tests count them and answer in the
        // backend's place.
        qe::Settings::set("BackendUrl", proxy_->url());
        cloud.auth = &quillo::backend::Auth::defaultInstance();
    }
    // Removes a handler set by a test, such as the one that answers database requests with status
    // 500.
    void TearDown() override { proxy_->intercept({}); }

    // Reads for `owner` and lets completions run until the read is answered (or dropped).
    std::optional<RecordRead> readFor(std::shared_ptr<int> owner, bool& started) {
        std::optional<RecordRead> got;
        // The parameter keeps the owner alive until this function returns, so the read is not
        // dropped during the wait. A false return means no answer will come, and waiting for one
        // would be pointless.
        started = cloud.readRecord(owner, [&](const RecordRead& r) { got = r; });
        if (started) pumpUntil([&] { return got.has_value(); });
        return got;
    }

    quillo::kernel::PlayerCloud cloud;
};

TEST_F(PlayerCloudTest, ReadsTheSignedInPlayersRecord) {
    quillo_test::Player p = signUpAndSignIn("reader", {{"Name", "Ada"}, {"ticket", 4}});
    bool started = false;
    std::optional<RecordRead> r = readFor(std::make_shared<int>(), started);
    ASSERT_TRUE(started && r);
    EXPECT_EQ(r->outcome, Outcome::Delivered);
    EXPECT_EQ(r->uid, p.uid);
    EXPECT_EQ(r->record.Name, "Ada");
    EXPECT_EQ(r->record.ticket, 4);
    // One read costs exactly one request for the player's node.
    EXPECT_EQ(proxy_->seen("/v1/db/OyunVerileri/" + p.uid).size(), 1u);
}

TEST_F(PlayerCloudTest, AFailedReadIsLoggedAndAReadWhoseScreenWentIsDropped) {
    signUpAndSignIn("failing", {{"ticket", 1}});
    proxy_->intercept([](const auto& seen, httplib::Response& res) {
        // Tests for a prefix. Returning false lets other requests, such as those for signing in,
        // pass on to the backend; true means the response filled in here is the answer.
        if (seen.path.rfind("/v1/db/", 0) != 0) return false;
        res.status = 500;
        return true;
    });
    qe::Log::clear();
    bool started = false;
    std::optional<RecordRead> r = readFor(std::make_shared<int>(), started);
    ASSERT_TRUE(started && r);
    EXPECT_EQ(r->outcome, Outcome::Faulted);
    EXPECT_EQ(hataLines(), 1);

    // The screen goes before the answer: nothing runs and nothing is logged.
    bool called = false;
    auto owner = std::make_shared<int>();
    ASSERT_TRUE(cloud.readRecord(owner, [&](const RecordRead&) { called = true; }));
    // This was the last reference, so the read must not keep its owner alive itself; if it did,
    // the callback would still run.
    owner.reset();
    // Both steps give the answer its chance to arrive and run. Without them the checks below would
    // pass simply because nothing had happened yet. The 500 handler is still in place, so a read
    // with a living owner would have logged a line.
    settle();
    qe::MainThread::drain();
    EXPECT_FALSE(called);
    EXPECT_EQ(hataLines(), 0);
}

TEST_F(PlayerCloudTest, NobodySignedInReadsNothing) {
    quillo::backend::Auth::defaultInstance().signOut();
    // Forgets the requests seen so far, so that the last check covers only what happens after the
    // sign-out.
    proxy_->clear();
    bool called = false;
    // The refusal is reported by the return value alone; the callback is not used to say that
    // nobody is signed in.
    EXPECT_FALSE(
        cloud.readRecord(std::make_shared<int>(), [&](const RecordRead&) { called = true; }));
    EXPECT_FALSE(cloud.playerNode());
    settle();
    qe::MainThread::drain();
    EXPECT_FALSE(called);
    EXPECT_TRUE(proxy_->seen("/v1/db/").empty());
}

}  // namespace
