// Copies of a SQLite store taken while the service writes, and restoring them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "server/store/Open.h"
#include "tests/common/Eventually.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// Four clients write numbered members without pause while the admin command copies the store.
// Counts sampled just before the copy give what it must hold; a key answered well after it ended
// is one it must not hold.
TEST(Backup, ACopyTakenDuringWritesHoldsEveryWriteAnsweredBeforeIt) {
    if (!testCluster().empty()) GTEST_SKIP() << "PostgreSQL is copied with pg_dump";
    Backend backend;
    constexpr int kWriters = 4;
    std::vector<std::string> uids(kWriters), tokens(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        Json u = backend.signUp(std::string("w").append(std::to_string(w)).append("@example.com"));
        uids[w] = u["uid"];
        tokens[w] = u["idToken"];
    }
    std::atomic<bool> stop{false};
    // A count, not an index: a writer stores i + 1 once key i is answered with 204, so a value of
    // 30 means n0 to n29 are acknowledged.
    std::array<std::atomic<int>, kWriters> answered{};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            httplib::Client c("127.0.0.1", backend.port());
            c.set_bearer_token_auth(tokens[w].c_str());
            // Keys go out one at a time and the loop ends at the first failed reply, so the
            // acknowledged keys have no gaps.
            for (int i = 0; !stop && i < 100000; ++i) {
                std::string path = "/v1/db/OyunVerileri/" + uids[w] + "/n" + std::to_string(i);
                auto r = c.Put(path.c_str(),
                               std::string(1, '"').append(std::to_string(i)).append(1, '"'),
                               "application/json");
                if (!r || r->status != 204) break;
                answered[w] = i + 1;
            }
        });
    auto each = [&](int n) {
        for (auto& a : answered)
            if (a < n) return false;
        return true;
    };
    ASSERT_TRUE(quillo_test::eventually("writes under way", [&] { return each(30); }));
    std::array<int, kWriters> before{};
    for (int w = 0; w < kWriters; ++w) before[w] = answered[w];
    std::string copy = backend.dir() + "/copy.sqlite", said;
    int rc = runAdminOn(backend.dir(), {"backup", copy}, &said);
    std::array<int, kWriters> after{};
    for (int w = 0; w < kWriters; ++w) after[w] = answered[w];
    // Ten more answers per writer put its last key clearly past the copy: with after[w] at 120 the
    // wait runs to 130, and n129 was sent once the copy had ended.
    quillo_test::eventually("writes after the copy", [&] {
        for (int w = 0; w < kWriters; ++w)
            if (answered[w] < after[w] + 10) return false;
        return true;
    });
    stop = true;
    for (auto& t : writers) t.join();
    // Checked after the join, because a failed ASSERT returns at once and destroying a thread that
    // is still joinable ends the process.
    ASSERT_EQ(rc, 0) << said;
    EXPECT_NE(said.find("integrity ok"), std::string::npos) << said;

    // Restored into a new store, it holds every write answered before the copy began, and
    // nothing of what was answered after it ended.
    std::string fresh = tempDir("restored");
    std::string url = "sqlite:" + fresh + "/backend.sqlite";
    std::ostringstream out, err;
    ASSERT_EQ(runAdmin({"--store", url, "restore", copy}, out, err), 0) << err.str();
    auto store = openStore(url, false, 2);
    EXPECT_TRUE(store->userByEmail("w0@example.com"));
    for (int w = 0; w < kWriters; ++w) {
        auto text = store->readTree("OyunVerileri/" + uids[w], {"OyunVerileri", uids[w]}, 2);
        ASSERT_TRUE(text) << "writer " << w;
        Json doc = Json::parse(*text);
        // value() falls back to an empty string, so a missing key fails the comparison just as a
        // wrong number does.
        for (int i = 0; i < before[w]; ++i)
            ASSERT_EQ(doc.value(std::string("n").append(std::to_string(i)), ""), std::to_string(i))
                << "writer " << w << " lost answered write " << i;
        EXPECT_FALSE(doc.contains(std::string("n").append(std::to_string(answered[w] - 1))))
            << "the copy is of a moment before the load ended";
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((fresh + "/backend.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::filesystem::remove_all(fresh);
}

// Each refused file must leave the store as it was, so a marker setting is stored first and read
// back through a newly opened store at the end.
TEST(Backup, RestoreTakesOnlyAnIntactCopyOfAStore) {
    if (!testCluster().empty()) GTEST_SKIP() << "PostgreSQL is copied with pg_dump";
    std::string dir = tempDir("restore-refused");
    std::string url = "sqlite:" + dir + "/backend.sqlite";
    openStore(url, false, 1)->setConfig({"kept", "text", "yes", 0, 1});
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete before restore reads it.
    std::ofstream(dir + "/text.sqlite") << "not a database at all, only words in a file\n";
    {
        sqlite3* other = nullptr;
        sqlite3_open((dir + "/other.sqlite").c_str(), &other);
        // A real SQLite file with a foreign table, so it must be turned away for its contents and
        // not for being damaged.
        sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    struct Case {
        std::string file;
        const char* says;
    } cases[] = {
        {dir + "/missing.sqlite", "cannot open"},
        {dir + "/text.sqlite", "integrity check"},
        {dir + "/other.sqlite", "not a copy of a Quillomar store"},
        {dir + "/backend.sqlite", "the store itself"},
    };
    // The exit code is 1 in all four cases; the message is what tells which check refused the
    // file.
    for (auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runAdmin({"--store", url, "restore", c.file}, out, err), 1) << c.file;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    EXPECT_EQ(openStore(url, false, 1)->config().entries.at(0).value, "yes") << "left as it was";
    std::ostringstream out, err;
    // The copy may not be written over the store's own file either.
    EXPECT_EQ(runAdmin({"--store", url, "backup", dir + "/backend.sqlite"}, out, err), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
