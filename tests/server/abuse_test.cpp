// What a hostile client tried: parallel guessing, locking others out, mail and form floods,
// replayed refresh tokens, names cut inside a character; and the housekeeping of what expires.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>

#include <barrier>
#include <fstream>
#include <functional>
#include <thread>

#include "server/Admin.h"
#include "server/auth/Crypto.h"
#include "server/store/Open.h"
#include "tests/common/Eventually.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

ServerConfig abuseConfig(std::atomic<int64_t>* clock) {
    ServerConfig c = cheapConfig(clock);
    c.trustForwardedFor = true;  // the tests play callers at several addresses
    return c;
}

class AbuseTest : public ::testing::Test {
  protected:
    // Declared before the backend, which reads it through a pointer: members are built in this
    // order and destroyed in reverse, so the clock outlives the server. Adding to it moves the
    // server's time without any waiting.
    std::atomic<int64_t> now{1'700'000'000};
    Backend backend{abuseConfig(&now)};

    Reply signIn(const std::string& email, const std::string& password,
                 const std::string& from = "198.51.100.7") {
        return backend.send("POST", "/v1/auth/signIn",
                            Json{{"email", email}, {"password", password}}.dump(), {},
                            {{"X-Forwarded-For", from}});
    }
    Reply postFrom(const std::string& path, const Json& body, const std::string& from,
                   const std::string& token = {}) {
        return backend.send("POST", path, body.dump(), token, {{"X-Forwarded-For", from}});
    }
    // Rows of a table, straight from the store's file.
    int64_t rows(const std::string& sql) {
        if (std::string url = storeUrl(backend.dir()); url.rfind("sqlite:", 0) != 0)
            return pgCount(url, sql);
        sqlite3* db = nullptr;
        // A second connection beside the running server's. Being read-only, it can neither change
        // what it counts nor create the file if that is missing.
        sqlite3_open_v2((backend.dir() + "/backend.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt* st = nullptr;
        // Stays -1 when the query cannot be prepared or gives no row, so a failed query does not
        // pass for a count of 0.
        int64_t n = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        // The statement goes before its connection, as sqlite3_close refuses to close one that
        // still has statements. Both calls accept null, so a failed open or prepare needs no
        // branch of its own.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }
};

// The 64 guesses overlap, so a failure counted only after its password check would let many
// through before the count was seen. Exactly three answers of 401 show that a guess takes its
// place in the count first. The clock stands still, so no waiting time runs out in between.
TEST_F(AbuseTest, ParallelGuessesAreCountedBeforeTheyAreChecked) {
    backend.signUp("target@example.com", "right-pass");
    constexpr int kGuesses = 64;
    std::barrier start(kGuesses);
    std::atomic<int> checked{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kGuesses; ++i)
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", backend.port());
            std::string body =
                Json{{"email", "target@example.com"}, {"password", "guess" + std::to_string(i)}}
                    .dump();
            start.arrive_and_wait();
            auto r = c.Post("/v1/auth/signIn", body, "application/json");
            if (r && r->status == 401) checked++;
            if (r && r->status == 429) refused++;
        });
    for (auto& t : threads) t.join();
    // Only the free attempts reached the password check; every other guess was turned away.
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(refused, kGuesses - 3);
}

// The gate is shared by the whole process and takes its number of slots from the backend started
// last: from the CPUs in the thread's mask, or from passwordHashesAtOnce when that is set. So the
// two cases have to run one after the other.
TEST(AbuseHashes, OneHashAtATimePerCpuTheProcessMayUse) {
    // Run the service's set-up on one CPU of this thread's mask, as a backend pinned there.
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    {
        Backend backend;
        // An EXPECT and not an ASSERT: returning here would skip the restoring below and leave the
        // thread on one CPU for the tests after this one.
        EXPECT_EQ(crypto::passwordGate().slots(), 1);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ServerConfig c = cheapConfig(nullptr);
    c.passwordHashesAtOnce = 3;
    Backend configured(c);
    EXPECT_EQ(crypto::passwordGate().slots(), 3);
}

// Sends 45 sign-ups at once from one address, of which 30 may be made in an hour, so 45 - 30 = 15
// are refused. Were the allowance used up only after the slow hash, overlapping requests would
// find it still open.
TEST_F(AbuseTest, SignUpsArePerAddressAndCountedBeforeTheHash) {
    auto signUp = [&](int i, const std::string& from) {
        return postFrom("/v1/auth/signUp",
                        {{"email", std::string("flood").append(std::to_string(i)) + "@example.com"},
                         {"password", "secret1"}},
                        from);
    };
    const std::string flooder = "203.0.113.40";
    constexpr int kAtOnce = 45;
    std::barrier start(kAtOnce);
    std::atomic<int> created{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i)
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", backend.port());
            std::string body = Json{
                {"email", std::string("flood").append(std::to_string(i)) + "@example.com"},
                {"password",
                 "secret1"}}.dump();
            start.arrive_and_wait();
            auto r =
                c.Post("/v1/auth/signUp", {{"X-Forwarded-For", flooder}}, body, "application/json");
            if (r && r->status == 200) created++;
            if (r && r->status == 429) refused++;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(created, 30);
    EXPECT_EQ(refused, kAtOnce - 30);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM users"), 30);
    Reply more = signUp(100, flooder);
    EXPECT_EQ(more.status, 429);
    EXPECT_EQ(more.code(), "TOO_MANY_ATTEMPTS_TRY_LATER");
    // An address taken fails without using the allowance; other addresses are apart.
    EXPECT_EQ(signUp(101, "198.51.100.41").status, 200);
    // flood101 now belongs to the sign-up from the other address. The flooder's allowance is
    // spent, yet the answer is EMAIL_EXISTS and not 429, so a taken email is reported ahead of the
    // spent allowance.
    EXPECT_EQ(signUp(101, flooder).code(), "EMAIL_EXISTS");
    now += 3600;
    EXPECT_EQ(signUp(102, flooder).status, 200);
}

// Holding the gate's one slot fixes the order of arrival: 20 sign-ups wait first, the sign-in
// comes after them, and then the slot is let go. A gate that served strictly in turn would reach
// the sign-in after 20 hashes; here it has to come ahead of most of them.
TEST(AbuseHashes, ASignInWaitsForNoQueueOfSignUps) {
    ServerConfig c = abuseConfig(nullptr);
    // The default cost, as a flood meets it: hashing, not the store's writes, is what queues.
    c.passwordOpsLimit = ServerConfig().passwordOpsLimit;
    c.passwordMemLimit = ServerConfig().passwordMemLimit;
    c.passwordHashesAtOnce = 1;
    c.threads = 64;  // every sign-up of the flood waits on a thread of its own
    Backend backend(c);
    // The account must exist before the gate is held, as this sign-up needs the gate for its own
    // hash and would otherwise not return.
    backend.signUp("player@example.com", "right-pass");
    auto& gate = crypto::passwordGate();
    // The gate is held, so the flood queues up behind it, and the sign-in behind the flood.
    gate.acquire();
    constexpr int kFlood = 20;
    std::atomic<int> signedUp{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.emplace_back([&, i] {
            httplib::Client cl("127.0.0.1", backend.port());
            std::string body = Json{
                {"email", std::string("f").append(std::to_string(i)) + "@example.com"},
                {"password",
                 "secret1"}}.dump();
            auto r =
                cl.Post("/v1/auth/signUp",
                        {{"X-Forwarded-For", std::string("203.0.113.").append(std::to_string(i))}},
                        body, "application/json");
            if (r && r->status == 200) signedUp++;
        });
    ASSERT_TRUE(quillo_test::eventually("the flood waits at the gate",
                                        [&] { return gate.waiting() == kFlood; }));
    // -1 stands for a sign-in that failed; 0 is a real result, a sign-in served before any sign-up
    // was answered.
    std::atomic<int> signedUpBefore{-1};
    std::thread signIn([&] {
        httplib::Client cl("127.0.0.1", backend.port());
        auto r = cl.Post("/v1/auth/signIn",
                         Json{{"email", "player@example.com"}, {"password", "right-pass"}}.dump(),
                         "application/json");
        if (r && r->status == 200) signedUpBefore = signedUp.load();
    });
    // 20 + 1 waiting shows that the sign-in has come after the whole flood. Released earlier, the
    // gate could serve it first merely because it was early.
    ASSERT_TRUE(quillo_test::eventually("the sign-in waits too",
                                        [&] { return gate.waiting() == kFlood + 1; }));
    gate.release();
    signIn.join();
    for (auto& t : flood) t.join();
    EXPECT_EQ(signedUp, kFlood);
    // Served within a hash or two of the flood, not after all of it.
    EXPECT_GE(signedUpBefore, 0) << "the sign-in failed";
    // 20 / 4 = 5, so at most four sign-ups may have been answered first. The slack covers those
    // that finish between the sign-in's hash and the reading of the count.
    EXPECT_LT(signedUpBefore, kFlood / 4);
}

// Of the 8 worker threads sign-ups may hold half, so 4 of the 20 wait at the closed gate and 16
// are answered 503. That leaves threads free to take the sign-in, which would otherwise not even
// reach the gate.
TEST(AbuseHashes, ASignUpFloodHoldsAtMostHalfTheWorkerThreads) {
    ServerConfig c = abuseConfig(nullptr);
    c.passwordHashesAtOnce = 1;
    c.threads = 8;  // fewer than the flood: unbounded, its sign-ups would hold every thread
    c.signUpsPerAddressPerHour = 1;
    Backend backend(c);
    backend.signUp("player@example.com", "right-pass");
    auto& gate = crypto::passwordGate();
    gate.acquire();
    constexpr int kFlood = 20, kWaiting = 4;
    std::atomic<int> signedUp{0}, busy{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.emplace_back([&, i] {
            httplib::Client cl("127.0.0.1", backend.port());
            std::string n = std::to_string(i);
            auto r = cl.Post("/v1/auth/signUp",
                             {{"X-Forwarded-For", std::string("203.0.113.").append(n)}},
                             Json{{"email", std::string("f").append(n).append("@example.com")},
                                  {"password", "secret1"}}
                                 .dump(),
                             "application/json");
            if (r && r->status == 200) signedUp++;
            if (r && r->status == 503 &&
                Json::parse(r->body)["error"]["code"] == "TOO_MANY_SIGN_UPS_AT_ONCE")
                busy++;
        });
    // The gate is still held here, so the 20 - 4 = 16 refusals cannot have waited for a hash.
    ASSERT_TRUE(quillo_test::eventually("the rest of the flood refused at once",
                                        [&] { return busy == kFlood - kWaiting; }));
    EXPECT_EQ(gate.waiting(), kWaiting);
    // A thread is left for the sign-in, which reaches the gate and goes in its turn.
    std::atomic<bool> signedIn{false};
    std::thread signIn([&] {
        httplib::Client cl("127.0.0.1", backend.port());
        auto r = cl.Post("/v1/auth/signIn",
                         Json{{"email", "player@example.com"}, {"password", "right-pass"}}.dump(),
                         "application/json");
        signedIn = r && r->status == 200;
    });
    ASSERT_TRUE(quillo_test::eventually("the sign-in at the gate",
                                        [&] { return gate.waiting() == kWaiting + 1; }));
    gate.release();
    signIn.join();
    for (auto& t : flood) t.join();
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(signedUp, kWaiting);
    // A refused sign-up used none of its address's allowance (one here); a made one did.
    int again = 0;
    for (int i = 0; i < kFlood; ++i) {
        std::string n = std::to_string(i);
        // The same 20 addresses ask again with new emails. Which four got an account in the first
        // round depends on timing, so the test adds up successes, each comparison giving 0 or 1,
        // and names no address. Those four are at their limit of one, which leaves 16.
        again += backend
                     .send("POST", "/v1/auth/signUp",
                           Json{{"email", std::string("again").append(n).append("@example.com")},
                                {"password", "secret1"}}
                               .dump(),
                           {}, {{"X-Forwarded-For", std::string("203.0.113.").append(n)}})
                     .status == 200;
    }
    EXPECT_EQ(again, kFlood - kWaiting);
}

// Three failures are free, and each one after them doubles the wait. After the third the wait is
// 2: a guess at once gets 429, a guess two seconds later is checked, fails, and sets the wait to
// 4. A refused guess must not lengthen the wait, or stepping the clock by exactly that many
// seconds would not be enough.
TEST_F(AbuseTest, GuessingWaitsLongerEachTimeAndLeavesTheOwnerIn) {
    backend.signUp("victim@example.com", "right-pass");
    const std::string attacker = "203.0.113.9";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(signIn("victim@example.com", "guess", attacker).code(), "INVALID_PASSWORD");
    for (int wait : {2, 4, 8, 16}) {
        Reply early = signIn("victim@example.com", "guess", attacker);
        ASSERT_EQ(early.status, 429) << wait;
        EXPECT_EQ(early.code(), "TOO_MANY_ATTEMPTS_TRY_LATER");
        EXPECT_NE(early.json()["error"]["message"].get<std::string>().find(
                      "try again in " + std::to_string(wait) + " seconds"),
                  std::string::npos)
            << early.body;
        now += wait;
        EXPECT_EQ(signIn("victim@example.com", "guess", attacker).code(), "INVALID_PASSWORD");
    }
    // The owner, elsewhere, is not locked out by all this.
    EXPECT_EQ(signIn("victim@example.com", "right-pass").status, 200);
}

// Two failures, a success, then three more failures, all from one address with the clock still. If
// the success did not clear the count, the first of the last three would be the third failure and
// the next would get 429 instead of 401.
TEST_F(AbuseTest, ASuccessForgetsTheFailuresBeforeIt) {
    backend.signUp("typo@example.com", "right-pass");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(signIn("typo@example.com", "rihgt").status, 401);
    EXPECT_EQ(signIn("typo@example.com", "right-pass").status, 200);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(signIn("typo@example.com", "rihgt").status, 401) << i;
}

TEST_F(AbuseTest, OneAddressFailingForManyAccountsDoesNotLockItsOtherUsers) {
    // A carrier NAT: many players behind one address, some of them mistyping.
    const std::string nat = "100.64.0.1";
    backend.signUp("player@example.com", "right-pass");
    // Sixty names without an account, one failure each, so no single name uses up its free
    // failures. What adds up is the address's own count, and with this configuration 60 must stay
    // below its ceiling.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(signIn("someone" + std::to_string(i) + "@example.com", "x", nat).status, 404);
    EXPECT_EQ(signIn("player@example.com", "right-pass", nat).status, 200);
}

// The code a mail carries, from its link.
std::string codeIn(const std::string& body) {
    size_t p = body.find("oobCode=");
    if (p == std::string::npos) return {};
    size_t e = body.find_first_of("\r\n ", p);
    // "oobCode=" is 8 characters long, so the code starts at p + 8. With p = 10 and a line end at
    // e = 22 its length is 22 - 10 - 8 = 4. If nothing ends the code, e is npos, the length comes
    // out huge and substr stops at the end of the text.
    return body.substr(p + 8, e - p - 8);
}

// Low ceilings, 10 failures for an account and 20 for an address, are within reach of short loops.
// The first half spreads its guesses over many addresses and the second over many accounts, so in
// each half one ceiling alone can be the cause of the 429.
TEST(AbuseCeilings, AnAccountAndAnAddressEachHaveACeiling) {
    std::atomic<int64_t> now{1'700'000'000};
    ServerConfig c = abuseConfig(&now);
    c.signInMaxFailuresPerAccount = 10;
    c.signInMaxFailuresPerAddress = 20;
    Backend backend(c);
    backend.signUp("owner@example.com", "right-pass");
    auto signIn = [&](const std::string& email, const std::string& pw, const std::string& from) {
        return backend.send("POST", "/v1/auth/signIn",
                            Json{{"email", email}, {"password", pw}}.dump(), {},
                            {{"X-Forwarded-For", from}});
    };
    // Ten addresses, one guess each, reach the account's ceiling: nobody gets in for a while.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(
            signIn("owner@example.com", "x", std::string("203.0.113.").append(std::to_string(i)))
                .status,
            401);
    EXPECT_EQ(signIn("owner@example.com", "right-pass", "198.51.100.1").status, 429);
    now += 3600;
    EXPECT_EQ(signIn("owner@example.com", "right-pass", "198.51.100.1").status, 200);
    // Locked out again, the owner gets back in at once through a reset mail.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(
            signIn("owner@example.com", "x", std::string("203.0.113.").append(std::to_string(i)))
                .status,
            401);
    ASSERT_EQ(signIn("owner@example.com", "right-pass", "198.51.100.1").status, 429);
    ASSERT_EQ(backend.post("/v1/auth/sendReset", {{"email", "owner@example.com"}}).status, 200);
    auto mails = openStore(storeUrl(backend.dir()))->mails();
    ASSERT_FALSE(mails.empty());
    std::string code = codeIn(revealedText(backend.dir(), mails.back().id));
    ASSERT_FALSE(code.empty());
    ASSERT_EQ(
        backend.post("/v1/auth/resetPassword", {{"oobCode", code}, {"newPassword", "new-pass"}})
            .status,
        200);
    // The clock has not moved since the 429 above, so it is the reset that cleared the account's
    // count.
    EXPECT_EQ(signIn("owner@example.com", "new-pass", "198.51.100.1").status, 200);
    EXPECT_EQ(signIn("owner@example.com", "x", "203.0.113.50").status, 401) << "counting again";
    // One address guessing across accounts meets its own ceiling.
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);  // GCC 12 -O3 warns on "n" + to_string(i)
        EXPECT_EQ(signIn("n" + n + "@example.com", "x", "203.0.113.99").status, 404);
    }
    // Names without an account answered 404 and counted for the address all the same: 20 of them
    // reach its ceiling. The owner's account has a single failure since its last success, so this
    // refusal comes from the address.
    EXPECT_EQ(signIn("owner@example.com", "right-pass", "203.0.113.99").status, 429);
}

// An account gets 5 mails whatever address asks for them, and an address 30 requests whatever
// account it names. The first loop changes the address each time and the second the account, so
// each limit shows up by itself.
TEST_F(AbuseTest, MailsAreThrottledPerAccountAndPerAddress) {
    backend.signUp("flood@example.com");
    int sent = 0, refused = 0;
    for (int i = 0; i < 20; ++i) {
        Reply r = postFrom("/v1/auth/sendReset", {{"email", "flood@example.com"}},
                           "203.0.113." + std::to_string(i));
        if (r.status == 200) sent++;
        if (r.status == 429) {
            refused++;
            EXPECT_EQ(r.code(), "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
    }
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(refused, 15);
    // A refused request queues no mail: the outbox holds the 5 that were sent and nothing of the
    // other 15.
    EXPECT_EQ(openStore(storeUrl(backend.dir()))->mails().size(), 5u);
    // One address asking for many accounts.
    for (int i = 0; i < 30; ++i)
        EXPECT_NE(
            postFrom("/v1/auth/sendReset",
                     {{"email", "other" + std::to_string(i) + "@example.com"}}, "198.51.100.50")
                .status,
            429)
            << i;
    // The 30 requests above named accounts that do not exist and used up the address's allowance
    // nevertheless. This account has had no mail yet, so the 429 that follows is the address's.
    backend.signUp("fresh@example.com");
    EXPECT_EQ(
        postFrom("/v1/auth/sendReset", {{"email", "fresh@example.com"}}, "198.51.100.50").status,
        429);
    now += 3600;
    EXPECT_EQ(
        postFrom("/v1/auth/sendReset", {{"email", "fresh@example.com"}}, "198.51.100.50").status,
        200);
}

// The whole store as bytes: a SQLite file with its journal, or the text of every outbox row.
std::string storeBytes(const std::string& dir) {
    std::string url = storeUrl(dir), all;
    if (url.rfind("sqlite:", 0) != 0) {
        for (auto& m : openStore(url)->mails()) all += m.subject + m.body + m.secret + "\n";
        return all;
    }
    // Recent writes may still be in the write-ahead log and not yet in the main file, so both are
    // read. A log that is absent adds nothing, as its stream yields no bytes.
    for (const char* f : {"/backend.sqlite", "/backend.sqlite-wal"}) {
        std::ifstream in(dir + f, std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

// Follows a reset mail, a verification mail and an SMS from sending to clean-up. Their codes are
// read with revealedText and then looked for in the raw store and in the admin listings, where
// they must not appear in the clear. mails and codes share an order, so codes[0] is the reset's,
// codes[1] the verification's and codes[2] the SMS's.
TEST_F(AbuseTest, TheOutboxNeverHoldsAUsableCode) {
    Json u = backend.signUp("held@example.com");
    ASSERT_EQ(backend.post("/v1/auth/sendReset", {{"email", "held@example.com"}}).status, 200);
    ASSERT_EQ(backend.post("/v1/auth/sendVerification", Json::object(), u["idToken"]).status, 200);
    ASSERT_EQ(backend.post("/v1/auth/phone/send", {{"phoneNumber", "+905550001122"}}).status, 200);
    auto mails = openStore(storeUrl(backend.dir()))->mails();
    ASSERT_EQ(mails.size(), 3u);
    std::vector<std::string> codes;
    for (auto& m : mails) {
        std::string text = revealedText(backend.dir(), m.id);
        // An SMS has no link, so its code is taken as the six characters from the first digit on.
        // This needs a text with no other digit before the code.
        codes.push_back(m.kind == "sms" ? text.substr(text.find_first_of("0123456789"), 6)
                                        : codeIn(text));
        // An empty code would make the searches below meaningless, as an empty string is found in
        // every text.
        ASSERT_FALSE(codes.back().empty()) << m.kind << ": " << text;
    }
    std::string bytes = storeBytes(backend.dir());
    for (auto& c : codes) EXPECT_EQ(bytes.find(c), std::string::npos) << c;

    // Listings mask the codes; only the option that says it reveals them shows them.
    std::string shown, listed, revealed;
    ASSERT_EQ(runAdminOn(backend.dir(), {"outbox", "show", std::to_string(mails[0].id)}, &shown),
              0);
    ASSERT_EQ(runAdminOn(backend.dir(), {"sms", "list"}, &listed), 0);
    EXPECT_EQ(shown.find(codes[0]), std::string::npos) << shown;
    EXPECT_NE(shown.find("oobCode=••••••"), std::string::npos) << shown;
    EXPECT_EQ(listed.find(codes[2]), std::string::npos) << listed;
    ASSERT_EQ(runAdminOn(backend.dir(),
                         {"--data-dir", backend.dir(), "sms", "list", "--reveal-codes"}, &revealed),
              0);
    EXPECT_NE(revealed.find(codes[2]), std::string::npos) << revealed;
    EXPECT_NE(revealed.find("live codes"), std::string::npos) << revealed;
    // Without the data folder's key the code stays sealed.
    std::string elsewhere = tempDir("no-key");
    // The data folder named here is a new one without the key. The command still ends with 0 and
    // simply does not show the code, so a missing key is no error for a listing.
    ASSERT_EQ(runAdminOn(backend.dir(), {"--data-dir", elsewhere, "sms", "list", "--reveal-codes"},
                         &revealed),
              0);
    EXPECT_EQ(revealed.find(codes[2]), std::string::npos) << revealed;
    std::filesystem::remove_all(elsewhere);

    // The code still works: the mail's own link resets the password.
    EXPECT_EQ(
        backend.post("/v1/auth/resetPassword", {{"oobCode", codes[0]}, {"newPassword", "fresh-1"}})
            .status,
        200);
    // Delivered, a message keeps no text; undelivered, its text goes after its time.
    openStore(storeUrl(backend.dir()))->markMailSent(mails[1].id, now);
    // Stepping the clock removes nothing by itself, so a request has to follow it before the store
    // is looked at again.
    now += 901;
    backend.get("/v1/config");  // housekeeping
    for (auto& m : openStore(storeUrl(backend.dir()))->mails()) {
        EXPECT_EQ(m.body, "") << m.kind;
        EXPECT_EQ(m.secret, "") << m.kind;
        EXPECT_EQ(revealedText(backend.dir(), m.id).find(m.kind == "sms" ? codes[2] : "oobCode="),
                  std::string::npos);
    }
}

// Two reset mails go out, then two verification mails, so entries 0 and 1 of the outbox are resets
// and 2 and 3 verifications, the older first. A new code must replace the older one of its own
// purpose and leave the other purpose alone.
TEST_F(AbuseTest, AnAccountHasOneLiveCodePerPurpose) {
    Json u = backend.signUp("codes@example.com", "old-pass");
    ASSERT_EQ(backend.post("/v1/auth/sendReset", {{"email", "codes@example.com"}}).status, 200);
    ASSERT_EQ(backend.post("/v1/auth/sendReset", {{"email", "codes@example.com"}}).status, 200);
    ASSERT_EQ(backend.post("/v1/auth/sendVerification", Json::object(), u["idToken"]).status, 200);
    ASSERT_EQ(backend.post("/v1/auth/sendVerification", Json::object(), u["idToken"]).status, 200);
    auto mails = openStore(storeUrl(backend.dir()))->mails();
    ASSERT_EQ(mails.size(), 4u);
    auto code = [&](size_t i) { return codeIn(revealedText(backend.dir(), mails[i].id)); };
    std::string olderReset = code(0), newerReset = code(1);
    std::string olderVerify = code(2), newerVerify = code(3);
    auto reset = [&](const std::string& code, const char* pw) {
        return backend.post("/v1/auth/resetPassword", {{"oobCode", code}, {"newPassword", pw}});
    };
    // The newer code is the only one; once used, no code of the account resets again.
    EXPECT_EQ(reset(olderReset, "older-pass").code(), "INVALID_OOB_CODE");
    EXPECT_EQ(reset(newerReset, "newer-pass").status, 200);
    EXPECT_EQ(reset(olderReset, "older-pass").code(), "INVALID_OOB_CODE");
    // Signing in with this password also shows that neither attempt with the older code changed
    // it.
    EXPECT_EQ(signIn("codes@example.com", "newer-pass").status, 200);
    // Verification codes are apart from reset codes, and also one at a time.
    EXPECT_EQ(backend.post("/v1/auth/verifyEmail", {{"oobCode", olderVerify}}).code(),
              "INVALID_OOB_CODE");
    EXPECT_EQ(backend.post("/v1/auth/verifyEmail", {{"oobCode", newerVerify}}).status, 200);
}

// The limit counts characters and not bytes: 256 times a two-byte letter is 512 bytes and passes,
// while one letter more, 257, is refused. Sign-up and update are given the same two names and must
// agree, down to the text of the error.
TEST_F(AbuseTest, DisplayNamesFollowOneRuleForSignUpAndUpdate) {
    std::string longest, tooLong;
    for (int i = 0; i < 256; ++i) longest += "ş";  // 256 characters, 512 bytes
    tooLong = longest + "ş";
    Reply up = backend.post(
        "/v1/auth/signUp",
        {{"email", "name@example.com"}, {"password", "secret1"}, {"displayName", longest}});
    ASSERT_EQ(up.status, 200) << up.body;
    EXPECT_EQ(up.json()["displayName"], longest) << "kept whole, not cut";
    std::string token = up.json()["idToken"];
    EXPECT_EQ(backend.post("/v1/auth/update", {{"displayName", longest}}, token).status, 200);
    Reply refusedUpdate = backend.post("/v1/auth/update", {{"displayName", tooLong}}, token);
    EXPECT_EQ(refusedUpdate.status, 400);
    EXPECT_EQ(refusedUpdate.code(), "INVALID_ARGUMENT");
    Reply refusedUp = backend.post(
        "/v1/auth/signUp",
        {{"email", "name2@example.com"}, {"password", "secret1"}, {"displayName", tooLong}});
    EXPECT_EQ(refusedUp.status, 400);
    EXPECT_EQ(refusedUp.code(), "INVALID_ARGUMENT");
    EXPECT_EQ(refusedUp.json()["error"]["message"], refusedUpdate.json()["error"]["message"]);
}

// Walks one session through its tokens: the first gives the second, the second gives the third.
// Using the first again at once is forgiven, using it 31 seconds later ends the session. The late
// replay has to come last, as it kills the tokens the earlier steps need.
TEST_F(AbuseTest, RefreshTokensRotateAndAReplayEndsTheSession) {
    Json u = backend.signUp("rotate@example.com");
    auto refresh = [&](const std::string& t) {
        return backend.post("/v1/auth/token", {{"refreshToken", t}});
    };
    std::string first = u["refreshToken"];
    Reply r1 = refresh(first);
    ASSERT_EQ(r1.status, 200) << r1.body;
    std::string second = r1.json()["refreshToken"];
    EXPECT_NE(second, first);
    // The same token again at once (a second request of the device) is still answered, and
    // leaves the new one current.
    Reply again = refresh(first);
    ASSERT_EQ(again.status, 200) << again.body;
    // The repeat gets no refresh token, so it starts no second line of tokens beside the current
    // one.
    EXPECT_FALSE(again.json().contains("refreshToken"));
    Reply r2 = refresh(second);
    ASSERT_EQ(r2.status, 200) << r2.body;
    std::string third = r2.json()["refreshToken"];
    std::string idToken = r2.json()["idToken"];
    // Later, a replay of a replaced token means it leaked: the whole session ends.
    now += 31;
    Reply replay = refresh(first);
    EXPECT_EQ(replay.status, 401);
    EXPECT_EQ(replay.code(), "INVALID_REFRESH_TOKEN");
    EXPECT_EQ(refresh(third).code(), "INVALID_REFRESH_TOKEN");
    // This ID token is just 31 seconds old; the 401 comes from the ended session behind it and not
    // from its age.
    EXPECT_EQ(backend.get("/v1/auth/me", idToken).status, 401);
    // Other sessions of the account are not touched.
    Reply other = signIn("rotate@example.com", "secret1");
    ASSERT_EQ(other.status, 200);
    EXPECT_EQ(refresh(other.json()["refreshToken"]).status, 200);
}

// The table runs from one address and the rate test from another, so the seven cases use up
// nothing of the 60 posts a minute that the second half counts out.
TEST_F(AbuseTest, FormsNeedTheirTypeAndStayWithinTheirLimits) {
    auto form = [&](const std::string& body, const std::string& type,
                    const std::string& from = "198.51.100.7") {
        return backend.send("POST", "/v1/forms/ticket", body, {}, {{"X-Forwarded-For", from}},
                            type);
    };
    // Name and value count towards the size and the equals sign does not: "a" with 8191 bytes
    // makes 8192 and fits, with 8192 bytes it makes 8193 and is refused. The 200000 bytes with an
    // empty type get 415 and not 413, so the type is judged before the size. The type's case does
    // not matter, and a charset after it is accepted.
    struct Case {
        std::string body, type;
        int status;
        const char* code;
    } cases[] = {
        {"a=1", "", 415, "UNSUPPORTED_MEDIA_TYPE"},
        {"a=1", "text/plain", 415, "UNSUPPORTED_MEDIA_TYPE"},
        {"a=1", "application/x-www-form-urlencoded; charset=utf-8", 200, ""},
        {"a=1", "Application/X-WWW-Form-Urlencoded", 200, ""},
        {"a=" + std::string(200000, 'x'), "", 415, "UNSUPPORTED_MEDIA_TYPE"},
        {"a=" + std::string(8191, 'x'), "application/x-www-form-urlencoded", 200, ""},
        {"a=" + std::string(8192, 'x'), "application/x-www-form-urlencoded", 413, "FORM_TOO_LARGE"},
    };
    for (auto& c : cases) {
        Reply r = form(c.body, c.type, "198.51.100.8");
        EXPECT_EQ(r.status, c.status) << c.type << " " << c.body.size();
        EXPECT_EQ(r.code(), c.code) << c.type;
        if (r.status == 413) {
            EXPECT_NE(r.body.find("at most 8192 bytes"), std::string::npos) << r.body;
        }
    }
    // Posts per address and minute.
    const std::string type = "application/x-www-form-urlencoded";
    for (int i = 0; i < 60; ++i) ASSERT_EQ(form("n=" + std::to_string(i), type).status, 200) << i;
    Reply flood = form("n=61", type);
    EXPECT_EQ(flood.status, 429);
    EXPECT_EQ(flood.code(), "THROTTLED");
    EXPECT_EQ(form("n=1", type, "198.51.100.9").status, 200) << "another address";
    now += 60;
    EXPECT_EQ(form("n=62", type).status, 200);
}

TEST(AbuseForms, ARowsSizeIsCappedAndTheMessageSaysTheCap) {
    ServerConfig c = abuseConfig(nullptr);
    c.formMaxRowBytes = 4000;
    Backend backend(c);
    const std::string type = "application/x-www-form-urlencoded";
    // Names and values count, as they are stored; "a=" and 3999 bytes of value is 4000.
    EXPECT_EQ(backend.send("POST", "/v1/forms/ticket", "a=" + std::string(3999, 'x'), {}, {}, type)
                  .status,
              200);
    Reply big =
        backend.send("POST", "/v1/forms/ticket", "a=" + std::string(4000, 'x'), {}, {}, type);
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.code(), "FORM_TOO_LARGE");
    EXPECT_NE(big.body.find("at most 4000 bytes"), std::string::npos) << big.body;
}

// A row holds at least its name and value, 4 + 1500 = 1504 bytes. Two make 3008 and fit into 4096;
// a third would bring it to 4512, so it is refused before it is stored.
TEST(AbuseForms, TheFormRowsHaveAQuota) {
    ServerConfig c = abuseConfig(nullptr);
    c.formQuotaBytes = 4096;
    Backend backend(c);
    const std::string row = "note=" + std::string(1500, 'y');
    int stored = 0;
    Reply full;
    // full.status is 0 until a refusal is kept in it, which ends the loop. The bound of 10 ends it
    // too if the quota does not take effect.
    for (int i = 0; i < 10 && full.status == 0; ++i) {
        Reply r = backend.send("POST", "/v1/forms/ticket", row, {}, {},
                               "application/x-www-form-urlencoded");
        if (r.status == 200)
            stored++;
        else
            full = r;
    }
    EXPECT_EQ(stored, 2);  // each row is a little over 1500 bytes
    EXPECT_EQ(full.status, 507);
    EXPECT_EQ(full.code(), "FORMS_FULL");
    EXPECT_NE(full.body.find("quota of 4096 bytes"), std::string::npos) << full.body;
    auto store = openStore(storeUrl(backend.dir()));
    EXPECT_EQ(store->formRows("").size(), 2u);
    // The operator makes room.
    std::ostringstream out, err;
    ASSERT_EQ(runAdmin({"--store", storeUrl(backend.dir()), "forms", "delete", "ticket"}, out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find("deleted 2 rows"), std::string::npos) << out.str();
    // The server counts the freed room without a restart, although the rows were deleted by the
    // admin command and not through it.
    EXPECT_EQ(
        backend.send("POST", "/v1/forms/ticket", row, {}, {}, "application/x-www-form-urlencoded")
            .status,
        200);
}

// Routes that write without an account, each hammered from one address past its rate.
TEST_F(AbuseTest, AnonymousWritesHaveARatePerAddress) {
    const std::string from = "203.0.113.70", other = "198.51.100.70";
    Json player = postFrom("/v1/games/players", {{"displayName", "P"}}, from).json();
    std::string games = player["idToken"], device;
    {
        Reply r = postFrom("/v1/messaging/register", Json::object(), from);
        device = r.json()["token"];
    }
    std::string adId =
        postFrom("/v1/ads/request", {{"unitId", "u"}, {"format", "rewarded"}}, from).json()["adId"];
    const std::string board = "/v1/games/leaderboards/leaderboard_champions_league/scores";
    struct Route {
        const char* name;
        std::function<Reply(const std::string& from, int i)> call;
        // What is left once the set-up is done: 30 players an hour less the one made above leaves
        // 29, and 30 ad requests a minute less one leaves 29. The routes with 120 have had no call
        // yet.
        int perWindow;  // allowed in the window, from the calls above on
        int64_t window;
    } routes[] = {
        {"games players",
         [&](const std::string& f, int) {
             return postFrom("/v1/games/players", {{"displayName", "P"}}, f);
         },
         29, 3600},
        {"scores, progress and names",
         [&](const std::string& f, int i) {
             // The three routes share one allowance, so 40 calls of each make up the 120. With an
             // allowance for each, the call after them would still pass.
             return i % 3 == 0 ? postFrom(board, {{"score", i}}, f, games)
                    : i % 3 == 1
                        ? postFrom("/v1/games/achievements/achievement_prospect/progress",
                                   {{"progress", i}}, f, games)
                        : postFrom("/v1/games/players/me", {{"displayName", "P"}}, f, games);
         },
         120, 60},
        {"ad requests",
         [&](const std::string& f, int) {
             return postFrom("/v1/ads/request", {{"unitId", "u"}, {"format", "rewarded"}}, f);
         },
         29, 60},
        {"ad events",
         [&](const std::string& f, int i) {
             const char* kinds[] = {"impression", "reward", "close", "showFailed"};
             return postFrom("/v1/ads/events", {{"adId", adId}, {"event", kinds[i % 4]}}, f);
         },
         120, 60},
        {"topics",
         [&](const std::string& f, int i) {
             // Even calls subscribe and odd ones unsubscribe, so the device holds one topic at
             // most and the cap on topics per device does not come into play.
             return backend.send(i % 2 ? "DELETE" : "POST", "/v1/messaging/topics/GENERAL", "",
                                 device, {{"X-Forwarded-For", f}});
         },
         120, 60},
    };
    for (auto& r : routes) {
        for (int i = 0; i < r.perWindow; ++i) ASSERT_EQ(r.call(from, i).status, 200) << r.name << i;
        // The clock stands still through the whole loop, so rates used up by earlier entries are
        // still used up. That later entries get their full number shows that the allowances are
        // kept apart.
        Reply refused = r.call(from, r.perWindow);
        EXPECT_EQ(refused.status, 429) << r.name << " " << refused.body;
        EXPECT_EQ(refused.code(), "THROTTLED") << r.name;
        EXPECT_EQ(r.call(other, 0).status, 200) << r.name << " from another address";
    }
    now += 3600;
    // A new token is fetched after the hour, so the last check does not rest on how long the old
    // one lasts. The routes capture games by reference and send the new token without being
    // rebuilt.
    games = postFrom("/v1/games/token",
                     {{"playerId", player["playerId"]}, {"secret", player["secret"]}}, from)
                .json()["idToken"];
    for (auto& r : routes) EXPECT_EQ(r.call(from, 1).status, 200) << r.name << " an hour on";
}

// A score for an unknown board must be refused and must not create the board, or callers could
// fill the table with names of their own. Both the answers and the table are checked for this.
TEST_F(AbuseTest, ScoresGoOnlyToLeaderboardsTheServiceKnows) {
    Json player = backend.post("/v1/games/players", {{"displayName", "P"}}).json();
    std::string token = player["idToken"];
    auto submit = [&](const std::string& board) {
        return backend.post("/v1/games/leaderboards/" + board + "/scores", {{"score", 5}}, token);
    };
    EXPECT_EQ(submit("leaderboard_champions_league").status, 200);
    for (int i = 0; i < 5; ++i) {
        Reply r = submit(std::string("made-up-").append(std::to_string(i)));
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(r.code(), "LEADERBOARD_NOT_FOUND");
    }
    EXPECT_EQ(backend.get("/v1/games/leaderboards/made-up-0/scores", token).code(),
              "LEADERBOARD_NOT_FOUND");
    EXPECT_EQ(rows("SELECT COUNT(DISTINCT leaderboard) FROM games_scores"), 1);
    // The operator adds one, and takes it away again with its scores.
    std::string out;
    ASSERT_EQ(runAdminOn(backend.dir(), {"leaderboards", "add", "weekly"}, &out), 0) << out;
    EXPECT_EQ(submit("weekly").status, 200);
    ASSERT_EQ(runAdminOn(backend.dir(), {"leaderboards", "list"}, &out), 0);
    EXPECT_NE(out.find("weekly\t1 players\tbest 5"), std::string::npos) << out;
    ASSERT_EQ(runAdminOn(backend.dir(), {"leaderboards", "remove", "weekly"}, &out), 0) << out;
    EXPECT_EQ(submit("weekly").code(), "LEADERBOARD_NOT_FOUND");
    // Counted in the table itself, as the service now refuses the board and cannot show whether
    // its scores are gone.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM games_scores WHERE leaderboard = 'weekly'"), 0);
    EXPECT_EQ(runAdminOn(backend.dir(), {"leaderboards", "add", "bad/id"}, &out), 2);
}

TEST_F(AbuseTest, RecordedAdsAndTopicsAreBounded) {
    std::string device = backend.post("/v1/messaging/register", Json::object()).json()["token"];
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(backend
                      .send("POST", std::string("/v1/messaging/topics/t").append(std::to_string(i)),
                            "", device)
                      .status,
                  200)
            << i;
    // The 33rd topic is refused, while t0, which the device already has, is still accepted at the
    // limit because it adds nothing.
    Reply full = backend.send("POST", "/v1/messaging/topics/one-more", "", device);
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(full.code(), "TOO_MANY_TOPICS");
    EXPECT_EQ(backend.send("POST", "/v1/messaging/topics/t0", "", device).status, 200)
        << "subscribed already";

    std::string adId =
        backend.post("/v1/ads/request", {{"unitId", "u"}, {"format", "rewarded"}}).json()["adId"];
    ASSERT_EQ(backend.post("/v1/ads/events", {{"adId", adId}, {"event", "impression"}}).status,
              200);
    ASSERT_EQ(rows("SELECT COUNT(*) FROM ad_requests"), 1);
    // A week on, what was recorded of the ad is gone; what is newer stays.
    now += 7 * 86400 + 1;
    // This request gives the server the occasion to clean up and also adds a row itself. One row
    // therefore means that the old one went; two would mean that it was kept.
    backend.post("/v1/ads/request", {{"unitId", "u"}, {"format", "rewarded"}});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ad_requests"), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ad_events"), 0);
}

// Sets up one of each thing that expires: an ended session beside a live one, a reset code, the
// count of a failed sign-in and a delivered mail. The counts taken before the clock moves matter,
// as without them a table that was never filled would pass for a cleaned one.
TEST_F(AbuseTest, HousekeepingRemovesWhatHasExpired) {
    Json kept = backend.signUp("kept@example.com");
    Json gone = backend.signUp("gone@example.com");
    // Signing out ends the session but leaves its row, so two are still counted below.
    ASSERT_EQ(backend.post("/v1/auth/signOut", {{"refreshToken", gone["refreshToken"]}}).status,
              200);
    ASSERT_EQ(backend.post("/v1/auth/sendReset", {{"email", "kept@example.com"}}).status, 200);
    EXPECT_EQ(signIn("kept@example.com", "wrong").status, 401);
    {
        auto store = openStore(storeUrl(backend.dir()));
        store->markMailSent(store->mails().at(0).id, now);
    }
    ASSERT_EQ(rows("SELECT COUNT(*) FROM sessions"), 2);
    ASSERT_GT(rows("SELECT COUNT(*) FROM attempts"), 0);
    ASSERT_EQ(rows("SELECT COUNT(*) FROM action_codes"), 1);
    ASSERT_EQ(rows("SELECT COUNT(*) FROM outbox"), 1);

    // A day on: the ended session, the expired code, the counters and the delivered mail go.
    now += 86400 + 1;
    // This refresh is the request that cleans up, and its success shows that the live session was
    // left standing.
    Reply refreshed = backend.post("/v1/auth/token", {{"refreshToken", kept["refreshToken"]}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM action_codes"), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM attempts"), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM outbox"), 0);
    // Past its lifetime, the live session goes too.
    now += 60LL * 24 * 3600;
    // Neither request uses the session, so nothing renews it before it is removed.
    backend.get("/v1/ping");
    backend.get("/v1/config");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM sessions"), 0);
}

}  // namespace
}  // namespace quillo::server::test
