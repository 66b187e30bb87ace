// The real executable: durability across kill -9, and a clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/common/Eventually.h"
#include "tests/server/BackendProcess.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// Gives a null Json when there is no answer or the status is not 200, so callers check is_object()
// before they read fields.
Json signUp(httplib::Client& c, const std::string& email) {
    auto r = c.Post("/v1/auth/signUp", Json{{"email", email}, {"password", "secret1"}}.dump(),
                    "application/json");
    return r && r->status == 200 ? Json::parse(r->body) : Json();
}

TEST(Process, AnsweredWritesSurviveKill9) {
    std::string dir = tempDir("durable");
    constexpr int kWriters = 8;
    std::vector<std::string> uids(kWriters), tokens(kWriters);
    // Holds how many writes were answered, counted from 0 without gaps, since a writer stops at
    // its first failure. Each thread touches only its own element and the main thread reads them
    // after the join, so no lock is needed.
    std::vector<int> answered(kWriters, 0);
    {
        // The inner block ends this process object before a second one opens the same folder.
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
        // Shared by all writers and polled by the main thread, so it has to be atomic.
        std::atomic<int> total{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < kWriters; ++w)
            threads.emplace_back([&, w] {
                httplib::Client c("127.0.0.1", proc.port());
                c.set_bearer_token_auth(tokens[w].c_str());
                // Up to 8 × 5000 = 40000 writes, a hundred times the 400 that trigger the kill, so
                // the writers are still busy when it comes.
                for (int i = 0; i < 5000; ++i) {
                    const std::string n = std::to_string(i);
                    auto r = c.Put(("/v1/db/OyunVerileri/" + uids[w] + "/n" + n).c_str(),
                                   Json(n).dump(), "application/json");
                    if (!r || r->status != 204) break;  // the server is gone
                    // Set only after the reply: once write 6 is answered the count is 7, which
                    // covers 0 to 6. A write cut off by the kill is not counted, because nothing
                    // was promised for it.
                    answered[w] = i + 1;
                    total++;
                }
            });
        // Kill while writes are in flight.
        quillo_test::eventually("400 answered writes", [&] { return total >= 400; });
        // The kill comes before the join, as the writers leave their loops early only when their
        // requests begin to fail.
        proc.kill9();
        for (auto& t : threads) t.join();
    }
    BackendProcess again(dir);
    ASSERT_GT(again.port(), 0);
    httplib::Client c("127.0.0.1", again.port());
    for (int w = 0; w < kWriters; ++w) {
        // The tokens come from the process that was killed, so the sessions must have survived
        // along with the records.
        c.set_bearer_token_auth(tokens[w].c_str());
        auto r = c.Get(("/v1/db/OyunVerileri/" + uids[w]).c_str());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        Json j = Json::parse(r->body);
        // Without an answered write the loop below would check nothing for this writer and pass.
        ASSERT_GT(answered[w], 0);
        for (int i = 0; i < answered[w]; ++i) {
            const std::string n = std::to_string(i);
            // Each write stored its number as a string, so a missing child reads as "" and differs
            // from, say, "12". Children beyond the answered count may exist too and are not
            // checked.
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
    // Drops the client's connection first, so the stop is not measured against a client still
    // holding one.
    c.stop();
    EXPECT_EQ(proc.terminate(), 0);
    std::filesystem::remove_all(dir);
}

TEST(Process, HelpListsEveryOptionAndVersionNamesTheProject) {
    std::string out;
    ASSERT_EQ(runBackend("--help", out), 0) << out;
    for (const char* opt : {"--listen", "--store", "--data-dir", "--port-file", "--set", "--help",
                            "--version", "SmtpUrl", "SmtpPasswordFile", "PublicUrl", "AccessLog",
                            "MetricsAddresses", "MetricsToken", "/healthz", "/readyz"})
        EXPECT_NE(out.find(opt), std::string::npos) << opt;
    ASSERT_EQ(runBackend("--version", out), 0) << out;
    // The whole output is compared, so an extra line or a missing line end fails.
    EXPECT_EQ(out, std::string("quillomar-backend ") + QUILLO_VERSION + "\n");
}

TEST(Process, ANewStandaloneStoreStartsWithTheGamesRemoteValues) {
    std::string dir = tempDir("seeded");
    {
        // Runs only within this block, so the admin command below changes the store while no
        // backend is using it.
        BackendProcess proc(dir);
        httplib::Client c("127.0.0.1", proc.port());
        auto r = c.Get("/v1/config");
        ASSERT_TRUE(r);
        Json values = Json::parse(r->body)["values"];
        EXPECT_EQ(values["giveaway_is_active"]["value"], true) << r->body;
    }
    // An operator's choice survives the next start.
    std::string out;
    // The path must be that of the store the process uses by default in this folder. If the change
    // failed or went elsewhere, the last check would still find true.
    runBackend("admin --store sqlite:" + dir +
                   "/backend.sqlite config set giveaway_is_active "
                   "boolean false",
               out);
    BackendProcess again(dir);
    httplib::Client c("127.0.0.1", again.port());
    auto r = c.Get("/v1/config");
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->body)["values"]["giveaway_is_active"]["value"], false) << r->body;
    std::filesystem::remove_all(dir);
}

