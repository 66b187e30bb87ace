// The real executable: durability across kill -9, and a clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// Runs the backend as a child on the SQLite file in dir, so a second instance on the same dir
// opens the data the first one left. A positive pid_ marks a child that still has to be reaped.
class BackendProcess {
  public:
    explicit BackendProcess(const std::string& dir) {
        std::string portFile = dir + "/port";
        // The durability test starts twice in one directory; without this the second start would
        // at once read the first one's port.
        std::filesystem::remove(portFile);
        std::string bin = std::string(QUILLO_BIN_DIR) + "/quillomar-backend";
        std::vector<std::string> args = {bin,
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--store",
                                         "sqlite:" + dir + "/backend.sqlite",
                                         "--port-file",
                                         portFile,
                                         "--set",
                                         "Backend.PasswordOpsLimit=1",
                                         "--set",
                                         "Backend.PasswordMemLimit=8192"};
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            // Only a failed execv gets here; the child must not return into the test code it
            // inherited.
            _exit(127);
        }
        // Wait for it to listen (bounded).
        for (int i = 0; i < 1000 && port_ == 0; ++i) {
            // Opened anew on each try, since the file may not exist yet. After 1000 failed tries
            // port_ is still 0, which the tests catch with ASSERT_GT.
            std::ifstream in(portFile);
            if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~BackendProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    void kill9() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Makes the destructor skip a pid that is already reaped and may be in use again.
        pid_ = -1;
    }
    // Exit status after SIGTERM, -1 if it did not end by itself.
    int terminate() {
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A child ended by a signal gives -1 as well, so 0 means it exited by itself with
                // success.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Gives a null Json when the request fails or the status is not 200, so callers check is_object()
// before reading fields.
Json signUp(httplib::Client& c, const std::string& email) {
    auto r = c.Post("/v1/auth/signUp", Json{{"email", email}, {"password", "secret1"}}.dump(),
                    "application/json");
    return r && r->status == 200 ? Json::parse(r->body) : Json();
}

// Eight writers store numbered values until the process is killed; after a restart on the same
// database, each write that was answered with 204 must be readable.
TEST(Process, AnsweredWritesSurviveKill9) {
    std::string dir = tempDir("durable");
    constexpr int kWriters = 8;
    std::vector<std::string> uids(kWriters), tokens(kWriters);
    // Each thread writes only its own slot, so no lock is needed; the main thread reads the counts
    // after joining.
    std::vector<int> answered(kWriters, 0);
    {
        BackendProcess proc(dir);
        ASSERT_GT(proc.port(), 0);
        httplib::Client setup("127.0.0.1", proc.port());
        for (int w = 0; w < kWriters; ++w) {
            // Named parts: GCC 12 at -O3 warns falsely on "text" + std::to_string(…).
            const std::string n = std::to_string(w);
            Json u = signUp(setup, "w" + n + "@example.com");
            ASSERT_TRUE(u.is_object());
            uids[w] = u["uid"];
            tokens[w] = u["idToken"];
        }
        std::atomic<int> total{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < kWriters; ++w)
            threads.emplace_back([&, w] {
                httplib::Client c("127.0.0.1", proc.port());
                c.set_bearer_token_auth(tokens[w].c_str());
                // Eight writers could make up to 40000 writes, far above the 400 that trigger the
                // kill, so the kill lands amid traffic.
                for (int i = 0; i < 5000; ++i) {
                    const std::string n = std::to_string(i);
                    auto r = c.Put(("/v1/db/OyunVerileri/" + uids[w] + "/n" + n).c_str(),
                                   Json(n).dump(), "application/json");
                    if (!r || r->status != 204) break;  // the server is gone
                    // Writes go one after another, so a count of 3 means n0, n1 and n2 were
                    // answered. A write cut off by the kill is not counted and may or may not be
                    // stored.
                    answered[w] = i + 1;
                    total++;
                }
            });
        // Kill while writes are in flight.
        while (total < 400) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        proc.kill9();
        // The threads end by themselves, as their next request to the dead server fails.
        for (auto& t : threads) t.join();
    }
    // The tokens issued by the first process are used again here, so the accounts have to survive
    // the kill too.
    BackendProcess again(dir);
    ASSERT_GT(again.port(), 0);
    httplib::Client c("127.0.0.1", again.port());
    for (int w = 0; w < kWriters; ++w) {
        c.set_bearer_token_auth(tokens[w].c_str());
        auto r = c.Get(("/v1/db/OyunVerileri/" + uids[w]).c_str());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        Json j = Json::parse(r->body);
        // With no answered write the loop below would check nothing and pass.
        ASSERT_GT(answered[w], 0);
        for (int i = 0; i < answered[w]; ++i) {
            const std::string n = std::to_string(i);
            // Write 7 stored the string "7" under n7; a missing key yields "" and fails the
            // comparison.
            ASSERT_EQ(j.value("n" + n, ""), n) << "writer " << w << " lost answered write " << i;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(Process, StopsCleanlyOnSigterm) {
    std::string dir = tempDir("sigterm");
    BackendProcess proc(dir);
    ASSERT_GT(proc.port(), 0);
    httplib::Client c("127.0.0.1", proc.port());
    auto r = c.Get("/v1/ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
    // Closes the client's side first, so the stop is tested without a connection held open by this
    // test.
    c.stop();
    EXPECT_EQ(proc.terminate(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
