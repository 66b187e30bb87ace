// Removing an account from the store: what goes with it, and what of others stays.
#include <gtest/gtest.h>

#include "server/store/Open.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

struct Someone {
    UserRecord user;
    std::string sid, phone;
};

// A user with a session, a code of its own and one for its phone, its phone and a Google account
// as identities, a mail and an SMS waiting, guessing counters under its address, a record, a
// games player with a score and a push device of its installation, and a round report.
Someone addSomeone(Store& store, const std::string& name, int64_t now) {
    Someone s;
    s.user.uid = "uid-" + name;
    s.user.email = name + "@example.com";
    s.user.passwordHash = "hash";
    s.user.createdAt = now;
    EXPECT_TRUE(store.createUser(s.user));
    s.sid = "sid-" + name;
    store.createSession({s.sid, s.user.uid, "refresh-" + name, "", 0, now, now, now + 3600});
    store.putCode("code-" + name, {s.user.uid, "resetPassword", "", "", 0, now + 3600});
    s.phone = name == "ada" ? "+905550000001" : "+905550000002";
    EXPECT_EQ(store.linkIdentity("phone", s.phone, s.user, true, now), LinkResult::linked);
    store.putCode("phone-" + name, {s.phone, "phone", "", "secret", 3, now + 300});
    Mail m;
    m.createdAt = now;
    m.kind = "resetPassword";
    m.recipient = s.user.email;
    m.body = "a live code";
    store.addMail(m);
    m.kind = "sms";
    m.recipient = s.phone;
    store.addMail(m);
    store.admitAttempt({{"signin:" + s.user.email + " 10.0.0.1", 3600, 0, 3, 2, 900},
                        {"signin-account:" + s.user.email, 3600, 100},
                        {"mail-account:" + s.user.email, 3600, 5}},
                       now);
    EXPECT_EQ(store.linkIdentity("https://issuer.example", "sub-" + name, s.user, false, now),
              LinkResult::linked);
    std::string doc = "OyunVerileri/" + s.user.uid;
    EXPECT_EQ(store.writeTree(doc, {"OyunVerileri", s.user.uid}, 2, Json{{"ticket", "3"}}, 1 << 20),
              "");
    store.createGamesPlayer({"player-" + name, name, "hash", now});
    EXPECT_TRUE(store.setGamesPlayerOwner("player-" + name, s.user.uid));
    store.submitScore("board", "player-" + name, name == "ada" ? 90 : 40, now);
    store.createDevice("device-" + name, "token-" + name, now);
    store.subscribe("device-" + name, "GENERAL");
    EXPECT_TRUE(store.setDeviceOwner("device-" + name, s.user.uid));
    store.addFormRow({0, "ticket", now, {{"entry.917741617", s.user.uid}, {"tickets", "5"}}}, 0);
    return s;
}

