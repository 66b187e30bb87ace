// What the game's membership relies on from the service: one account per address however the
// sign-ups race, and refusals that never quote the password back.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server/Store.h"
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
    auto store = openStore("sqlite:" + backend.dir() + "/backend.sqlite");
    int accounts = 0;
    for (auto& u : store->users()) accounts += u.email == "race@example.com";
    EXPECT_EQ(accounts, 1);
}

TEST(Membership, RefusalsNeverQuoteThePassword) {
    Backend backend;
    backend.signUp("kept@example.com", "kept-secret-1");
    const std::string pw = "quoted-pass-9";
    // The password is part of the case because the check searches the reply for exactly what was
    // sent, including the short "q-1".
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
    // Stops at the first 429. The bound of 30 makes a throttle that never sets in fail the check
    // below instead of looping forever.
    for (int i = 0; i < 30 && last.status != 429; ++i)
        last = backend.post("/v1/auth/signIn", {{"email", "kept@example.com"}, {"password", pw}});
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(last.body.find(pw), std::string::npos) << last.body;
}

}  // namespace
}  // namespace quillo::server::test
