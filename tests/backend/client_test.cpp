/*
 * Runs the account, database and remote-config clients against a backend server embedded in the
 * test process, over real HTTP on loopback. A client call returns an Async whose result is posted
 * to the main-thread queue, so it completes when the test drains that queue; await and pumpUntil
 * do so in a loop. Through the fixture the tests share a settable clock, a store directory and an
 * in-memory credential store, so a second Auth built on them stands for the next launch of the
 * app. Where a change must come from elsewhere, a test uses the admin command or plain HTTP
 * instead of the client.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Settings.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"
#include "platform/backend/Dependencies.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/credentials/CredentialStore.h"
#include "server/Admin.h"
#include "server/store/Open.h"
#include "tests/server/Fixture.h"

namespace quillo::backend {
namespace {

using server::test::cheapConfig;
using server::test::tempDir;

// Runs main-thread completions until the result is there (bounded: the worker needs real I/O).
template <class T>
const T& await(const qe::Async<T>& a) {
    // The reference comes out of the Async, and callers often pass a temporary one. They therefore
    // use the result within the same expression or copy it with auto.
    quillo_test::eventually(
        "a completion", [&] { return a.ready(); }, [] { qe::MainThread::drain(); });
    return a.get();
}

// Drains the queue between checks and passes on the outcome of the wait, so a caller can assert
// that the condition was met in time.
template <class F>
bool pumpUntil(F done) {
    return quillo_test::eventually("the condition", done, [] { qe::MainThread::drain(); });
}

// The server config holds a pointer to now, which is declared before config and server and so is
// destroyed after them.
class ClientTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        // Adding seconds to now ages tokens and sign-ins on the server at once, with no sleeping.
        config = cheapConfig(&now);
        // Low enough for the loop in RemoteConfigReportsThrottling to hit within one minute of the
        // clock, yet above the two requests that RemoteConfigFetchActivateAndPersist makes.
        config.configFetchesPerMinute = 6;
        server = std::make_unique<server::EmbeddedServer>(dir, config);
        // The dependency check takes no address as an argument; it goes by this setting.
        qe::Settings::set("BackendUrl", server->baseUrl());
    }
    void TearDown() override {
        // Completions still queued run while the server and the fixture's members exist.
        qe::MainThread::drain();
        // The server goes before its directory, since its store file lies in there.
        server.reset();
        std::filesystem::remove_all(dir);
    }
    // Each call builds a new Auth on the same credential store, so it finds the session an earlier
    // one saved there.
    std::unique_ptr<Auth> launch() {
        return std::make_unique<Auth>(AuthOptions{server->baseUrl(), credentials, nullptr});
    }
    // Puts the store option in front of the arguments, so callers give just the command. It works
    // on the same database file as the running server, and 0 means success.
    int adminRun(std::vector<std::string> args) {
        std::ostringstream out, err;
        args.insert(args.begin(), {"--store", "sqlite:" + dir + "/backend.sqlite"});
        return server::runAdmin(args, out, err);
    }

    // Atomic because the server can read the time on its own threads while the test moves it
    // forward.
    std::atomic<int64_t> now{1'700'000'000};
    std::string dir = tempDir("client");
    server::ServerConfig config;
    std::unique_ptr<server::EmbeddedServer> server;
    // Held by the fixture, so what is saved here outlives each Auth that a test destroys.
    std::shared_ptr<credentials::MemoryCredentialStore> credentials =
        std::make_shared<credentials::MemoryCredentialStore>();
};

TEST_F(ClientTest, CompletionsRunOnTheMainThread) {
    auto auth = launch();
    auto task = auth->createUserWithEmailAndPasswordAsync("ana@example.com", "secret1");
    std::thread::id completedOn;
    task.then([&](const BackendResult<User>&) { completedOn = std::this_thread::get_id(); });
    // The reply arrives on a worker, which only posts; nothing completes before step 3.
    quillo_test::eventually("the reply to be posted", [] { return qe::MainThread::pending() > 0; });
    // The reply is already in the queue here, so these two checks fail if a worker completes the
    // task or sets the user by itself.
    EXPECT_FALSE(task.ready());
    EXPECT_EQ(auth->currentUser(), nullptr);
    qe::MainThread::drain();
    ASSERT_TRUE(task.ready());
    // A default-made thread id matches no running thread, so this also fails if the callback never
    // ran.
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    ASSERT_TRUE(task.get().isCompleted()) << task.get().error;
    ASSERT_NE(auth->currentUser(), nullptr);
    EXPECT_EQ(auth->currentUser()->email, "ana@example.com");
    EXPECT_EQ(task.get().value.uid, auth->currentUser()->uid);
}

TEST_F(ClientTest, FailuresCarryTheServiceText) {
    auto auth = launch();
    ASSERT_TRUE(await(auth->createUserWithEmailAndPasswordAsync("bo@example.com", "secret1"))
                    .isCompleted());
    auto dup = await(auth->createUserWithEmailAndPasswordAsync("bo@example.com", "secret1"));
    EXPECT_TRUE(dup.isFaulted());
    EXPECT_EQ(dup.code, "EMAIL_EXISTS");
    // The text has to hold both the readable reason and the code, so a log line with the text
    // alone still names the code.
    EXPECT_NE(dup.error.find("already in use"), std::string::npos) << dup.error;
    EXPECT_NE(dup.error.find("EMAIL_EXISTS"), std::string::npos) << dup.error;
    auto weak = await(auth->createUserWithEmailAndPasswordAsync("c@example.com", "123"));
    EXPECT_EQ(weak.code, "WEAK_PASSWORD");
    auto wrong = await(auth->signInWithEmailAndPasswordAsync("bo@example.com", "nope-nope"));
    EXPECT_EQ(wrong.code, "INVALID_PASSWORD");

    // No service at all.
    int freePort = 0;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        // The zeroed struct leaves the port at 0, which asks the system to pick a free one at
        // bind; getsockname then reads back which it was.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // The socket address keeps the port in network byte order.
        freePort = ntohs(a.sin_port);
        ::close(fd);  // nothing listens there now
    }
    Auth offline(AuthOptions{"http://127.0.0.1:" + std::to_string(freePort), credentials, nullptr});
    auto r = await(offline.signInWithEmailAndPasswordAsync("bo@example.com", "secret1"));
    EXPECT_TRUE(r.isFaulted());
    // No service answered, so this code has to come from the client itself.
    EXPECT_EQ(r.code, "NETWORK_ERROR");
    EXPECT_FALSE(r.error.empty());
}

TEST_F(ClientTest, StateChangedFollowsSignInAndOut) {
    auto auth = launch();
    int changes = 0;
    // The id is what removeStateChanged takes later to drop this handler.
    int id = auth->addStateChanged([&] { changes++; });
    ASSERT_TRUE(await(auth->createUserWithEmailAndPasswordAsync("di@example.com", "secret1"))
                    .isCompleted());
    EXPECT_EQ(changes, 1);
    auth->signOut();
    // Nothing was drained since signOut, so the handler must have been called within it.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(auth->currentUser(), nullptr);
    auth->removeStateChanged(id);
    ASSERT_TRUE(
        await(auth->signInWithEmailAndPasswordAsync("di@example.com", "secret1")).isCompleted());
    // The sign-in went through, but the removed handler did not count it.
    EXPECT_EQ(changes, 2);
}

TEST_F(ClientTest, SessionIsRestoredOnTheNextLaunch) {
    std::string uid;
    {
        // The scope destroys the first Auth without signing out, so the credential store is what
        // carries the session over.
        auto first = launch();
        auto r = await(first->createUserWithEmailAndPasswordAsync("eve@example.com", "secret1"));
        ASSERT_TRUE(r.isCompleted());
        uid = r.value.uid;
    }
    qe::MainThread::drain();
    auto saved = credentials->get("QuillomarSession");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->find("secret1"), std::string::npos) << "no password is kept";

    auto second = launch();
    // Checked before anything is drained: the user comes from the saved session at once, without
    // waiting for the server.
    ASSERT_NE(second->currentUser(), nullptr);
    EXPECT_EQ(second->currentUser()->uid, uid);
    int changes = 0;
    // The announcement goes through the queue, so a handler added after the constructor has
    // returned still hears it.
    second->addStateChanged([&] { changes++; });
    qe::MainThread::drain();
    EXPECT_EQ(changes, 1);  // the restored state is announced
    // The restored session works: the ID token comes from the saved refresh token.
    Database db(*second);
    auto ref = db.rootReference().child("OyunVerileri").child(uid).child("ticket");
    ASSERT_TRUE(await(ref.setValueAsync("3")).isCompleted());
    // The value was written as a string, so its raw JSON has the quotes: 3 is read back as "3".
    EXPECT_EQ(await(ref.getValueAsync()).value.rawJson(), "\"3\"");

    second->signOut();
    // Signing out deletes the saved session too; otherwise the third launch would restore it.
    EXPECT_FALSE(credentials->get("QuillomarSession"));
    auto third = launch();
    EXPECT_EQ(third->currentUser(), nullptr);
}

TEST_F(ClientTest, RotatedRefreshTokensAreKeptAndSaved) {
    std::string uid;
    auto first = launch();
    auto r = await(first->createUserWithEmailAndPasswordAsync("gus@example.com", "secret1"));
    ASSERT_TRUE(r.isCompleted());
    uid = r.value.uid;
    Database db(*first);
    auto ref = db.rootReference().child("OyunVerileri").child(uid).child("ticket");
    // Each hour the ID token expires and the refresh token is replaced; an old one sent again
    // would end the session.
    for (int hour = 1; hour <= 3; ++hour) {
        // One round would not show that the client keeps the replacement. The first uses the token
        // from the sign-up, the second needs the one handed out in the first, and the third the
        // one from the second.
        now += 3600;
        ASSERT_TRUE(await(ref.setValueAsync(std::to_string(hour))).isCompleted()) << hour;
    }
    qe::MainThread::drain();
    first.reset();
    auto second = launch();  // from the saved session
    ASSERT_NE(second->currentUser(), nullptr);
    // The ID token has run out again, so the second Auth must refresh with the saved token. That
    // fails if an already replaced one was saved.
    now += 3600;
    Database again(*second);
    auto read = await(
        again.rootReference().child("OyunVerileri").child(uid).child("ticket").getValueAsync());
    ASSERT_TRUE(read.isCompleted());
    // The last of the three writes in the loop was 3.
    EXPECT_EQ(read.value.rawJson(), "\"3\"");
}

TEST_F(ClientTest, AnEndedSessionIsDroppedAtLaunch) {
    {
        // Left without signing out, so the session stays saved for the launch below.
        auto first = launch();
        ASSERT_TRUE(await(first->createUserWithEmailAndPasswordAsync("fay@example.com", "secret1"))
                        .isCompleted());
    }
    // Another device changes the password: every session ends.
    httplib::Client raw("127.0.0.1", server->port());
    auto in = raw.Post("/v1/auth/signIn",
                       server::Json{{"email", "fay@example.com"}, {"password", "secret1"}}.dump(),
                       "application/json");
    ASSERT_TRUE(in);
    std::string token = server::Json::parse(in->body)["idToken"];
    raw.set_bearer_token_auth(token.c_str());
    ASSERT_EQ(
        raw.Post("/v1/auth/update", R"({"password":"other-pass"})", "application/json")->status,
        200);

    auto second = launch();
    // Until the server has answered, the saved session still counts as signed in.
    ASSERT_NE(second->currentUser(), nullptr);
    int changes = 0;
    second->addStateChanged([&] { changes++; });
    // The test makes no call of its own here, so the client must check the restored session by
    // itself and drop it when refused.
    EXPECT_TRUE(pumpUntil([&] { return second->currentUser() == nullptr; }));
    // The restored state may be announced before the drop, so the count can be more than one.
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(credentials->get("QuillomarSession"));
}

TEST_F(ClientTest, DatabaseReadsAndWritesThePlayersRecord) {
    auto auth = launch();
    auto r = await(auth->createUserWithEmailAndPasswordAsync("gus@example.com", "secret1"));
    ASSERT_TRUE(r.isCompleted());
    Database db(*auth);
    auto record = db.rootReference().child("OyunVerileri").child(r.value.uid);
    // A record that is not there is a completed read whose value does not exist, not a failure.
    auto missing = await(record.getValueAsync());
    ASSERT_TRUE(missing.isCompleted()) << missing.error;
    EXPECT_FALSE(missing.value.exists());
    EXPECT_EQ(missing.value.rawJson(), "");

    const std::string json =
        R"({"KullaniciIsim":"","eposta":"gus@example.com","ticket":"7","level":1})";
    ASSERT_TRUE(await(record.setRawJsonValueAsync(json)).isCompleted());
    auto read = await(record.getValueAsync());
    EXPECT_TRUE(read.value.exists());
    // Compared as text, so the key order and the empty KullaniciIsim must both survive the way
    // through the store.
    EXPECT_EQ(read.value.rawJson(), json);
    EXPECT_EQ(read.value.key(), r.value.uid);

    // Writes sent without waiting arrive in order: the last one stands.
    auto ticket = record.child("ticket");
    // The first two results are not kept. Waiting for the third is enough only because the writes
    // keep their order; otherwise the read could find 1 or 2.
    ticket.setValueAsync("1");
    ticket.setValueAsync("2");
    auto last = ticket.setValueAsync("3");
    ASSERT_TRUE(await(last).isCompleted());
    EXPECT_EQ(await(ticket.getValueAsync()).value.rawJson(), "\"3\"");

    // child also takes a path with a slash, and it leads to the same place as two calls would. The
    // record belongs to another uid, so a signed-in user is refused.
    auto other = await(db.rootReference().child("OyunVerileri/someone-else").getValueAsync());
    EXPECT_TRUE(other.isFaulted());
    EXPECT_EQ(other.code, "PERMISSION_DENIED");
    // This path holds no uid, and a signed-in player may write it. The inner Record is a field of
    // the outer one, hence the nested object that is read back.
    auto holder = db.rootReference().child("CurrentSuppley").child("Record");
    ASSERT_TRUE(await(holder.child("Record").setValueAsync("57")).isCompleted());
    EXPECT_EQ(await(holder.getValueAsync()).value.rawJson(), R"({"Record":"57"})");

    // Signed out, the holder is still read, but not written.
    auth->signOut();
    EXPECT_EQ(await(holder.getValueAsync()).value.rawJson(), R"({"Record":"57"})");
    auto signedOut = await(holder.child("Record").setValueAsync("58"));
    EXPECT_TRUE(signedOut.isFaulted());
    // Not PERMISSION_DENIED as above: here the write is turned down because it carries no token.
    EXPECT_EQ(signedOut.code, "MISSING_TOKEN");
}

// The coroutine keeps references, not copies, so auth, uid and done must outlive it. done is set
// last, so uid is filled in once done is true.
qe::Routine signUpRoutine(Auth& auth, std::string& uid, bool& done) {
    auto r = co_await auth.createUserWithEmailAndPasswordAsync("hal@example.com", "secret1");
    uid = r.value.uid;
    done = true;
}

TEST_F(ClientTest, ResultsCanBeAwaitedInARoutine) {
    qe::Engine engine;
    auto auth = launch();
    // A routine is started under an owner. The int's value means nothing, and the test holds it
    // until the end.
    auto owner = std::make_shared<int>(0);
    std::string uid;
    bool done = false;
    qe::Routines::start(owner, owner.get(), signUpRoutine(*auth, uid, done));
    // Whole engine frames are run here instead of plain drains, as the engine has to resume the
    // routine after its co_await.
    ASSERT_TRUE(quillo_test::eventually(
        "the routine to finish", [&] { return done; }, [&] { engine.frame(); }));
    ASSERT_NE(auth->currentUser(), nullptr);
    EXPECT_EQ(uid, auth->currentUser()->uid);
}

TEST_F(ClientTest, ProfilePasswordAndMails) {
    auto auth = launch();
    ASSERT_TRUE(await(auth->createUserWithEmailAndPasswordAsync("ida@example.com", "secret1"))
                    .isCompleted());
    ASSERT_TRUE(
        await(auth->updateUserProfileAsync({"Ida", "http://127.0.0.1/ida.png"})).isCompleted());
    EXPECT_EQ(auth->currentUser()->displayName, "Ida");
    EXPECT_EQ(auth->currentUser()->photoUrl, "http://127.0.0.1/ida.png");

    now += 600;  // no longer a recent sign-in
    // Ten minutes after signing in, the session still works but is too old for a password change.
    // Reauthenticating makes the same call succeed.
    auto stale = await(auth->updatePasswordAsync("new-secret"));
    EXPECT_EQ(stale.code, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN");
    ASSERT_TRUE(await(auth->reauthenticateAsync("ida@example.com", "secret1")).isCompleted());
    ASSERT_TRUE(await(auth->updatePasswordAsync("new-secret")).isCompleted());
    // Still signed in with the new session, which was saved.
    Database db(*auth);
    auto me = db.rootReference().child("OyunVerileri").child(auth->currentUser()->uid);
    EXPECT_TRUE(await(me.getValueAsync()).isCompleted());
    // Reads the credential store while the first Auth still lives, so it works only if the new
    // session was saved at the change, not at shutdown.
    auto relaunched = launch();
    EXPECT_TRUE(await(Database(*relaunched)
                          .rootReference()
                          .child("OyunVerileri")
                          .child(relaunched->currentUser()->uid)
                          .getValueAsync())
                    .isCompleted());

    // Set before the mails are asked for, since the language goes out with them and is checked on
    // both below.
    qe::Settings::set("Language", "tr");
    auth->useAppLanguage();
    EXPECT_EQ(auth->languageCode(), "tr");
    ASSERT_TRUE(await(auth->sendPasswordResetEmailAsync("ida@example.com")).isCompleted());
    ASSERT_TRUE(await(auth->sendEmailVerificationAsync()).isCompleted());
    auto unknown = await(auth->sendPasswordResetEmailAsync("nobody@example.com"));
    EXPECT_EQ(unknown.code, "EMAIL_NOT_FOUND");
    // Opens the server's database to see what was queued. The unknown address added no mail, so
    // two remain, in the order they were asked for.
    auto mails = server::openStore("sqlite:" + dir + "/backend.sqlite")->mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].kind, "resetPassword");
    EXPECT_EQ(mails[0].language, "tr");
    EXPECT_EQ(mails[1].kind, "verifyEmail");
    EXPECT_EQ(mails[1].language, "tr");

    auth->signOut();
    auto none = await(auth->updateUserProfileAsync({"x", std::nullopt}));
    EXPECT_EQ(none.code, "NO_CURRENT_USER");
}

TEST_F(ClientTest, RemoteConfigFetchActivateAndPersist) {
    ASSERT_EQ(adminRun({"config", "set", "UpdateCount", "number", "3"}), 0);
    ASSERT_EQ(adminRun({"config", "set", "HomeNews", "text", "Merhaba"}), 0);
    ASSERT_EQ(adminRun({"config", "set", "ForceUpdateBool", "boolean", "true"}), 0);
    std::string path = dir + "/remote_config.json";
    // The client gets the same settable clock, so its minimum fetch interval can pass without
    // waiting.
    auto clock = [this] { return now.load(); };
    {
        RemoteConfig rc({server->baseUrl(), path, clock});
        EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::NoFetchYet);
        // An interval of 0 makes the client ask the server whatever the age of the last fetch.
        ASSERT_TRUE(await(rc.fetchAsync(0)).isCompleted());
        EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Success);
        // A key with no active value reads as 0, or as empty text, instead of failing.
        EXPECT_EQ(rc.getValue("UpdateCount").asLong(), 0);  // fetched, not active yet
        EXPECT_TRUE(await(rc.activateAsync()).value);
        EXPECT_EQ(rc.getValue("UpdateCount").asLong(), 3);
        EXPECT_DOUBLE_EQ(rc.getValue("UpdateCount").asDouble(), 3.0);
        EXPECT_EQ(rc.getValue("HomeNews").asText(), "Merhaba");
        // Without a variant in a language, the plain text stands for it.
        EXPECT_EQ(rc.getValue("HomeNews", "tr").asText(), "Merhaba");
        EXPECT_TRUE(rc.getValue("ForceUpdateBool").asBoolean());
        EXPECT_EQ(rc.getValue("Missing").asText(), "");
        EXPECT_FALSE(await(rc.activateAsync()).value);  // nothing new

        // Within the minimum interval no request is made, so a new value waits.
        ASSERT_EQ(adminRun({"config", "set", "UpdateCount", "number", "4"}), 0);
        ASSERT_TRUE(await(rc.fetchAsync(3600)).isCompleted());
        EXPECT_FALSE(await(rc.activateAsync()).value);
        // One second past the interval: the fetch at the same moment as the last was skipped and
        // left 3 active, while this one asks the server and brings 4.
        now += 3601;
        ASSERT_TRUE(await(rc.fetchAsync(3600)).isCompleted());
        EXPECT_TRUE(await(rc.activateAsync()).value);
        EXPECT_EQ(rc.getValue("UpdateCount").asLong(), 4);
    }
    // This one never fetches, so both values must come from the file that the first one wrote at
    // the same path.
    RemoteConfig next({server->baseUrl(), path, clock});
    EXPECT_EQ(next.getValue("UpdateCount").asLong(), 4);
    EXPECT_EQ(next.getValue("HomeNews").asText(), "Merhaba");
}

TEST_F(ClientTest, RemoteConfigReportsThrottling) {
    RemoteConfig rc({server->baseUrl(), "", [this] { return now.load(); }});
    BackendResult<Unit> last;
    // Stops at the first refusal. The bound of ten ends the loop even if no limit applies, and the
    // assertion after it then fails.
    for (int i = 0; i < 10 && !last.isFaulted(); ++i) last = await(rc.fetchAsync(0));
    ASSERT_TRUE(last.isFaulted());
    EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(rc.info().lastFetchFailureReason, FetchFailureReason::Throttled);
    // The throttle lasts until the next full minute. At 1700000000 the division gives 28333333,
    // and (28333333 + 1) * 60 is 1700000040, so 40 seconds later.
    EXPECT_EQ(rc.info().throttledEndTime, (now.load() / 60 + 1) * 60);
}

TEST_F(ClientTest, DependencyCheckNeedsABackendAddress) {
    // The setting is looked at on each call, so the second status follows the change without a
    // restart.
    EXPECT_EQ(await(checkAndFixDependenciesAsync()), DependencyStatus::Available);
    qe::Settings::set("BackendUrl", "");
    EXPECT_EQ(await(checkAndFixDependenciesAsync()), DependencyStatus::UnavailableNotConfigured);
}

using CredentialStoreTest = quillo_test::ProcessFixture;

TEST_F(CredentialStoreTest, FallsBackToMemoryWithOneWarning) {
    auto store = credentials::CredentialStore::defaultStore();
    auto again = credentials::CredentialStore::defaultStore();
    EXPECT_EQ(store, again);
    // Taken after both calls, so a single line shows that the second call did not warn again.
    auto lines = qe::Log::take();
    // With a store that persists there is no fallback to test, and the lines below would write to
    // the user's real keyring.
    if (store->persistent()) GTEST_SKIP() << "a keyring is reachable here";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, qe::LogLevel::Warning);
    ASSERT_TRUE(store->set("Pwd", "s3cret"));
    EXPECT_EQ(store->get("Pwd"), "s3cret");
    store->remove("Pwd");
    EXPECT_FALSE(store->get("Pwd"));
}

}  // namespace
}  // namespace quillo::backend
