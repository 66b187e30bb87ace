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
#include "common/SmsCode.h"
#include "server/store/Open.h"

using quillo_test::embeddedAdmin;
using quillo_test::GameProcess;
using quillo_test::outputOf;
using Json = GameProcess::Json;

namespace {

// The uid of the user with that e-mail or phone number, from `admin users list/show`.
std::string uidOf(const std::filesystem::path& dataDir, const std::string& email) {
    std::string out = embeddedAdmin(dataDir, "users list");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("\t" + email + "\t") != std::string::npos)
            return line.substr(0, line.find('\t'));
    return {};
}

// A document of the database, read from the store.
Json node(const std::filesystem::path& dataDir, const std::string& key) {
    auto store = quillo::server::openStore("sqlite:" + (dataDir / "backend.sqlite").string());
    std::vector<std::string> path{key.substr(0, key.find('/')), key.substr(key.find('/') + 1)};
    auto text = store->readTree(key, path, 2);
    return text ? Json::parse(*text) : Json();
}

// The newest SMS code sent to a number, from `admin sms list`.
std::string smsCode(const std::filesystem::path& dataDir, const std::string& number) {
    return quillo_test::newestSmsCode(embeddedAdmin(dataDir, "sms list"), number);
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
    for (int i = 0; i < int(seconds * 60) && !done(); ++i) g.frames(1);
    return done();
}

std::vector<std::string> home(const std::string& dataDir = {}) {
    std::vector<std::string> args = {"--scene", "home", "--set", "GoogleSignIn.TimeoutSeconds=30"};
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
    g.send({{"cmd", "click"}, {"binding", "GoogleScreen.Close"}});

    googleSignIn(g);
    std::string status = g.get("GoogleSignin.statusText")["text"];
    EXPECT_EQ(status, "\nCalling SignIn\nWelcome: Test Player tester@example.com ");
    Json prefs = g.send({{"cmd", "prefs"}})["prefs"];
    EXPECT_EQ(prefs["Name"], "Ada");
    EXPECT_EQ(prefs["Surname"], "Lovelace");
    EXPECT_EQ(prefs["Age"], 36);
    std::string uid = uidOf(g.dataDir(), "tester@example.com");
    ASSERT_FALSE(uid.empty()) << embeddedAdmin(g.dataDir(), "users list");

    // The first load creates the record from the form's answers.
    bool loaderInScene = g.request({{"cmd", "inspect"}, {"component", "GameSceneManager"}})["ok"];
    if (loaderInScene) {
        ASSERT_TRUE(advanceUntil(
            g, [&] { return !node(g.dataDir(), "OyunVerileri/" + uid).is_null(); }, 15));
        Json record = node(g.dataDir(), "OyunVerileri/" + uid);
        EXPECT_EQ(record["Name"], "Ada");
        EXPECT_EQ(record["Surname"], "Lovelace");
        EXPECT_EQ(record["Age"], 36);
        EXPECT_EQ(record["ticket"], 3);
    }

    // The backend refuses ID tokens that are not the provider's, for us, and valid now.
    std::string base = g.backendUrl();
    for (const char* token : {"not-a-token", "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ4In0."}) {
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
        EXPECT_TRUE(active(g, "GoogleSignin.VerifyCodePanel"));
        EXPECT_EQ(g.get("GoogleSignin.txtBtnGetCode")["text"], "Resend Verification Code");
        std::vector<std::string> lines;
        EXPECT_TRUE(advanceUntil(g, [&] {
            for (auto& l : logLines(g)) lines.push_back(l);
            return anyLine(lines, "Auto-sms-retrieval has timed out");
        }));
        return lines;
    };
    std::vector<std::string> lines = requestCode();
    EXPECT_TRUE(anyLine(lines, "Verify Phone Number: +905551234567"));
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

}  // namespace
