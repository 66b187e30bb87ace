// The Google-account sign-in client against the backend's development identity provider: the
// browser is this test, filling the provider's page over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sstream>
#include <thread>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Settings.h"
#include "platform/backend/Auth.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/googlesignin/FormBrowser.h"
#include "platform/googlesignin/GoogleSignIn.h"
#include "platform/web/Network.h"
#include "server/Admin.h"
#include "tests/server/Fixture.h"

namespace quillo::googlesignin {
namespace {

using server::test::cheapConfig;
using server::test::tempDir;

class GoogleSignInTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        server = std::make_unique<server::EmbeddedServer>(dir, cheapConfig(nullptr));
        qe::Settings::set("BackendUrl", server->baseUrl());
        qe::Settings::set("GoogleSignIn.Issuer", server->baseUrl() + "/v1/devidp");
        std::ostringstream o, e;
        ASSERT_EQ(server::runAdmin({"--store", "sqlite:" + dir + "/backend.sqlite", "devidp", "add",
                                    "ada@example.com", "ada-pass", "Ada", "Lovelace"},
                                   o, e),
                  0);
        GoogleSignIn::setBrowser([this](const std::string& url) {
            pages.push_back(url);
            return true;
        });
        client = std::make_unique<GoogleSignIn>(store);
        GoogleSignIn::configuration() = {
            .webClientId = "quillomar-game", .requestIdToken = true, .requestEmail = true};
    }
    void TearDown() override {
        client.reset();
        engine.reset();
        server.reset();
        std::filesystem::remove_all(dir);
    }
    // Frames until the result is there, waiting a little for the network between them.
    template <class T>
    T await(const qe::Async<T>& a) {
        quillo_test::eventually(
            "a completion", [&] { return a.ready(); }, [&] { frame(); });
        return a.get();
    }
    void frame() { engine->frame(qe::Engine::kHeadlessFrame); }
    // Frames until the browser was asked to open a page.
    std::string pageOpened() {
        quillo_test::eventually(
            "a page to open", [&] { return !pages.empty(); }, [&] { frame(); });
        return pages.empty() ? "" : pages.back();
    }

    std::string dir = tempDir("google");
    std::unique_ptr<server::EmbeddedServer> server;
    std::unique_ptr<qe::Engine> engine = std::make_unique<qe::Engine>();
    std::shared_ptr<credentials::MemoryCredentialStore> store =
        std::make_shared<credentials::MemoryCredentialStore>();
    std::unique_ptr<GoogleSignIn> client;
    std::vector<std::string> pages;
};

// A sign-in under way ends as canceled when another starts or the player stops waiting; the
// client is free for the next one either way.
TEST_F(GoogleSignInTest, ASignInUnderWayIsReplacedOrCanceled) {
    SignInTask first = client->signIn();
    pageOpened();
    EXPECT_TRUE(client->signingIn());
    // The second page may open while the first sign-in's end is awaited: count, don't clear.
    size_t opened = pages.size();
    SignInTask second = client->signIn();
    EXPECT_TRUE(await(first).isCanceled());
    quillo_test::eventually(
        "the second sign-in's page", [&] { return pages.size() > opened; }, [&] { frame(); });
    client->cancel();
    EXPECT_TRUE(await(second).isCanceled());
    EXPECT_FALSE(client->signingIn());
    client->cancel();  // nothing under way: nothing happens
}