TEST(Process, RefusedOptionsNameTheProblem) {
    std::string dir = tempDir("options");
    // Starts with a space so that it can be appended directly to the options before it.
    std::string store = " --store sqlite:" + dir + "/b.sqlite";
    // Code 2 stands for a command line that is refused as written, 1 for one that is well formed
    // but fails when the host is looked up. The text is searched for within the output, so the
    // words around it may change.
    struct Case {
        std::string args;
        int exit;
        const char* says;
    } cases[] = {
        {"--listen nohost" + store, 2, "'nohost' (no port)"},
        {"--listen nohost.invalid:8080" + store, 1, "cannot resolve the host 'nohost.invalid'"},
        {"--listen 127.0.0.1:70000" + store, 2, "70000 is out of range"},
        {"--listen 127.0.0.1:http" + store, 2, "'http' is not a number"},
        {"--listen :80" + store, 2, "(no host)"},
        {"--listen 127.0.0.1:0", 2, "--listen needs --store"},
        {"--store sqlite:x.sqlite", 2, "--listen HOST:PORT is required"},
        {"--listen 127.0.0.1:0" + store + " --bogus", 2, "unknown option '--bogus'"},
        {"--listen 127.0.0.1:0" + store + " --set Backend.MaxBodyBytes=lots", 2,
         "Backend.MaxBodyBytes"},
        {"--listen 127.0.0.1:0" + store + " --port-file", 2, "--port-file needs a value"},
    };
    for (auto& c : cases) {
        std::string out;
        EXPECT_EQ(runBackend(c.args, out), c.exit) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    std::filesystem::remove_all(dir);
}

TEST(Process, SecondBackendOnATakenPortFailsToStart) {
    std::string dir = tempDir("taken");
    BackendProcess first(dir);
    ASSERT_GT(first.port(), 0);
    // The second backend gets a store file of its own, which leaves the port as the only thing the
    // two compete for.
    std::string out, port = std::to_string(first.port());
    EXPECT_EQ(
        runBackend("--listen 127.0.0.1:" + port + " --store sqlite:" + dir + "/two.sqlite", out),
        1);
    EXPECT_NE(out.find("cannot listen on 127.0.0.1:" + port + ": Address already in use"),
              std::string::npos)
        << out;
    // The first backend must go on answering after the failed start.
    httplib::Client c("127.0.0.1", first.port());
    auto r = c.Get("/v1/ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
    std::filesystem::remove_all(dir);
}

TEST(Process, CreatesMissingDataAndStoreFolders) {
    std::string dir = tempDir("mkdir");
    // Two levels of folders are missing, so creating only the last one would not do.
    std::string store = "sqlite:" + dir + "/not/yet/backend.sqlite";
    BackendProcess proc(dir, store);
    ASSERT_GT(proc.port(), 0);
    httplib::Client c("127.0.0.1", proc.port());
    // A sign-up has to be written, which shows that the new store works and was not merely
    // created.
    Json u = signUp(c, "new@example.com");
    EXPECT_TRUE(u.is_object());
    EXPECT_TRUE(std::filesystem::exists(dir + "/not/yet/backend.sqlite"));
    // The key file is created beside the store, not in the data folder given as the first
    // argument.
    EXPECT_TRUE(std::filesystem::exists(dir + "/not/yet/backend.key"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
