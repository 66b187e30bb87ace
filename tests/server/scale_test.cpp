// Several backend processes on one PostgreSQL database, as behind a load balancer: what one
// instance does, the other sees; one instance killed, or the database restarted, loses no
// answered write. Run where QUILLO_TEST_STORE names a test cluster (tools/pg-cluster.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "server/Admin.h"
#include "tests/common/Eventually.h"
#include "tests/server/BackendProcess.h"
#include "tests/server/Fixture.h"
#include "tests/server/StreamReader.h"

namespace quillo::server::test {
namespace {

using Clock = std::chrono::steady_clock;

// Two instances, each with a data folder of its own, on a new schema of the test cluster.
class Scale : public ::testing::Test {
  protected:
    // Each test gets a new schema, so accounts, versions and message ids of one test are not seen
    // by another. A skip here keeps the test body from running, but TearDown still runs, with both
    // pointers null.
    void SetUp() override {
        if (testCluster().empty()) GTEST_SKIP() << "needs QUILLO_TEST_STORE (a PostgreSQL cluster)";
        url = freshSchema(testCluster());
        a = std::make_unique<BackendProcess>(dirA, url, args);
        b = std::make_unique<BackendProcess>(dirB, url, args);
        ASSERT_GT(a->port(), 0);
        ASSERT_GT(b->port(), 0);
    }
    // The processes end before their folders are removed, as they may still be writing there.
    void TearDown() override {
        a.reset();
        b.reset();
        std::filesystem::remove_all(dirA);
        std::filesystem::remove_all(dirB);
    }
    // Opens a new connection for each call, so nothing carries over between instances but what the
    // database holds. Methods other than GET and PUT go out as POST. A null body is sent empty
    // with POST but as the text null with PUT. No answer at all gives a default Reply.
    Reply call(BackendProcess& p, const std::string& method, const std::string& path,
               const Json& body = nullptr, const std::string& token = {}) {
        httplib::Client c("127.0.0.1", p.port());
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        httplib::Result r =
            method == "GET" ? c.Get(path.c_str(), h)
            : method == "PUT"
                ? c.Put(path.c_str(), h, body.dump(), "application/json")
                : c.Post(path.c_str(), h, body.is_null() ? "" : body.dump(), "application/json");
        return r ? Reply{r->status, r->body} : Reply{};
    }
    // Runs the admin command inside the test process, straight on the database and through neither
    // instance. The store option is put in front of the caller's arguments, which is why they are
    // taken by value. The output holds standard output first, then the errors.
    int admin(std::vector<std::string> args, std::string* out = nullptr) {
        std::ostringstream o, e;
        args.insert(args.begin(), {"--store", url});
        int rc = runAdmin(args, o, e);
        if (out) *out = o.str() + e.str();
        return rc;
    }

