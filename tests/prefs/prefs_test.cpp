/*
 * Exercises the preference store against a real SQLite file, in memory without a file, and across
 * a process killed while writing. The file tests share a fixture that gives each one a fresh
 * temporary directory and can close and reopen the store, so that values are read back from disk.
 * A small helper looks at the same file through a connection of its own, to check what SQLite
 * itself reports. The store is reached through static calls, so an open file has to be closed
 * before another test or process takes over.
 */
#include "platform/prefs/Prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <string>

#include "common/ProcessFixture.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;
using qe::Prefs;

namespace {

class PrefsFile : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the template must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/quillo-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/prefs.sqlite";
        ASSERT_TRUE(Prefs::open(path_));
    }
    void TearDown() override {
        // The store is closed before its directory goes, so no connection is left on deleted
        // files.
        Prefs::close();
        fs::remove_all(dir_);
    }
    void reopen() {
        Prefs::close();
        ASSERT_TRUE(Prefs::open(path_));
    }

    std::string dir_, path_;
};

// Returns the first column of the first row as text. A failed open, a bad statement or a result
// without rows gives an empty string, which then fails the caller's comparison.
std::string sqliteScalar(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    // SQLite can hand back a handle even when opening fails, so the close stands outside the
    // success branch.
    sqlite3_close(db);
    return out;
}

TEST_F(PrefsFile, ValuesOfEachTypeSurviveARestart) {
    const int ints[] = {0, 1, -1, INT_MAX, INT_MIN};
    const float floats[] = {0.0f, 0.1f, -3.25f, 1e-30f, 3.4e38f};
    // These texts cover what careless SQL building or C string handling would damage: quotes, a
    // statement inside the value, non-ASCII letters and a zero byte. The explicit length 10 keeps
    // the part after the zero byte.
    const std::string texts[] = {"",
                                 "plain",
                                 "ığüşöç",
                                 "it's \"quoted\"",
                                 "'; DROP TABLE prefs; --",
                                 std::string("nul\0inside", 10),
                                 std::string(100000, 'x')};
    for (size_t i = 0; i < std::size(ints); ++i) Prefs::setInt("i" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < std::size(floats); ++i)
        Prefs::setFloat("f" + std::to_string(i), floats[i]);
    for (size_t i = 0; i < std::size(texts); ++i)
        Prefs::setString("t" + std::to_string(i), texts[i]);
    Prefs::setString("key with 'quote'; --", "v");

    reopen();
    // The defaults, 42 and the like, are not among the stored values, so a lost key cannot pass as
    // a value read back.
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(Prefs::getInt("i" + std::to_string(i), 42), ints[i]) << i;
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(Prefs::getFloat("f" + std::to_string(i), 42.0f), floats[i]) << i;
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(Prefs::getString("t" + std::to_string(i), "default"), texts[i]) << i;
    EXPECT_EQ(Prefs::getString("key with 'quote'; --"), "v");
    // 5 ints, 5 floats, 7 texts and the quoted key make 18 entries; a key that overwrote another
    // would lower the count.
    EXPECT_EQ(Prefs::entries().size(), std::size(ints) + std::size(floats) + std::size(texts) + 1);
    EXPECT_TRUE(qe::Log::take().empty());
}