TEST_F(GoogleSignInTest, SignsInThroughTheBrowserSilentlyLaterAndForgetsOnSignOut) {
    SignInTask task = client->signIn();
    std::string page = pageOpened();
    EXPECT_NE(page.find("code_challenge_method=S256"), std::string::npos);
    EXPECT_NE(page.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << page;
    FormOutcome filled =
        submitForm(page, {{"email", "ada@example.com"}, {"password", "ada-pass"}}, "login");
    ASSERT_TRUE(filled.ok) << filled.error;
    SignInResult r = await(task);
    ASSERT_TRUE(r.isCompleted()) << r.error;
    EXPECT_EQ(r.user.displayName, "Ada Lovelace");
    EXPECT_EQ(r.user.email, "ada@example.com");
    EXPECT_NE(r.user.imageUrl.find("/v1/devidp/avatar/"), std::string::npos);
    ASSERT_FALSE(r.user.idToken.empty());
    ASSERT_TRUE(client->currentUser());

    // The backend takes the ID token as a Google credential.
    backend::Auth auth({server->baseUrl(), store, nullptr});
    auto signedIn = await(auth.signInWithCredentialAsync(
        backend::GoogleAuthProvider::getCredential(r.user.idToken, "")));
    ASSERT_TRUE(signedIn.isCompleted()) << signedIn.error;
    EXPECT_EQ(signedIn.value.displayName, "Ada Lovelace");
    EXPECT_EQ(signedIn.value.photoUrl, r.user.imageUrl);

    // A later run signs in without the browser.
    GoogleSignIn later(store);
    SignInResult silent = await(later.signInSilently());
    ASSERT_TRUE(silent.isCompleted()) << silent.error;
    EXPECT_EQ(silent.user.userId, r.user.userId);
    EXPECT_EQ(pages.size(), 1u);

    later.signOut();
    EXPECT_FALSE(later.currentUser());
    SignInResult none = await(GoogleSignIn(store).signInSilently());
    ASSERT_TRUE(none.isFaulted());
    EXPECT_EQ(none.innerErrors.at(0).status, StatusCode::SignInRequired);
}

TEST_F(GoogleSignInTest, DisconnectRevokesTheGrantAtTheProvider) {
    SignInTask task = client->signIn();
    ASSERT_TRUE(
        submitForm(pageOpened(), {{"email", "ada@example.com"}, {"password", "ada-pass"}}, "login")
            .ok);
    ASSERT_TRUE(await(task).isCompleted());
    auto saved = store->get("GoogleSignIn");
    ASSERT_TRUE(saved);
    client->disconnect();
    EXPECT_FALSE(store->get("GoogleSignIn"));
    // Put the old grant back, as a copy kept elsewhere would be: the provider refuses it.
    for (int i = 0; i < 200; ++i) engine->frame(qe::Engine::kHeadlessFrame);
    qe::Network::settle();
    store->set("GoogleSignIn", *saved);
    SignInResult replay = await(GoogleSignIn(store).signInSilently());
    ASSERT_TRUE(replay.isFaulted());
    EXPECT_EQ(replay.innerErrors.at(0).status, StatusCode::SignInRequired);
}

TEST_F(GoogleSignInTest, AWrongStateIsIgnoredAndCancelOrSilenceEndsAsCanceled) {
    SignInTask task = client->signIn();
    std::string page = pageOpened();
    std::string redirect = httplib::detail::decode_url(
        page.substr(page.find("redirect_uri=") + 13,
                    page.find('&', page.find("redirect_uri=")) - page.find("redirect_uri=") - 13),
        true);
    size_t hostEnd = redirect.find('/', 7);
    httplib::Client listener(redirect.substr(0, hostEnd));
    auto forged = listener.Get((redirect.substr(hostEnd) + "?code=x&state=not-ours").c_str());
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 400);
    for (int i = 0; i < 30; ++i) engine->frame(qe::Engine::kHeadlessFrame);
    EXPECT_FALSE(task.ready()) << "someone else's redirect changes nothing";
    ASSERT_TRUE(submitForm(page, {}, "cancel").ok);
    EXPECT_TRUE(await(task).isCanceled());

    // Nobody comes back from the browser: canceled after the time limit, in game frames.
    qe::Settings::set("GoogleSignIn.TimeoutSeconds", "2");
    pages.clear();
    SignInTask abandoned = client->signIn();
    pageOpened();
    for (int i = 0; i < 100; ++i) engine->frame(qe::Engine::kHeadlessFrame);
    EXPECT_FALSE(abandoned.ready());
    for (int i = 0; i < 30; ++i) engine->frame(qe::Engine::kHeadlessFrame);
    ASSERT_TRUE(abandoned.ready());
    EXPECT_TRUE(abandoned.get().isCanceled());
}

TEST_F(GoogleSignInTest, FailuresNameTheirStatus) {
    // Plain fields only: GCC 12 at -O3 warns falsely about strings in a local array here.
    struct Case {
        const char* what;
        const char* clientId;
        bool requestIdToken;
        bool useGameSignIn;
        const char* issuer;
        StatusCode expected;
    } cases[] = {
        {"no client id", "", true, false, "", StatusCode::DeveloperError},
        {"games sign-in", "quillomar-game", false, true, "", StatusCode::DeveloperError},
        {"provider unreachable", "quillomar-game", false, false, "http://127.0.0.1:1/idp",
         StatusCode::NetworkError},
    };
    for (auto& c : cases) {
        if (*c.issuer) qe::Settings::set("GoogleSignIn.Issuer", c.issuer);
        GoogleSignIn::configuration() = {.webClientId = c.clientId,
                                         .requestIdToken = c.requestIdToken,
                                         .useGameSignIn = c.useGameSignIn};
        SignInResult r = await(client->signIn());
        ASSERT_TRUE(r.isFaulted()) << c.what;
        ASSERT_FALSE(r.innerErrors.empty());
        EXPECT_EQ(r.innerErrors[0].status, c.expected) << c.what;
        EXPECT_EQ(r.error.rfind(statusCodeName(c.expected), 0), 0u) << r.error;
    }
}

// Where nothing can open a browser the sign-in fails at once and says so, rather than waiting
// for a page nobody sees.
TEST_F(GoogleSignInTest, WithoutABrowserTheSignInFailsAtOnce) {
    GoogleSignIn::setBrowser(nullptr);
    std::string empty = dir + "/no-programs";
    std::filesystem::create_directories(empty);
    const char* was = std::getenv("PATH");
    std::string saved = was ? was : "";
    setenv("PATH", empty.c_str(), 1);
    SignInResult r = await(client->signIn());
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(r.isFaulted());
    ASSERT_FALSE(r.innerErrors.empty());
    EXPECT_EQ(r.innerErrors[0].status, StatusCode::InternalError);
    EXPECT_FALSE(client->signingIn());
}

}  // namespace
}  // namespace quillo::googlesignin
