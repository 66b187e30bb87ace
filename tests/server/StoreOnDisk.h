#pragma once
// A store for tests of its files and tables: SQLite in a folder of its own, or a schema of the
// test cluster; sql() runs statements on it and gives the first column of the first row (-1:
// none). Tests of stores from before take the tables back to what they were with it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/server/Fixture.h"
#include "tests/server/PgSchema.h"

namespace quillo::server::test {

struct StoreOnDisk {
    std::string dir = tempDir("storefile");
    std::string file = dir + "/backend.sqlite";
    std::string url = testCluster().empty() ? "sqlite:" + file : freshSchema(testCluster());
    bool sqlite() const { return testCluster().empty(); }
    int64_t sql(const std::string& statements) const {
        if (!sqlite()) return pgCount(url, statements);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        int64_t first = -1;
        auto row = [](void* out, int, char** cols, char**) {
            if (*static_cast<int64_t*>(out) == -1 && cols[0])
                *static_cast<int64_t*>(out) = std::atoll(cols[0]);
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(db, statements.c_str(), row, &first, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        return first;
    }
    ~StoreOnDisk() { std::filesystem::remove_all(dir); }
};

}  // namespace quillo::server::test