TEST(Deletion, TheStoreRemovesAUserWithWhatItsAccountKeepsAndLeavesOthersAlone) {
    std::string dir = tempDir("deletion");
    std::string url =
        testCluster().empty() ? "sqlite:" + dir + "/backend.sqlite" : freshSchema(testCluster());
    auto store = openStore(url, false, 2);
    int64_t now = 1700000000;
    Someone ada = addSomeone(*store, "ada", now), bo = addSomeone(*store, "bo", now);
    // Bo set a record first, then Ada beat it: the entry names Ada.
    const std::string holder = "CurrentSuppley/Record";
    std::vector<std::string> holderPath = {"CurrentSuppley", "Record"};
    Json entry = {
        {"Name", "Bo"}, {"Surname", "B"}, {"Country", "X"}, {"City", "Y"}, {"Record", "40"}};
    EXPECT_EQ(store->writeTree(holder, holderPath, 2, entry, 1 << 20, bo.user.uid), "");
    for (auto [field, value] : {std::pair{"Name", "Ada"},
                                {"Surname", "L"},
                                {"Country", "TR"},
                                {"City", "Izmir"},
                                {"Record", "90"}}) {
        std::vector<std::string> at = holderPath;
        at.push_back(field);
        EXPECT_EQ(store->writeTree(holder, at, 2, value, 1 << 20, ada.user.uid), "");
    }
    int64_t formBytes = store->formBytes();

    auto gone = store->deleteUser(ada.user.uid, now);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->sessions, 1);
    EXPECT_EQ(gone->identities, 2);
    EXPECT_EQ(gone->gamesPlayers, 1);
    EXPECT_EQ(gone->devices, 1);
    EXPECT_EQ(gone->formRows, 1);
    EXPECT_TRUE(gone->record);
    EXPECT_TRUE(gone->holderEntry);
    EXPECT_FALSE(store->userById(ada.user.uid));
    EXPECT_FALSE(store->userByEmail(ada.user.email));
    EXPECT_FALSE(store->sessionById(ada.sid)) << "its tokens name a session that is gone";
    EXPECT_FALSE(store->peekCode("code-ada", "resetPassword", now));
    EXPECT_FALSE(store->peekCode("phone-ada", "phone", now));
    EXPECT_FALSE(store->identityOwner("phone", ada.phone));
    for (auto& m : store->mails()) {
        EXPECT_NE(m.recipient, ada.user.email);
        EXPECT_NE(m.recipient, ada.phone);
    }
    // Its counters start from nothing: the first sign-in of a new account there is free.
    Admission fresh = store->admitAttempt({{"signin-account:" + ada.user.email, 3600, 1}}, now);
    EXPECT_TRUE(fresh.admitted);

    EXPECT_TRUE(store->userById(bo.user.uid));
    EXPECT_TRUE(store->sessionById(bo.sid));
    EXPECT_TRUE(store->peekCode("code-bo", "resetPassword", now));
    EXPECT_TRUE(store->peekCode("phone-bo", "phone", now));
    EXPECT_EQ(store->identityOwner("phone", bo.phone).value_or(""), bo.user.uid);
    EXPECT_EQ(store->mails().size(), 2u);
    Admission bos = store->admitAttempt({{"mail-account:" + bo.user.email, 3600, 1}}, now);
    EXPECT_FALSE(bos.admitted) << "another's counter keeps its count";

    // The tree, the games service, the devices and the reports.
    EXPECT_FALSE(
        store->readTree("OyunVerileri/" + ada.user.uid, {"OyunVerileri", ada.user.uid}, 2));
    EXPECT_TRUE(store->readTree("OyunVerileri/" + bo.user.uid, {"OyunVerileri", bo.user.uid}, 2));
    EXPECT_EQ(
        Json::parse(store->readTree(holder, holderPath, 2).value()),
        (Json{{"Name", ""}, {"Surname", ""}, {"Country", ""}, {"City", ""}, {"Record", "90"}}))
        << "the record stays without its holder's name";
    EXPECT_EQ(store->treeWriter(holder), "");
    EXPECT_FALSE(store->gamesPlayer("player-ada"));
    auto top = store->topScores("board", 10);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].playerId, "player-bo");
    EXPECT_FALSE(store->deviceByTokenHash("token-ada"));
    EXPECT_TRUE(store->topics("device-ada").empty());
    EXPECT_EQ(store->topics("device-bo"), std::vector<std::string>{"GENERAL"});
    auto rows = store->formRows("");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fields[0].second, bo.user.uid);
    EXPECT_LT(store->formBytes(), formBytes) << "the quota counts the row no more";
    // The Google account is remembered a day, so its older ID tokens stay refused.
    EXPECT_EQ(store->identityDeletedAt("https://issuer.example", "sub-ada").value_or(0), now);
    EXPECT_FALSE(store->identityDeletedAt("https://issuer.example", "sub-bo"));
    store->purgeAccounts(now + kDeletedIdentitySeconds, 100);
    EXPECT_FALSE(store->identityDeletedAt("https://issuer.example", "sub-ada"));

    EXPECT_FALSE(store->deleteUser(ada.user.uid, now)) << "already gone";
    // Bo wrote the entry before Ada: deleting Bo leaves the entry as it is.
    EXPECT_TRUE(store->deleteUser(bo.user.uid, now));
    EXPECT_EQ(Json::parse(store->readTree(holder, holderPath, 2).value())["Record"], "90");
    EXPECT_EQ(store->topScores("board", 10).size(), 0u);
    // The address can make a new account.
    UserRecord again = ada.user;
    again.uid = "uid-ada-2";
    EXPECT_TRUE(store->createUser(again));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
