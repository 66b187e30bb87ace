// Google sign-in, phone verification and the account console, driven through the automation
// driver against the embedded backend and its development identity provider.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "common/GameProcess.h"
#include "common/Rounds.h"
#include "common/Service.h"
#include "common/SmsCode.h"
#include "server/store/Open.h"

using quillo_test::embeddedAdmin;
using quillo_test::GameProcess;
using quillo_test::outputOf;
using Json = GameProcess::Json;

namespace {

// The uid of the user with that e-mail or phone number, from `admin users list/show`.
std::string uidOf(const std::filesystem::path& dataDir, const std::string& email) {
    // The list has one user per line with tab-separated columns, the uid first. The e-mail is
    // searched with a tab on both sides, so a longer address that merely ends in it does not
    // match. The first match wins, and an empty string means no such user.
    std::string out = embeddedAdmin(dataDir, "users list");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("\t" + email + "\t") != std::string::npos)
            return line.substr(0, line.find('\t'));
    return {};
}

// A document of the database, read from the store.
Json node(const std::filesystem::path& dataDir, const std::string& key) {
    // The store is opened anew on the backend's own SQLite file at each call, so polling through
    // this function does not depend on what an earlier call read.
    auto store = quillo::server::openStore("sqlite:" + (dataDir / "backend.sqlite").string());
    // The key is split at its first slash: "OyunVerileri/abc" becomes the path {"OyunVerileri",
    // "abc"}. A missing document comes back as a null Json, which is what callers wait on with
    // is_null().
    std::vector<std::string> path{key.substr(0, key.find('/')), key.substr(key.find('/') + 1)};
    auto text = store->readTree(key, path, 2);
    return text ? Json::parse(*text) : Json();
}

// The newest SMS code sent to a number, from `admin sms list --reveal-codes`.
std::string smsCode(const std::filesystem::path& dataDir, const std::string& number) {
    return quillo_test::newestSmsCode(embeddedAdmin(dataDir, "sms list --reveal-codes"), number);
}

std::string text(GameProcess& g, const std::string& field) {
    return g.get(field)["text"];
}

std::vector<std::string> logLines(GameProcess& g) {
    std::vector<std::string> out;
    Json reply = g.send({{"cmd", "log"}});  // kept: a range-for over a temporary's member dangles
    for (auto& l : reply["lines"]) out.push_back(l["text"]);
    return out;
}

