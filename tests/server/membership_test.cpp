// What the game's membership relies on from the service: one account per address however the
// sign-ups race, and refusals that never quote the password back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "server/store/Open.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

TEST(Membership, RacingSignUpsForOneAddressMakeOneAccount) {
    Backend backend;
    constexpr int kClients = 12;
    std::vector<int> statuses(kClients);
    std::vector<std::string> codes(kClients);
    {
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", backend.port());
                // The same address in other letter cases is the same account.
                std::string email = i % 2 ? "Race@Example.com" : "race@example.com";
                auto r = c.Post("/v1/auth/signUp",
                                Json{{"email", email}, {"password", "secret12"}}.dump(),
                                "application/json");
                statuses[size_t(i)] = r ? r->status : 0;
                if (r) codes[size_t(i)] = Reply{r->status, r->body}.code();
            });
        for (auto& t : clients) t.join();
    }
    int created = 0;
    for (int i = 0; i < kClients; ++i) {
        if (statuses[size_t(i)] == 200) {
            ++created;
            continue;
        }
        EXPECT_EQ(statuses[size_t(i)], 409);
        EXPECT_EQ(codes[size_t(i)], "EMAIL_EXISTS");
    }
    EXPECT_EQ(created, 1);
    auto store = openStore(storeUrl(backend.dir()));
    int accounts = 0;
    for (auto& u : store->users()) accounts += u.email == "race@example.com";
    EXPECT_EQ(accounts, 1);
}

TEST(Membership, RefusalsNeverQuoteThePassword) {
    Backend backend;
    backend.signUp("kept@example.com", "kept-secret-1");
    const std::string pw = "quoted-pass-9";
    struct Case {
        const char* route;
        std::string email;
        std::string password;
    } cases[] = {
        {"/v1/auth/signUp", "kept@example.com", pw},    // the address is taken
        {"/v1/auth/signUp", "no-at-sign", pw},          // malformed address
        {"/v1/auth/signUp", "new@example.com", "q-1"},  // too short
        {"/v1/auth/signIn", "kept@example.com", pw},    // wrong password
        {"/v1/auth/signIn", "ghost@example.com", pw},   // no such account
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + c.email);
        Reply r = backend.post(c.route, {{"email", c.email}, {"password", c.password}});
        EXPECT_GE(r.status, 400);
        EXPECT_FALSE(r.code().empty());
        EXPECT_EQ(r.body.find(c.password), std::string::npos) << r.body;
    }
    // Throttled after many wrong guesses: still nothing quoted.
    Reply last;
    for (int i = 0; i < 30 && last.status != 429; ++i)
        last = backend.post("/v1/auth/signIn", {{"email", "kept@example.com"}, {"password", pw}});
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(last.body.find(pw), std::string::npos) << last.body;
}

TEST(Membership, AnAccountKeepsTheLanguageItWasToldAndItsMailsFollowIt) {
    Backend backend;
    Json ana = backend.signUp("ana@example.com");
    std::string token = ana["idToken"];
    auto resetMailLanguage = [&](httplib::Headers headers) {
        Reply r = backend.send("POST", "/v1/auth/sendReset",
                               Json{{"email", "ana@example.com"}}.dump(), {}, headers);
        EXPECT_EQ(r.status, 200) << r.body;
        auto mails = openStore(storeUrl(backend.dir()))->mails();
        return mails.empty() ? std::string() : mails.back().language;
    };
    EXPECT_EQ(resetMailLanguage({}), "en");  // never told: English

    struct Case {
        Json language;
        int status;
    } refused[] = {{"de", 400}, {"TR", 400}, {"", 400}, {7, 400}};
    for (auto& c : refused) {
        SCOPED_TRACE(c.language.dump());
        EXPECT_EQ(backend.post("/v1/auth/update", {{"language", c.language}}, token).status,
                  c.status);
    }
    Reply told = backend.post("/v1/auth/update", {{"language", "tr"}}, token);
    ASSERT_EQ(told.status, 200) << told.body;
    EXPECT_EQ(told.json()["language"], "tr");
    EXPECT_EQ(backend.get("/v1/auth/me", token).json()["language"], "tr");

    // A request without a language (another device, a signed-out player) gets the account's;
    // a request that names one gets that.
    EXPECT_EQ(resetMailLanguage({}), "tr");
    EXPECT_EQ(resetMailLanguage({{"Accept-Language", "en-GB"}}), "en");
    // Other changes leave it alone.
    ASSERT_EQ(backend.post("/v1/auth/update", {{"displayName", "Ana"}}, token).status, 200);
    EXPECT_EQ(resetMailLanguage({}), "tr");
}

TEST(Membership, AStoreFromBeforeAccountsHadALanguageOpensWithTheirUsers) {
    std::string dir = tempDir("oldusers");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir + "/backend.sqlite").c_str(), &db), SQLITE_OK);
        const char* old = R"sql(
CREATE TABLE users(
  uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',
  phone_number TEXT NOT NULL DEFAULT '', provider_id TEXT NOT NULL DEFAULT 'password',
  email_verified INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
INSERT INTO users(uid, email, password_hash, created_at) VALUES('u1', 'old@example.com', 'h', 5);
)sql";
        ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = openStore("sqlite:" + dir + "/backend.sqlite");
    auto u = store->userByEmail("old@example.com");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->uid, "u1");
    EXPECT_EQ(u->language, "");
    u->language = "tr";
    store->saveUser(*u);
    EXPECT_EQ(store->userById("u1")->language, "tr");
    store.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
