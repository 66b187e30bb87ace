// The phone provider of the authentication client: the four handlers, the code typed from the
// SMS, signing in and linking with it.
#include <gtest/gtest.h>

#include <thread>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Settings.h"
#include "platform/backend/Auth.h"
#include "platform/credentials/CredentialStore.h"
#include "server/store/Open.h"
#include "tests/server/Fixture.h"

namespace quillo::backend {
namespace {

// Runs the client under an engine, because the time-out for a code counts engine time and so needs
// frames, not just a drained queue.
class PhoneAuthTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        server = std::make_unique<server::EmbeddedServer>(dir, server::test::cheapConfig(nullptr));
        auth = std::make_unique<Auth>(AuthOptions{server->baseUrl(), store, nullptr});
    }
    void TearDown() override {
        // The client goes first, while the engine and the server it uses still exist; the
        // directory goes last, after the server has let go of its database.
        auth.reset();
        engine.reset();
        server.reset();
        std::filesystem::remove_all(dir);
    }
    // Each call moves time on by the same fixed step, so time-outs depend on the number of frames
    // and not on the speed of the machine.
    void frame() { engine->frame(qe::Engine::kHeadlessFrame); }
    template <class T>
    T await(const qe::Async<T>& a) {
        // Runs frames while waiting and returns a copy, so the result stays valid after a
        // temporary Async is gone.
        quillo_test::eventually(
            "a completion", [&] { return a.ready(); }, [&] { frame(); });
        return a.get();
    }
    // Reads the code from the server's stored messages, as no real SMS is delivered. A later match
    // replaces an earlier one, so a number asked for twice gives its newest code; with no match
    // the result is empty.
    std::string smsCode(const std::string& number) {
        auto s = server::openStore("sqlite:" + dir + "/backend.sqlite");
        std::string code;
        for (auto& m : s->mails())
            if (m.kind == "sms" && m.recipient == number) {
                // The text is looked up by the message's id; the code is the six characters from
                // the first digit on.
                std::string text = server::test::revealedText(dir, m.id);
                // A text past its time is not kept.
                if (size_t at = text.find_first_of("0123456789"); at != std::string::npos)
                    code = text.substr(at, 6);
            }
        return code;
    }
    // Asks for a code; the events in the order they came, and the verification id.
    std::vector<std::string> request(const std::string& number, std::string& id) {
        // The 60 passed below is the time-out in milliseconds, short enough to run out within this
        // function.
        std::vector<std::string> events;
        PhoneAuthProvider::getInstance(*auth).verifyPhoneNumber(
            {number, 60},
            {.verificationCompleted = [&](const Credential&) { events.push_back("completed"); },
             .verificationFailed =
                 [&](const std::string& e, const std::string& code) {
                     // The code comes first and then the text, so a test can match the start
                     // without knowing the whole wording.
                     events.push_back("failed " + code + ": " + e);
                 },
             .codeSent =
                 [&](const std::string& v, const ForceResendingToken&) {
                     events.push_back("sent");
                     id = v;
                 },
             .codeAutoRetrievalTimeOut =
                 [&](const std::string& v) {
                     // The time-out must name the same verification as codeSent did; another id
                     // shows up as a different event and fails the comparison.
                     events.push_back(v == id ? "timeout" : "other id");
                 }});
        // The first event is either the code being sent or a failure, so this wait ends both ways.
        quillo_test::eventually(
            "an event", [&] { return !events.empty(); }, [&] { frame(); });
        // 60 ms of unscaled time is four frames.
        for (int i = 0; i < 4; ++i) engine->frame(qe::Engine::kHeadlessFrame);
        return events;
    }

    std::string dir = server::test::tempDir("phone");
    std::unique_ptr<server::EmbeddedServer> server;
    std::unique_ptr<qe::Engine> engine = std::make_unique<qe::Engine>();
    std::shared_ptr<credentials::MemoryCredentialStore> store =
        std::make_shared<credentials::MemoryCredentialStore>();
    std::unique_ptr<Auth> auth;
};

TEST_F(PhoneAuthTest, CodeSentThenTimeOutThenTheTypedCodeSignsIn) {
    std::string id;
    EXPECT_EQ(request("+905551234567", id), (std::vector<std::string>{"sent", "timeout"}));
    // Tried before the right code and with the same id, so the sign-in further down also shows
    // that one wrong guess does not use up the verification.
    auto wrong =
        await(auth->signInWithCredentialAsync(PhoneAuthProvider::getCredential(id, "000000")));
    std::string code = smsCode("+905551234567");
    // Must come before the checks on the wrong guess: if the real code is 000000, that guess has
    // signed in.
    if (code == "000000") GTEST_SKIP() << "the one code in a million that is 000000";
    EXPECT_TRUE(wrong.isFaulted());
    EXPECT_EQ(wrong.code, "INVALID_VERIFICATION_CODE");
    EXPECT_FALSE(auth->currentUser());
    auto r = await(auth->signInWithCredentialAsync(PhoneAuthProvider::getCredential(id, code)));
    ASSERT_TRUE(r.isCompleted()) << r.error;
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->phoneNumber, "+905551234567");
    EXPECT_EQ(auth->currentUser()->providerId, "phone");

    std::string none;
    // The space makes the number invalid. Even after the extra frames the failure stays the only
    // event, so no code was sent and no time-out started.
    auto events = request("+90 5551234567", none);
    ASSERT_EQ(events.size(), 1u);
    // The code, for the screen to say why; the text, for the log.
    EXPECT_EQ(events[0].rfind("failed INVALID_PHONE_NUMBER: ", 0), 0u) << events[0];
    EXPECT_NE(events[0].find("E.164"), std::string::npos) << events[0];
}

TEST_F(PhoneAuthTest, LinkAddsTheNumberOnceAcrossAccounts) {
    // Linking needs a signed-in user, so an account with an email address comes first and the
    // number is added to it.
    ASSERT_TRUE(await(auth->createUserWithEmailAndPasswordAsync("one@example.com", "secret1"))
                    .isCompleted());
    std::string id;
    request("+905557654321", id);
    auto linked = await(auth->linkWithCredentialAsync(
        PhoneAuthProvider::getCredential(id, smsCode("+905557654321"))));
    ASSERT_TRUE(linked.isCompleted()) << linked.error;
    EXPECT_EQ(linked.value.phoneNumber, "+905557654321");
    // The signed-in user must show the new number as well, not just the returned value.
    EXPECT_EQ(auth->currentUser()->phoneNumber, "+905557654321");

    auth->signOut();
    ASSERT_TRUE(await(auth->createUserWithEmailAndPasswordAsync("two@example.com", "secret1"))
                    .isCompleted());
    // A code is sent although the number is already linked; the refusal comes at the linking step.
    // The id is overwritten, and smsCode returns the second code, so both belong to this request.
    request("+905557654321", id);
    auto taken = await(auth->linkWithCredentialAsync(
        PhoneAuthProvider::getCredential(id, smsCode("+905557654321"))));
    ASSERT_TRUE(taken.isFaulted());
    EXPECT_EQ(taken.code, "CREDENTIAL_ALREADY_IN_USE");
    // The code was right but the number belongs to the first account, so the second is left as it
    // was, without a number.
    EXPECT_EQ(auth->currentUser()->phoneNumber, "");
}

}  // namespace
}  // namespace quillo::backend