bool anyLine(const std::vector<std::string>& lines, const std::string& text) {
    for (auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

bool active(GameProcess& g, const std::string& field) {
    return g.get(field)["active"].get<bool>();
}

// Frames until `done` holds (each frame settles the network), at most `seconds`.
template <class F>
bool advanceUntil(GameProcess& g, F done, double seconds = 10) {
    // Ten seconds are 600 frames. The condition is tested before each frame and once more for the
    // result, so a condition that has just held is evaluated again: it must stay true, or remember
    // that it was.
    for (int i = 0; i < int(seconds * 60) && !done(); ++i) g.frames(1);
    return done();
}

std::vector<std::string> home(const std::string& dataDir = {}) {
    std::vector<std::string> args = {"--scene", "home", "--set", "GoogleSignIn.TimeoutSeconds=30"};
    // Without a directory the option is left out altogether instead of being passed with an empty
    // value.
    if (!dataDir.empty()) args.insert(args.end(), {"--data-dir", dataDir});
    return args;
}

// Signs in through the Google screen's form and the development provider.
void googleSignIn(GameProcess& g) {
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Open"}});
    g.frames(2);
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.Name"}, {"text", "Ada"}});
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.Surname"}, {"text", "Lovelace"}});
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.Age"}, {"text", "36"}});
    g.frames(2);
    g.send({{"cmd", "click"}, {"binding", "GoogleSignin.SaveLoginibfo"}});
    bool opened = false;
    ASSERT_TRUE(advanceUntil(g, [&] {
        opened = opened || !g.send({{"cmd", "browser"}})["pages"].empty();
        return opened;
    })) << g.get("GoogleSignin.statusText").dump();
    Json filled = g.send({{"cmd", "browser"},
                          {"fill", {{"email", "tester@example.com"}, {"password", "test-pass"}}}});
    ASSERT_TRUE(filled["ok"]) << filled.dump();
    ASSERT_TRUE(advanceUntil(g, [&] {
        return g.get("GoogleSignin.SignedUsername")["text"] == "Welcome Test Player!";
    })) << g.get("GoogleSignin.statusText").dump();
    // And the backend's sign-in with the token: the home card shows the player.
    ASSERT_TRUE(advanceUntil(g, [&] { return active(g, "UyeIslemleri.UserInformation"); }));
}

class Identity : public ::testing::Test {
  protected:
    void addTester(GameProcess& g) {
        g.send({{"cmd", "scene"}});  // the game is up: its backend's store exists
        std::string out =
            embeddedAdmin(g.dataDir(), "devidp add tester@example.com test-pass Test Player");
        ASSERT_NE(out.find("added"), std::string::npos) << out;
    }
};

TEST_F(Identity, GoogleSignInThroughTheProvidersPageSeedsTheFirstRecord) {
    GameProcess g(home());
    addTester(g);
    g.frames(5);
    // Sign-in stays unavailable until all three inputs were edited.
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Open"}});
    g.frames(2);
    EXPECT_FALSE(active(g, "ChancePhoneNumber.SigninButton"));
    // Name is left for last, so the checks in between see two of the three inputs edited and must
    // still find the button unavailable.
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.Surname"}, {"text", "Lovelace"}});
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.Age"}, {"text", "36"}});
    g.frames(2);
    EXPECT_FALSE(active(g, "ChancePhoneNumber.SigninButton"));
    EXPECT_TRUE(active(g, "ChancePhoneNumber.PassiveButtonLogin"));
    EXPECT_TRUE(active(g, "ChancePhoneNumber.ErrorSignMessage"));
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.Name"}, {"text", "Ada"}});
    g.frames(2);
    EXPECT_TRUE(active(g, "ChancePhoneNumber.SigninButton"));
    EXPECT_FALSE(active(g, "ChancePhoneNumber.PassiveButtonLogin"));
    // Cleared again, it still counts as edited.
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.Name"}, {"text", ""}});
    g.frames(2);
    EXPECT_TRUE(active(g, "ChancePhoneNumber.SigninButton"));
    // googleSignIn opens the screen itself, so it is closed first. It also types the name again,
    // which is why the emptied field does not reach the saved preferences.
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Close"}});

    googleSignIn(g);
    std::string status = g.get("GoogleSignin.statusText")["text"];
    EXPECT_EQ(status, "\nCalling SignIn\nWelcome: Test Player tester@example.com ");
    Json prefs = g.send({{"cmd", "prefs"}})["prefs"];
    EXPECT_EQ(prefs["Name"], "Ada");
    EXPECT_EQ(prefs["Surname"], "Lovelace");
    // The age is typed as text but must be saved as a number: 36, not "36".
    EXPECT_EQ(prefs["Age"], 36);
    std::string uid = uidOf(g.dataDir(), "tester@example.com");
    ASSERT_FALSE(uid.empty()) << embeddedAdmin(g.dataDir(), "users list");

    // The first load creates the record from the form's answers.
    bool loaderInScene = g.request({{"cmd", "inspect"}, {"component", "GameSceneManager"}})["ok"];
    // The record is checked only if the scene holds the component that loads it; otherwise this
    // part is skipped and the test goes on with the token checks.
    if (loaderInScene) {
        ASSERT_TRUE(advanceUntil(
            g, [&] { return !node(g.dataDir(), "OyunVerileri/" + uid).is_null(); }, 15));
        Json record = node(g.dataDir(), "OyunVerileri/" + uid);
        EXPECT_EQ(record["Name"], "Ada");
        EXPECT_EQ(record["Surname"], "Lovelace");
        EXPECT_EQ(record["Age"], 36);
        // No form field asks for this, so 3 has to be the starting value of a new record.
        EXPECT_EQ(record["ticket"], 3);
    }

    // The backend refuses ID tokens that are not the provider's, for us, and valid now.
    std::string base = g.backendUrl();
    // The first text lacks the three dot-separated parts of a JWT. The second has them, but
    // nothing follows its last dot, so it carries no signature.
    for (const char* token : {"not-a-token", "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ4In0."}) {
        // The request body stands in single quotes for the shell, so a token added to the list
        // must not contain one.
        std::string reply =
            outputOf("curl -s -X POST -H 'Content-Type: application/json' -d '{\"idToken\":\"" +
                     std::string(token) + "\"}' " + base + "/v1/auth/google");
        EXPECT_NE(reply.find("INVALID_ID_TOKEN"), std::string::npos) << reply;
    }
    // The ID token never reaches the log.
    for (auto& line : logLines(g)) EXPECT_EQ(line.find("eyJ"), std::string::npos) << line;
}

TEST_F(Identity, StatusKeepsTheLastFiveLines) {
    GameProcess g(home());
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Open"}});
    g.frames(1);
    // Three sign-outs and three disconnects make six lines, one more than is kept. The oldest
    // sign-out drops out, leaving two and three, each with its newline in front.
    for (int i = 0; i < 3; ++i) g.send({{"cmd", "click"}, {"binding", "GoogleSignin.OnSignOut"}});
    for (int i = 0; i < 3; ++i)
        g.send({{"cmd", "click"}, {"binding", "GoogleSignin.OnDisconnect"}});
    EXPECT_EQ(g.get("GoogleSignin.statusText")["text"],
              "\nCalling SignOut\nCalling SignOut\nCalling Disconnect\nCalling Disconnect\nCalling "
              "Disconnect");
}

TEST_F(Identity, PhoneCodeLinksTheNumberAndTheRecordHoldsIt) {
    GameProcess g(home());
    addTester(g);
    googleSignIn(g);
    std::string uid = uidOf(g.dataDir(), "tester@example.com");
    logLines(g);

    auto requestCode = [&] {
        g.send({{"cmd", "type"}, {"field", "GoogleSignin.txtPhoneCountryNumber"}, {"text", "+90"}});
        g.send({{"cmd", "type"}, {"field", "GoogleSignin.txtPhoneNumber"}, {"text", "5551234567"}});
        g.send({{"cmd", "click"}, {"binding", "GoogleSignin.PhoneGetVerificationCode_Click"}});
        // The verify step, and the offer to send again, come once a code went out.
        EXPECT_FALSE(active(g, "GoogleSignin.VerifyCodePanel"));
        std::vector<std::string> lines;
        EXPECT_TRUE(advanceUntil(g, [&] {
            for (auto& l : logLines(g)) lines.push_back(l);
            return anyLine(lines, "Auto-sms-retrieval has timed out");
        }));
        EXPECT_TRUE(active(g, "GoogleSignin.VerifyCodePanel"));
        EXPECT_EQ(g.get("GoogleSignin.txtBtnGetCode")["text"], "Resend Verification Code");
        return lines;
    };
    std::vector<std::string> lines = requestCode();
    // The number itself stays out of the log.
    EXPECT_TRUE(anyLine(lines, "Verify Phone Number: +90********67"));
    EXPECT_TRUE(anyLine(lines, "Verification code was successfully sent via SMS."));
    std::string code = smsCode(g.dataDir(), "+905551234567");
    ASSERT_EQ(code.size(), 6u) << embeddedAdmin(g.dataDir(), "sms list");

    // A wrong code links nothing.
    std::string wrong = code == "000000" ? "111111" : "000000";
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.txtCodeNumber"}, {"text", wrong}});
    g.send({{"cmd", "click"}, {"binding", "GoogleSignin.PhoneVerifyCode_Click"}});
    ASSERT_TRUE(advanceUntil(g, [&] {
        for (auto& l : logLines(g)) lines.push_back(l);
        return anyLine(lines, "LinkWithCredentialAsync encountered an error");
    }));
    EXPECT_EQ(text(g, "GoogleSignin.PhoneMessage"), "Wrong code: check the SMS and try again.");
    g.advance(3);
    EXPECT_TRUE(active(g, "GoogleSignin.Account"));
    EXPECT_FALSE(active(g, "GoogleSignin.Loading"));
    EXPECT_FALSE(node(g.dataDir(), "OyunVerileri/" + uid).value("PhoneNumber", "") ==
                 "+905551234567");

    // The right code, typed after the time-out handler ran.
    g.send({{"cmd", "type"}, {"field", "GoogleSignin.txtCodeNumber"}, {"text", code}});
    g.send({{"cmd", "click"}, {"binding", "GoogleSignin.PhoneVerifyCode_Click"}});
    ASSERT_TRUE(advanceUntil(g, [&] { return active(g, "GoogleSignin.Loading"); }));
    // The link has completed: one second later the number is written, then the account panel
    // is away for a second.
    g.advance(0.5);
    EXPECT_TRUE(active(g, "GoogleSignin.Account"));
    g.advance(0.55);
    Json record = node(g.dataDir(), "OyunVerileri/" + uid);
    EXPECT_EQ(record.value("PhoneNumber", ""), "+905551234567") << record.dump();
    g.advance(0.5);
    EXPECT_FALSE(active(g, "GoogleSignin.Account"));
    g.advance(0.9);
    EXPECT_FALSE(active(g, "GoogleSignin.Account"));
    g.advance(0.2);
    EXPECT_TRUE(active(g, "GoogleSignin.Account"));
    g.advance(0.6);
    EXPECT_FALSE(active(g, "GoogleSignin.Loading"));
    EXPECT_NE(embeddedAdmin(g.dataDir(), "users show tester@example.com")
                  .find("phoneNumber: +905551234567"),
              std::string::npos);
    // Said where the number's tile was.
    EXPECT_TRUE(active(g, "GoogleSignin.PhoneMessage"));
    EXPECT_EQ(text(g, "GoogleSignin.PhoneMessage"), "Your phone number was added.");

    // Neither the code nor the verification id was ever logged.
    for (auto& l : logLines(g)) lines.push_back(l);
    std::ifstream file(g.dataDir() / "quillomar.log");
    for (std::string l; std::getline(file, l);) lines.push_back(l);
    std::regex token("[A-Za-z0-9_-]{32,}");
    for (auto& l : lines) {
        EXPECT_EQ(l.find(code), std::string::npos) << l;
        EXPECT_FALSE(std::regex_search(l, token)) << "a secret-looking run in: " << l;
    }
}

// The console signs a phone number in over the e-mail player of the home card: from then on the
// home card, the console, the Google screen and the round's tickets are the phone player's, whose
// record the sign-in's own load creates; nothing of either player reaches the log.
TEST_F(Identity, APhoneSignInOverAnEmailPlayerMovesEveryScreenAndTheTicketsToTheNewPlayer) {
    GameProcess g(home());
    g.frames(10);
    quillo_test::Service api(g.backendUrl());
    auto ada = api.signUp("ada.lovelace@example.org");
    api.put("OyunVerileri/" + ada.uid,
            {{"eposta", ada.email}, {"Name", "Adelaide"}, {"Surname", "Zebulon"}, {"ticket", 5}},
            ada.token);
    quillo_test::signInOnTheDevice(g, ada.email);
    ASSERT_TRUE(advanceUntil(g, [&] { return text(g, "GameSceneManager.TicketCount") == "5"; }));
    EXPECT_EQ(text(g, "GameSceneManager.EmailValue"), ada.email);

    const std::string number = "+905559876543";
    // The console shows the player signed in on the home card, and offers the forms for another.
    g.send({{"cmd", "click"}, {"binding", "ConsoleScreen.Open"}});
    g.frames(1);
    EXPECT_TRUE(active(g, "AuthController.PanelSigned"));
    EXPECT_EQ(text(g, "AuthController.txtSignedUsername"), "Welcome " + ada.email + "!");
    g.send({{"cmd", "click"}, {"binding", "AuthController.GotoSignIn"}});
    g.send({{"cmd", "click"}, {"binding", "AuthController.PhoneSignIn_Click"}});
    g.send({{"cmd", "type"}, {"field", "AuthController.txtPhoneNumber"}, {"text", number}});
    g.send({{"cmd", "click"}, {"binding", "AuthController.PhoneGetVerificationCode_Click"}});
    auto consoleSaid = [&](const std::string& what) {
        return g.get("AuthController.log").get<std::string>().find(what) != std::string::npos;
    };
    ASSERT_TRUE(advanceUntil(g, [&] { return consoleSaid("successfully sent via SMS"); }));
    g.send({{"cmd", "type"},
            {"field", "AuthController.txtCodeNumber"},
            {"text", smsCode(g.dataDir(), number)}});
    g.send({{"cmd", "click"}, {"binding", "AuthController.PhoneVerifyCode_Click"}});
    ASSERT_TRUE(advanceUntil(g, [&] { return consoleSaid("Phone Sign In successed."); }));

    // The home card: the phone player's new record, loaded by the sign-in itself.
    std::string phoneUid;
    ASSERT_TRUE(advanceUntil(g, [&] {
        phoneUid = text(g, "GameSceneManager.UserID");
        return !phoneUid.empty() && phoneUid != ada.uid &&
               text(g, "GameSceneManager.TicketCount") == "3";
    })) << text(g, "GameSceneManager.UserID");
    EXPECT_EQ(text(g, "GameSceneManager.EmailValue"), "");
    EXPECT_EQ(text(g, "GameSceneManager.NameSurname").find("Adelaide"), std::string::npos);
    EXPECT_EQ(node(g.dataDir(), "OyunVerileri/" + phoneUid).value("ticket", 0), 3);
    EXPECT_EQ(text(g, "AuthController.txtSignedUsername"), number);
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Open"}});
    g.frames(1);
    EXPECT_EQ(text(g, "GoogleSignin.SignedUsername"), "Welcome " + number + "!");
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Close"}});

    // A round of 57 earns the phone player one ticket; the e-mail player's stay as they were.
    quillo_test::playAndLose(g, 57);
    g.advance(6);
    EXPECT_EQ(g.get("gameManager.TicketValue")["text"], "4");
    EXPECT_EQ(node(g.dataDir(), "OyunVerileri/" + phoneUid).value("ticket", ""), "4");
    EXPECT_EQ(Json::parse(api.get("OyunVerileri/" + ada.uid, ada.token))["ticket"], 5);

    // A sign-out on the home card reaches the console: its sign-in form, and no automatic
    // sign-in at the next start.
    g.send({{"cmd", "load"}, {"scene", "home"}});
    g.advance(2);
    EXPECT_EQ(text(g, "GameSceneManager.TicketCount"), "4");
    g.send({{"cmd", "click"}, {"binding", "GameSceneManager.CikisYap"}});
    g.send({{"cmd", "click"}, {"binding", "ConsoleScreen.Open"}});
    g.frames(2);
    EXPECT_TRUE(active(g, "UyeIslemleri.LoginPopup"));
    EXPECT_TRUE(active(g, "AuthController.PanelSignIn"));
    EXPECT_FALSE(active(g, "AuthController.PanelSigned"));
    EXPECT_EQ(text(g, "AuthController.txtSignedUsername"), "User Name");
    EXPECT_EQ(g.send({{"cmd", "prefs"}})["prefs"].value("LOGGED", -1), 0);

    std::vector<std::string> lines = logLines(g);
    EXPECT_EQ(g.quit(), 0);
    std::ifstream file(g.dataDir() / "quillomar.log");
    for (std::string l; std::getline(file, l);) lines.push_back(l);
    ASSERT_GT(lines.size(), 20u);
    for (const std::string& l : lines)
        for (const std::string& own : {ada.email, std::string("Adelaide"), std::string("Zebulon"),
                                       number, std::string("5559876543")})
            EXPECT_EQ(l.find(own), std::string::npos) << "the player's " << own << " in: " << l;
}

// A number that gets no code is told why on screen, and there is nothing to verify; the
// country box holds the example's code as a value, not as a hint that looks like one.
TEST_F(Identity, ANumberThatGetsNoCodeSaysWhyAndOffersNoVerifyStep) {
    GameProcess g(home());
    g.frames(5);
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Open"}});
    g.frames(1);
    EXPECT_EQ(text(g, "GoogleSignin.txtPhoneCountryNumber"), "+90");
    auto ask = [&](const std::string& country, const std::string& number) {
        g.send(
            {{"cmd", "type"}, {"field", "GoogleSignin.txtPhoneCountryNumber"}, {"text", country}});
        g.send({{"cmd", "type"}, {"field", "GoogleSignin.txtPhoneNumber"}, {"text", number}});
        g.send({{"cmd", "click"}, {"binding", "GoogleSignin.PhoneGetVerificationCode_Click"}});
        advanceUntil(
            g, [&] { return text(g, "GoogleSignin.PhoneMessage") != "Sending the code…"; }, 3);
        return text(g, "GoogleSignin.PhoneMessage");
    };
    // Nobody signed in: the number would have no account to go to.
    EXPECT_EQ(ask("+90", "5551234567"), "Log in first to add a number.");

    addTester(g);
    googleSignIn(g);
    const std::string invalid = "Enter a code like +90 and the number in digits.";
    struct Case {
        const char* country;
        const char* number;
    } cases[] = {
        {"", "5551234567"},       // the country box emptied
        {"+90", ""},              // no number
        {"+90", "555 123 4567"},  // the service's refusal: not in E.164 form
        {"90", "5551234567"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + "|" + c.number);
        EXPECT_EQ(ask(c.country, c.number), invalid);
        EXPECT_TRUE(active(g, "GoogleSignin.PhoneMessage"));
        EXPECT_FALSE(active(g, "GoogleSignin.VerifyCodePanel"));
        EXPECT_EQ(text(g, "GoogleSignin.txtBtnGetCode"), "Send");
    }
    EXPECT_EQ(embeddedAdmin(g.dataDir(), "sms list").find("+90"), std::string::npos);
}

// Waiting for the browser shows, can be stopped, and ends with words when nobody answers.
TEST_F(Identity, AGoogleSignInSaysItIsWaitingAndCanBeStopped) {
    GameProcess g({"--scene", "home", "--set", "GoogleSignIn.TimeoutSeconds=3"});
    addTester(g);
    g.frames(5);
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Open"}});
    g.frames(2);
    for (const char* field : {"Name", "Surname", "Age"})
        g.send({{"cmd", "type"}, {"field", std::string("GoogleSignin.") + field}, {"text", "36"}});
    g.frames(1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        g.send({{"cmd", "click"}, {"binding", "GoogleSignin.SaveLoginibfo"}});
        bool opened = false;  // asking for the pages takes them
        ASSERT_TRUE(advanceUntil(g, [&] {
            opened = opened || !g.send({{"cmd", "browser"}})["pages"].empty();
            return opened;
        })) << text(g, "GoogleSignin.statusText");
        EXPECT_TRUE(active(g, "GoogleSignin.SignInProgress"));
        EXPECT_EQ(text(g, "GoogleSignin.SignInProgressText"),
                  "Finish signing in in your web browser.");
        EXPECT_EQ(text(g, "GoogleSignin.SignInProgressButton"), "Cancel");
        if (attempt == 0) {
            g.send({{"cmd", "click"}, {"binding", "GoogleSignin.CloseSignIn"}});
            g.frames(1);
            EXPECT_FALSE(active(g, "GoogleSignin.SignInProgress"));
            EXPECT_NE(text(g, "GoogleSignin.statusText").find("\nCanceled"), std::string::npos);
        }
    }
    // The second is left alone until the client gives up on it.
    g.advance(3.1);
    EXPECT_TRUE(active(g, "GoogleSignin.SignInProgress"));
    EXPECT_EQ(text(g, "GoogleSignin.SignInProgressText"),
              "The sign-in was not finished in time. Please try again.");
    EXPECT_EQ(text(g, "GoogleSignin.SignInProgressButton"), "CLOSE");
    g.send({{"cmd", "click"}, {"binding", "GoogleSignin.CloseSignIn"}});
    g.frames(1);
    EXPECT_FALSE(active(g, "GoogleSignin.SignInProgress"));
}

}  // namespace
