// The SQLite store below the service: how many connections it keeps, and its housekeeping.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <thread>

#include "server/store/Open.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// Open descriptors of this process on the file (each SQLite connection holds one).
int openHandles(const std::string& file) {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec && target == file) ++n;
    }
    return n;
}

TEST(SqliteStore, ReaderConnectionsStayWithinTheirBound) {
    std::string dir = tempDir("readers");
    std::string file = std::filesystem::canonical(dir).string() + "/backend.sqlite";
    constexpr int kReaders = 4, kThreads = 32;
    {
        auto store = openStore("sqlite:" + file, false, kReaders);
        std::string big = "\"" + std::string(200000, 'x') + "\"";
        ASSERT_EQ(
            store->writeTree("OyunVerileri/u", {"OyunVerileri", "u"}, 2, Json::parse(big), 1 << 20),
            "");
        std::barrier start(kThreads);
        std::atomic<int> failures{0}, peak{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < 50; ++i) {
                    auto node = store->readTree("OyunVerileri/u", {"OyunVerileri", "u"}, 2);
                    if (!node || node->size() != big.size()) failures++;
                }
            });
        // Sample while they read: the writer, the checkpointer and at most kReaders readers.
        for (int i = 0; i < 200; ++i) {
            peak = std::max(peak.load(), openHandles(file));
            std::this_thread::yield();
        }
        for (auto& t : threads) t.join();
        peak = std::max(peak.load(), openHandles(file));
        EXPECT_EQ(failures, 0);
        EXPECT_LE(peak, 2 + kReaders);
    }
    EXPECT_EQ(openHandles(file), 0);
    std::filesystem::remove_all(dir);
}

// A store file from before accounts without an e-mail: opened, it keeps its users and takes
// accounts of other providers (no e-mail) beside them.
TEST(SqliteStore, OldUsersTableTakesAccountsWithoutEmail) {
    std::string dir = tempDir("migrate");
    std::string path = dir + "/backend.sqlite";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE users(uid TEXT PRIMARY KEY, email TEXT NOT NULL "
                               "UNIQUE, password_hash TEXT NOT NULL, display_name TEXT NOT NULL "
                               "DEFAULT '', photo_url TEXT NOT NULL DEFAULT '', phone_number TEXT "
                               "NOT NULL DEFAULT '', provider_id TEXT NOT NULL DEFAULT "
                               "'password', email_verified INTEGER NOT NULL DEFAULT 0, created_at "
                               "INTEGER NOT NULL);"
                               "INSERT INTO users(uid, email, password_hash, created_at) "
                               "VALUES('old-1', 'old@example.com', 'h', 1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = openStore("sqlite:" + path);
    auto old = store->userByEmail("old@example.com");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->uid, "old-1");
    for (const char* uid : {"phone-1", "phone-2"}) {
        UserRecord u;
        u.uid = uid;
        u.phoneNumber = std::string("+9055500000") + uid[6];
        u.providerId = "phone";
        EXPECT_EQ(store->createUserWithIdentity(u, "phone", u.phoneNumber, 2), uid);
    }
    EXPECT_EQ(store->userById("phone-2")->email, "");
    EXPECT_FALSE(store->userByEmail(""));
    EXPECT_EQ(store->users().size(), 3u);
    std::filesystem::remove_all(dir);
}

TEST(SqliteStore, LeaderboardsWithScoresFromBeforeStayKnown) {
    std::string dir = tempDir("boards");
    std::string path = dir + "/backend.sqlite";
    {
        auto store = openStore("sqlite:" + path);
        store->createGamesPlayer({"p1", "Ana", "h", 1});
        store->addLeaderboard("weekly", 1);
        store->submitScore("weekly", "p1", 7, 1);
    }
    // As a file of the version before leaderboards were known.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TABLE games_leaderboards; DELETE FROM schema_version WHERE "
                           "version >= (SELECT version FROM schema_version WHERE what = "
                           "'known leaderboards; ad records by age');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto store = openStore("sqlite:" + path);
    EXPECT_TRUE(store->leaderboardKnown("weekly"));
    EXPECT_FALSE(store->leaderboardKnown("monthly"));
    ASSERT_EQ(store->leaderboards().size(), 1u);
    EXPECT_EQ(store->leaderboards()[0].best, 7);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