    std::string dirA = tempDir("scale-a"), dirB = tempDir("scale-b"), url;
    // Both instances look for new messages every 50 ms. The 500 ms wait for an unwanted message
    // then covers about ten polls.
    std::vector<std::string> args = {"--set", "Backend.MessagingPollMillis=50"};
    std::unique_ptr<BackendProcess> a, b;
};

TEST_F(Scale, SessionsAndSignOutsHoldOnEveryInstance) {
    Reply up = call(*a, "POST", "/v1/auth/signUp",
                    {{"email", "ada@example.com"}, {"password", "secret1"}});
    ASSERT_EQ(up.status, 200) << up.body;
    std::string token = up.json()["idToken"];
    EXPECT_EQ(call(*b, "GET", "/v1/auth/me", nullptr, token).status, 200) << "signed in on A";
    // The refresh token works on the other instance, and rotates there.
    Reply refreshed =
        call(*b, "POST", "/v1/auth/token", {{"refreshToken", up.json()["refreshToken"]}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;

    // A second session of the same account, opened on B, so that one session can be signed out
    // while the other is watched.
    Reply in = call(*b, "POST", "/v1/auth/signIn",
                    {{"email", "ada@example.com"}, {"password", "secret1"}});
    ASSERT_EQ(in.status, 200);
    std::string second = in.json()["idToken"];
    std::string own = "/v1/db/OyunVerileri/" + up.json()["uid"].get<std::string>();
    // B answers for this token before the sign-out. If it kept the session in memory without
    // asking the store again, the checks after the sign-out would find it still open.
    ASSERT_EQ(call(*b, "GET", own, nullptr, second).status, 200);
    ASSERT_EQ(call(*a, "POST", "/v1/auth/signOut", Json::object(), second).status, 200);
    EXPECT_EQ(call(*b, "GET", "/v1/auth/me", nullptr, second).status, 401) << "signed out on A";
    EXPECT_EQ(call(*b, "GET", own, nullptr, second).status, 401) << "a record read on B too";
    EXPECT_EQ(call(*a, "GET", "/v1/auth/me", nullptr, second).status, 401);
    // Signing out ends just the session whose token was sent; the one from the sign-up stays.
    EXPECT_EQ(call(*a, "GET", "/v1/auth/me", nullptr, token).status, 200) << "the other session";

    // The record written through one instance reads the same through the other.
    std::string record = "/v1/db/OyunVerileri/" + up.json()["uid"].get<std::string>();
    // The whole record goes in through A and one child is then changed through B. The exact text
    // expected at the end shows both that A sees the new ticket and that the change left Name in
    // place.
    ASSERT_EQ(call(*a, "PUT", record, {{"Name", "Ada"}, {"ticket", 3}}, token).status, 204);
    ASSERT_EQ(call(*b, "PUT", record + "/ticket", 4, token).status, 204);
    EXPECT_EQ(call(*a, "GET", record, nullptr, token).body, R"({"Name":"Ada","ticket":4})");
}

TEST_F(Scale, ThrottlesCountAcrossInstances) {
    ASSERT_EQ(
        call(*a, "POST", "/v1/auth/signUp", {{"email", "bob@example.com"}, {"password", "secret1"}})
            .status,
        200);
    // Three free failures in all, whichever instance each goes to; the fourth waits on both.
    BackendProcess* order[] = {a.get(), b.get(), a.get()};
    for (BackendProcess* p : order)
        EXPECT_EQ(call(*p, "POST", "/v1/auth/signIn",
                       {{"email", "bob@example.com"}, {"password", "wrong"}})
                      .code(),
                  "INVALID_PASSWORD");
    // The password is right this time, so the refusal comes from the throttle and not from the
    // check of the password.
    for (BackendProcess* p : {b.get(), a.get()}) {
        Reply r = call(*p, "POST", "/v1/auth/signIn",
                       {{"email", "bob@example.com"}, {"password", "secret1"}});
        EXPECT_EQ(r.status, 429);
        EXPECT_EQ(r.code(), "TOO_MANY_ATTEMPTS_TRY_LATER");
    }
}

TEST_F(Scale, ConfigAndMessagesReachEveryInstance) {
    // The store starts with the game's seeded values; a set is one version on top of them.
    int64_t seeded = call(*a, "GET", "/v1/config").json()["version"].get<int64_t>();
    // Written directly to the database, so neither instance is told of it by a request and both
    // have to find it in the store.
    ASSERT_EQ(admin({"config", "set", "HomeNews", "text", "Hello"}), 0);
    for (BackendProcess* p : {a.get(), b.get()}) {
        Json j = call(*p, "GET", "/v1/config").json();
        EXPECT_EQ(j["values"]["HomeNews"]["value"], "Hello");
        // Compared with the version read before the set, so the test does not depend on how many
        // values the store is seeded with.
        EXPECT_EQ(j["version"], seeded + 1);
    }

    // A device registered and subscribed through A listens on B; another listens on A.
    std::string onB =
        call(*a, "POST", "/v1/messaging/register", Json::object()).json().value("token", "");
    std::string onA =
        call(*b, "POST", "/v1/messaging/register", Json::object()).json().value("token", "");
    ASSERT_FALSE(onB.empty());
    ASSERT_FALSE(onA.empty());
    ASSERT_EQ(call(*a, "POST", "/v1/messaging/topics/GENERAL", Json::object(), onB).status, 200);
    ASSERT_EQ(call(*b, "POST", "/v1/messaging/topics/GENERAL", Json::object(), onA).status, 200);
    // Each device listens on the instance that did not register it, so both the registration and
    // the subscription must be read from the database.
    StreamReader readerB(b->port(), onB), readerA(a->port(), onA);
    // Both streams are open before the first send, so the messages have to reach streams that are
    // already running.
    ASSERT_TRUE(readerB.open());
    ASSERT_TRUE(readerA.open());
    constexpr int kMessages = 20;
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(admin({"messaging", "send", "topic", "GENERAL", "News", std::to_string(i)}), 0);
    for (StreamReader* r : {&readerA, &readerB}) {
        auto ids = r->messages(kMessages, std::chrono::seconds(10));
        // Has to stop the test when it fails, as the code below reads the messages by index.
        ASSERT_EQ(ids.size(), size_t(kMessages));
        // Strictly rising ids rule out both a wrong order and a repeat. They need not follow each
        // other without gaps.
        for (size_t i = 1; i < ids.size(); ++i)
            EXPECT_LT(ids[i - 1], ids[i]) << "in order, once each";
        // The bodies count from 0, so the last of the 20 messages, at index 19, must read "19".
        EXPECT_EQ(r->message(kMessages - 1)["body"], std::to_string(kMessages - 1));
    }
    // No message comes twice, also after more polls.
    EXPECT_EQ(readerB.messages(kMessages + 1, std::chrono::milliseconds(500)).size(),
              size_t(kMessages));
}

// Writers spread over both instances; one is killed mid-stream. Every write either instance
// answered is there, and the other instance answers throughout.
TEST_F(Scale, KillingOneInstanceLosesNoAnsweredWrite) {
    constexpr int kWriters = 8;
    std::vector<std::string> uids(kWriters), tokens(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        std::string email = "k";  // appended: GCC 12 warns falsely on "k" + std::to_string(…)
        email += std::to_string(w);
        email += "@example.com";
        // All accounts are made through A but write to both instances, so B has to accept sessions
        // it did not open.
        Reply r = call(*a, "POST", "/v1/auth/signUp", {{"email", email}, {"password", "secret1"}});
        ASSERT_EQ(r.status, 200);
        uids[w] = r.json()["uid"];
        tokens[w] = r.json()["idToken"];
    }
    // Copied before the threads start, so that they do not touch the process object while the main
    // thread kills it.
    const int portA = a->port(), portB = b->port();
    // A list per writer, not a count, because a writer goes on after A has gone and its answered
    // numbers then have gaps. Each thread appends only to its own list.
    std::vector<std::vector<int>> answered(kWriters);
    // The second counter takes failures of B alone. Failures of A around the kill are expected and
    // not counted.
    std::atomic<int> total{0}, survivorFailures{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            httplib::Client ca("127.0.0.1", portA), cb("127.0.0.1", portB);
            for (auto* c : {&ca, &cb}) c->set_bearer_token_auth(tokens[w].c_str());
            // Up to 8 × 1500 = 12000 writes, half of them meant for each instance. The kill comes
            // after 1500 answers in all, so plenty remain for B to answer alone.
            for (int i = 0; i < 1500; ++i) {
                const std::string n = std::to_string(i);
                // Adding the writer's number staggers them: writer 0 sends its even writes to A
                // while writer 1 sends its odd ones, so both instances are under load at the same
                // time.
                bool toA = (i + w) % 2 == 0;
                if (toA && killed) continue;  // the balancer stops sending to it
                auto r = (toA ? ca : cb)
                             .Put(("/v1/db/OyunVerileri/" + uids[w] + "/n" + n).c_str(),
                                  Json(n).dump(), "application/json");
                if (r && r->status == 204) {
                    answered[w].push_back(i);
                    total++;
                } else if (!toA) {
                    survivorFailures++;
                }
            }
        });
    quillo_test::eventually("1500 answered writes", [&] { return total >= 1500; });
    // The flag is set after the kill, so the writers are still sending to A when it dies. In the
    // other order they might have stopped by then, and no write would be cut off midway.
    a->kill9();
    killed = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(survivorFailures, 0);
    for (int w = 0; w < kWriters; ++w) {
        // Read through B, the instance left, including the writes that A answered before it was
        // killed.
        Reply r = call(*b, "GET", "/v1/db/OyunVerileri/" + uids[w], nullptr, tokens[w]);
        ASSERT_EQ(r.status, 200);
        Json j = r.json();
        for (int i : answered[w]) {
            const std::string n = std::to_string(i);
            ASSERT_EQ(j.value("n" + n, ""), n) << "writer " << w << " lost answered write " << i;
        }
    }
}

// A cluster of this test's own, stopped and started again while writes go on.
TEST(ScaleRestart, ADatabaseRestartAnswers503AndLosesNoAnsweredWrite) {
    if (testCluster().empty()) GTEST_SKIP() << "needs PostgreSQL (QUILLO_TEST_STORE)";
    std::string dir = "/tmp/quillo-pgr-";
    // The process id keeps the clusters of two test runs at the same time apart.
    dir += std::to_string(::getpid());
    std::string script = std::string(QUILLO_SOURCE_DIR) + "/tools/pg-cluster.sh";
    // Returns the status of the shell command, 0 for success. The script's normal output is
    // discarded, but its errors still show.
    auto cluster = [&](const std::string& cmd) {
        return std::system(("bash " + script + " " + cmd + " " + dir + " >/dev/null").c_str());
    };
    std::string home = tempDir("restart");
    // Removed however the test ends (a failed assertion returns early).
    struct Cleanup {
        // Declared outside the block that holds the backend, so it runs after the backend has
        // ended: the cluster is stopped only once nobody uses it, and then the data folder goes.
        std::function<void()> f;
        ~Cleanup() { f(); }
    } cleanup{[&] {
        cluster("stop");
        std::filesystem::remove_all(home);
    }};
    ASSERT_EQ(cluster("start"), 0);
    {
        // A host that begins with a slash makes libpq connect through the Unix socket in that
        // folder, so the cluster needs no TCP port.
        BackendProcess p(home, "postgresql:///postgres?host=" + dir + "&user=postgres");
        ASSERT_GT(p.port(), 0);
        httplib::Client setup("127.0.0.1", p.port());
        auto up = setup.Post("/v1/auth/signUp",
                             Json{{"email", "r@example.com"}, {"password", "secret1"}}.dump(),
                             "application/json");
        ASSERT_TRUE(up && up->status == 200);
        Json u = Json::parse(up->body);
        std::string record = "/v1/db/OyunVerileri/" + u["uid"].get<std::string>();
        std::string token = u["idToken"];

        // Connections left idle in the pool when the database goes away fail on their next
        // use with a message of libpq's own, no SQL state: that is a 503 too, not a 500.
        auto readRecord = [&](httplib::Client& c) {
            auto r = c.Get(record.c_str(), {{"Authorization", "Bearer " + token}});
            // No answer is reported as 0, so a backend that drops the connection is not mistaken
            // for one that answers 503.
            return r ? r->status : 0;
        };
        {
            // Four clients at once can make the backend open several database connections. They
            // are joined before the cluster goes down, which leaves those connections idle and not
            // in the middle of a query.
            std::vector<std::thread> readers;
            for (int t = 0; t < 4; ++t)
                readers.emplace_back([&] {
                    httplib::Client c("127.0.0.1", p.port());
                    for (int i = 0; i < 20; ++i) readRecord(c);
                });
            for (auto& t : readers) t.join();
            ASSERT_EQ(cluster("down"), 0);
            // Reads three times, since the pool may hold more than one dead connection and each of
            // them has to lead to a 503.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(readRecord(setup), 503) << "read " << i;
            ASSERT_EQ(cluster("up"), 0);
            // Back once the database is (after a short pause in trying to connect).
            quillo_test::eventually("a read once the database is back",
                                    [&] { return readRecord(setup) == 200; },
                                    {std::chrono::seconds(10), std::chrono::milliseconds(20)});
            ASSERT_EQ(readRecord(setup), 200);
        }

        enum Phase { before, down, after };
        // The main thread moves the phase on and the writer reads it. The writer alone changes the
        // counters, which the main thread polls, so they are atomic too.
        std::atomic<int> phase{before}, okBefore{0}, okAfter{0}, unavailable{0}, other{0};
        std::atomic<int64_t> slowest503{0};
        // This and the list below are plain values written by the writer thread, so they may be
        // read only after the join.
        Clock::time_point firstAfter{};
        std::vector<int> answered;
        std::thread writer([&] {
            httplib::Client c("127.0.0.1", p.port());
            c.set_bearer_token_auth(token.c_str());
            c.set_read_timeout(10, 0);
            // Ends the writer even if writes never succeed again. Otherwise the join would wait
            // forever instead of letting the checks report the failure.
            auto deadline = Clock::now() + std::chrono::seconds(60);
            for (int i = 0; Clock::now() < deadline; ++i) {
                // The phase is taken once, before the request. A write begun while the database
                // was down but answered after its return therefore counts with those before, and
                // okAfter holds only writes begun after the restart.
                int ph = phase;
                if (ph == after && okAfter >= 200) break;
                const std::string n = std::to_string(i);
                auto t0 = Clock::now();
                auto r = c.Put((record + "/n" + n).c_str(), Json(n).dump(), "application/json");
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0)
                              .count();
                if (r && r->status == 204) {
                    answered.push_back(i);
                    if (ph == after && okAfter == 0) firstAfter = Clock::now();
                    (ph == after ? okAfter : okBefore)++;
                } else if (r && r->status == 503) {
                    unavailable++;
                    // Comparing and then storing is enough here without an atomic exchange, as
                    // this thread is the only one that writes the value.
                    if (ms > slowest503) slowest503 = ms;
                } else {
                    // Any other status and a missing answer both land here. The check below wants
                    // none: during an outage the backend itself must stay reachable and answer
                    // 503.
                    other++;
                }
            }
        });
        quillo_test::eventually("200 writes before the database goes",
                                [&] { return okBefore >= 200; });
        ASSERT_EQ(cluster("down"), 0);
        phase = down;
        // While it is down, requests are refused at once with 503.
        quillo_test::eventually("20 writes refused while the database is down",
                                [&] { return unavailable >= 20; },
                                {std::chrono::seconds(20), std::chrono::milliseconds(5)});
        ASSERT_EQ(cluster("up"), 0);
        // Taken before the phase changes, so the first write counted as after the restart cannot
        // be earlier, and the time printed below is not negative.
        auto upAt = Clock::now();
        phase = after;
        writer.join();
        std::cout
            << "restart: " << okBefore << " writes before, " << unavailable
            << " answered 503 (slowest " << slowest503 << " ms), " << okAfter
            << " after; back within "
            << std::chrono::duration_cast<std::chrono::milliseconds>(firstAfter - upAt).count()
            << " ms of the start\n";
        EXPECT_GE(unavailable, 20);
        // Bounds the slowest refusal at two seconds, so a request during the outage may not hang
        // until a long connection attempt gives up.
        EXPECT_LT(slowest503, 2000) << "a 503 took " << slowest503 << " ms";
        EXPECT_EQ(other, 0);
        ASSERT_GE(okAfter, 200) << "writes did not succeed again after the restart";
        // Thirty seconds from the moment the cluster is up, within which the pool must recover and
        // 200 further writes be answered.
        EXPECT_LT(Clock::now() - upAt, std::chrono::seconds(30));

        auto r = setup.Get(record.c_str(), {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(r && r->status == 200);
        Json j = Json::parse(r->body);
        // Only answered writes are checked. For those refused with 503 the test makes no claim
        // about the record.
        for (int i : answered) {
            const std::string n = std::to_string(i);
            ASSERT_EQ(j.value("n" + n, ""), n) << "answered write " << i << " lost";
        }
    }
}

}  // namespace
}  // namespace quillo::server::test