TEST_F(PrefsFile, AbsentOrWrongTypeGivesTheDefault) {
    EXPECT_EQ(Prefs::getInt("missing", 7), 7);
    EXPECT_EQ(Prefs::getFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(Prefs::getString("missing", "Empty"), "Empty");
    EXPECT_FALSE(Prefs::hasKey("missing"));

    // The number 12 is stored as all three types, so any conversion between them would return 12
    // or "12" instead of the default.
    Prefs::setInt("n", 12);
    Prefs::setString("s", "12");
    Prefs::setFloat("f", 12.0f);
    EXPECT_EQ(Prefs::getString("n", "d"), "d");
    EXPECT_EQ(Prefs::getFloat("n", -1.0f), -1.0f);
    EXPECT_EQ(Prefs::getInt("s", -1), -1);
    EXPECT_EQ(Prefs::getFloat("s", -1.0f), -1.0f);
    EXPECT_EQ(Prefs::getInt("f", -1), -1);
    EXPECT_EQ(Prefs::getString("f", "d"), "d");

    // Writing another type replaces the value and its type.
    Prefs::setString("n", "now text");
    EXPECT_EQ(Prefs::getInt("n", -1), -1);
    EXPECT_EQ(Prefs::getString("n"), "now text");
}

TEST_F(PrefsFile, DeleteKeyAndDeleteAll) {
    Prefs::setInt("a", 1);
    Prefs::setString("b", "2");
    Prefs::setFloat("c", 3.0f);
    EXPECT_TRUE(Prefs::hasKey("a"));
    Prefs::deleteKey("a");
    Prefs::deleteKey("never there");
    EXPECT_FALSE(Prefs::hasKey("a"));
    EXPECT_EQ(Prefs::getInt("a", 5), 5);
    EXPECT_TRUE(Prefs::hasKey("b"));

    Prefs::deleteAll();
    // Reopening shows that the deletion reached the file and not just the values held by the
    // running process.
    reopen();
    EXPECT_TRUE(Prefs::entries().empty());
    EXPECT_FALSE(Prefs::hasKey("b"));
}

TEST_F(PrefsFile, FileIsInWalModeAndSaveFoldsTheLog) {
    Prefs::setInt("a", 1);
    // WAL mode is recorded in the database file itself, so a separate connection reports it too.
    EXPECT_EQ(sqliteScalar(path_, "PRAGMA journal_mode"), "wal");
    Prefs::save();
    EXPECT_EQ(sqliteScalar(path_, "SELECT value FROM prefs WHERE key = 'a'"), "1");
}

using PrefsMemory = quillo_test::ProcessFixture;

TEST_F(PrefsMemory, WorksBeforeOpenAndAfterAFailedOpen) {
    Prefs::setInt("x", 3);
    EXPECT_EQ(Prefs::getInt("x"), 3);
    EXPECT_EQ(Prefs::path(), "");

    EXPECT_FALSE(Prefs::open("/nonexistent-dir/for/sure/prefs.sqlite"));
    auto lines = qe::Log::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, qe::LogLevel::Error);
    EXPECT_EQ(Prefs::getInt("x"), 3);  // the failed open kept the store in use
    Prefs::close();
    EXPECT_FALSE(Prefs::hasKey("x"));
}

// A writer killed with SIGKILL at an arbitrary point of its write loop: every write it had
// reported as done must be readable afterwards, and the file must pass the integrity check.
TEST_F(PrefsFile, WritesConfirmedBeforeAKillSurviveIt) {
    Prefs::close();  // the child opens its own connection; none may cross fork()
    const std::string filler(300, 'p');
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The child leaves through _exit, which skips exit handlers and the flushing of buffers
        // copied from the parent. Its codes 2 and 3 tell a failed open from a failed pipe write.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            if (!Prefs::open(path_)) _exit(2);
            for (int i = 0; i < 100000; ++i) {
                std::string id = std::to_string(round) + "." + std::to_string(i);
                Prefs::setInt("n" + id, i);
                Prefs::setString("s" + id, filler + id);
                // The index is sent only after both writes have returned, so each number the
                // parent reads stands for a finished pair.
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
            }
            _exit(0);
        }
        // The parent must drop its copy of the write end, or read would never report end of file
        // once the child is dead.
        close(fds[1]);
        int confirmed = -1, i = 0;
        while (read(fds[0], &i, sizeof i) == sizeof i) {
            confirmed = i;
            // The kill comes at index 30, 47 and 64 in the three rounds. The loop then goes on to
            // drain what the child had already sent, so confirmed can end up higher than that.
            if (i == 30 + 17 * round) kill(pid, SIGKILL);
        }
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that ended by itself, through an error or by finishing its loop, would prove
        // nothing about a kill, so only death by SIGKILL counts.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_GE(confirmed, 30 + 17 * round);

        ASSERT_TRUE(Prefs::open(path_));
        for (int k = 0; k <= confirmed; ++k) {
            std::string id = std::to_string(round) + "." + std::to_string(k);
            ASSERT_EQ(Prefs::getInt("n" + id, -1), k) << id;
            ASSERT_EQ(Prefs::getString("s" + id), filler + id) << id;
        }
        Prefs::close();
        EXPECT_EQ(sqliteScalar(path_, "PRAGMA integrity_check"), "ok");
    }
}

}  // namespace
