// The SQLite store below the service: how many connections it keeps, and its housekeeping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <thread>

#include "server/Store.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// Open descriptors of this process on the file (each SQLite connection holds one).
int openHandles(const std::string& file) {
    int n = 0;
    // Linux lists each open descriptor of the process here as a link to its file, so the links
    // that point at the store file can be counted.
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        // Other threads may close a descriptor between the listing and this read. With an error
        // code such an entry is passed over instead of throwing.
        std::error_code ec;
        auto target = std::filesystem::read_symlink(e.path(), ec);
        // The whole path is compared, so SQLite's side files, such as the -wal file, are not
        // counted.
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
        store->updateNode("OyunVerileri/u", [&](auto&) { return NodeUpdate{big, {}}; });
        std::barrier start(kThreads);
        std::atomic<int> failures{0}, peak{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < 50; ++i) {
                    auto node = store->readNode("OyunVerileri/u");
                    if (!node || node->size() != big.size()) failures++;
                }
            });
        // Sample while they read: the writer and at most kReaders readers.
        for (int i = 0; i < 200; ++i) {
            peak = std::max(peak.load(), openHandles(file));
            std::this_thread::yield();
        }
        for (auto& t : threads) t.join();
        peak = std::max(peak.load(), openHandles(file));
        EXPECT_EQ(failures, 0);
        EXPECT_LE(peak, 1 + kReaders);
    }
    EXPECT_EQ(openHandles(file), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
