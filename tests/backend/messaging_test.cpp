// The push-messaging client against the backend on a loopback port: registration, topic
// messages on the main thread, a lost stream opened again without loss or repeats.
#include "platform/backend/Messaging.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sstream>
#include <thread>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/web/Network.h"
#include "server/Admin.h"
#include "tests/server/Fixture.h"

namespace quillo::backend {
namespace {

using server::test::cheapConfig;
using server::test::tempDir;

// Tokens, messages and connection changes reach the test through the main-thread queue, so it must
// be drained while waiting.
template <class F>
bool pumpUntil(F done) {
    return quillo_test::eventually("the condition", done, [] { qe::MainThread::drain(); });
}

// Holds one client at a time and writes down what its handlers hear. The credential store belongs
// to the fixture, so it lives on when a test replaces the client.
class MessagingClient : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        config = cheapConfig(nullptr);
        // The admin command writes to the database, not to the running server, so the server finds
        // a message by polling. A short interval keeps the tests quick.
        config.messagingPollMillis = 20;
        config.messagingHeartbeatSeconds = 1;
        server = std::make_unique<server::EmbeddedServer>(dir, config);
        qe::Settings::set("BackendUrl", server->baseUrl());
    }
    void TearDown() override {
        // The client goes first so that its stream is closed before the server stops. The drain
        // then runs what it left queued while the fixture's members still exist.
        client.reset();
        qe::MainThread::drain();
        server.reset();
        std::filesystem::remove_all(dir);
    }
    void launch() {
        client = std::make_unique<Messaging>(MessagingOptions{"", credentials, 0.05, 0.2});
        // Added right after construction, before anything is drained, so the first token event is
        // counted too.
        client->addTokenReceived([this](const std::string& t) {
            token = t;
            ++tokenEvents;
        });
        client->addMessageReceived([this](const PushMessage& m) {
            // Checked inside the handler, so it covers each delivery in every test here.
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            received.push_back(m);
        });
    }
    // Makes the body from the title, so "Hello" comes with "body of Hello". The result is the exit
    // code, 0 when the message was stored.
    int send(const std::string& title) {
        std::ostringstream out, err;
        return server::runAdmin({"--store", "sqlite:" + dir + "/backend.sqlite", "messaging",
                                 "send", "topic", "GENERAL", title, "body of " + title},
                                out, err);
    }
    // Keeps the order of arrival and any repeats, so one comparison shows loss, repeats and wrong
    // order.
    std::vector<std::string> titles() const {
        std::vector<std::string> t;
        for (auto& m : received) t.push_back(m.notification.title);
        return t;
    }

    std::string dir = tempDir("push-client");
    server::ServerConfig config;
    std::unique_ptr<server::EmbeddedServer> server;
    std::shared_ptr<credentials::MemoryCredentialStore> credentials =
        std::make_shared<credentials::MemoryCredentialStore>();
    std::unique_ptr<Messaging> client;
    std::string token;
    int tokenEvents = 0;
    std::vector<PushMessage> received;
    // Set while the fixture is built, which happens on the thread that runs the test and drains
    // the queue.
    std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(MessagingClient, TopicMessagesArriveOnTheMainThreadAndTheStreamIsNotInFlight) {
    launch();
    auto subscribed = client->subscribeAsync("GENERAL");
    // The reply to the subscription and the opening of the stream come separately, so both are
    // awaited before a message is sent.
    ASSERT_TRUE(pumpUntil([&] { return subscribed.ready() && client->connected(); }));
    EXPECT_TRUE(subscribed.get().isCompleted()) << subscribed.get().error;
    EXPECT_EQ(tokenEvents, 1);
    EXPECT_GE(token.size(), 32u);
    // An open stream is no request in flight: settling never waits for it.
    EXPECT_TRUE(qe::Network::settle(std::chrono::milliseconds(500)));
    EXPECT_EQ(qe::Network::inFlight(), 0u);

    ASSERT_EQ(send("Hello"), 0);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].from, "/topics/GENERAL");
    EXPECT_EQ(received[0].notification.body, "body of Hello");
    // Each test starts with a new store, so its first message has the id 1.
    EXPECT_EQ(received[0].messageId, "1");

    // A handler added later hears the token it missed; the token never reaches the log.
    std::string late;
    client->addTokenReceived([&](const std::string& t) { late = t; });
    ASSERT_TRUE(pumpUntil([&] { return !late.empty(); }));
    EXPECT_EQ(late, token);
    for (auto& line : qe::Log::all()) EXPECT_EQ(line.text.find(token), std::string::npos);
}

TEST_F(MessagingClient, ALostStreamOpensAgainWithoutLossOrRepeats) {
    launch();
    auto subscribed = client->subscribeAsync("GENERAL");
    ASSERT_TRUE(pumpUntil([&] { return subscribed.ready() && client->connected(); }));
    ASSERT_EQ(send("one"), 0);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));

    // Another stream of the device takes over (the backend keeps one per device), so the
    // client's ends; the message sent meanwhile reaches the client once it is back.
    httplib::Client other("127.0.0.1", server->port());
    // Get does not return while the stream is open, so it needs a thread of its own. The callback
    // returns true to go on reading.
    std::thread thief([&] {
        other.Get("/v1/messaging/stream", {{"Authorization", "Bearer " + token}},
                  [](const char*, size_t) { return true; });
    });
    // Waits until the client has really lost its stream. Sent earlier, "two" could still arrive
    // over the old one and the test would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return !client->connected(); }));
    ASSERT_EQ(send("two"), 0);
    // The count includes the first opening, so two or more means that the client came back by
    // itself.
    ASSERT_TRUE(pumpUntil([&] { return client->connections() >= 2 && client->connected(); }));
    ASSERT_EQ(send("three"), 0);
    ASSERT_TRUE(pumpUntil([&] { return received.size() >= 3; }));
    // Gives a repeat that is still queued the chance to arrive; the exact comparison below would
    // then fail.
    for (int i = 0; i < 100; ++i) qe::MainThread::drain();
    EXPECT_EQ(titles(), (std::vector<std::string>{"one", "two", "three"}));
    // Ends the Get if it is still reading; without this the join could wait forever.
    other.stop();
    thief.join();
}

TEST_F(MessagingClient, TheDeviceKeepsItsTokenAcrossLaunches) {
    launch();
    ASSERT_TRUE(pumpUntil([&] { return !token.empty(); }));
    std::string first = token;
    // Dropped before launch, which builds the new client before its assignment would release the
    // old one; for a moment both would run with the same token.
    client.reset();
    // Without clearing, the wait below would end at once on the old value.
    token.clear();
    launch();
    ASSERT_TRUE(pumpUntil([&] { return !token.empty(); }));
    EXPECT_EQ(token, first);
    // A token the backend does not know is replaced by a new one.
    credentials->set("MessagingToken", "forgotten");
    client.reset();
    token.clear();
    launch();
    // The first token announced must already be the replacement. Had the client passed on the
    // stored one first, the wait would end with "forgotten" and the next check would fail.
    ASSERT_TRUE(pumpUntil([&] { return !token.empty(); }));
    EXPECT_NE(token, "forgotten");
    EXPECT_NE(token, first);
}

}  // namespace
}  // namespace quillo::backend
