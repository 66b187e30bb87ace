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

// A user with a session, a code of its own and one for its phone, its phone as an identity,
// a mail and an SMS waiting, and guessing counters under its address.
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
    return s;
}

TEST(Deletion, TheStoreRemovesAUserWithWhatItsAccountKeepsAndLeavesOthersAlone) {
    std::string dir = tempDir("deletion");
    std::string url =
        testCluster().empty() ? "sqlite:" + dir + "/backend.sqlite" : freshSchema(testCluster());
    auto store = openStore(url, false, 2);
    int64_t now = 1700000000;
    Someone ada = addSomeone(*store, "ada", now), bo = addSomeone(*store, "bo", now);

    EXPECT_TRUE(store->deleteUser(ada.user.uid));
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

    EXPECT_FALSE(store->deleteUser(ada.user.uid)) << "already gone";
    // The address can make a new account.
    UserRecord again = ada.user;
    again.uid = "uid-ada-2";
    EXPECT_TRUE(store->createUser(again));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
