// The account console through the automation driver: empty fields, remember-me across
// restarts (with a real Secret Service), the toggle's first change, the password change, the
// settings switch and the log numbered across consoles.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/GameProcess.h"
#include "common/Run.h"

using quillo_test::embeddedAdmin;
using quillo_test::GameProcess;
using Json = GameProcess::Json;

namespace {

// A session bus with GNOME Keyring's Secret Service on it, for this test's processes only;
// its keyring files live in a folder of the test.
class Keyring {
  public:
    // Every step that fails returns early or leaves ok_ false, and the test using it then skips.
    // The environment is changed in the test process itself, so the daemons and the games started
    // later inherit it.
    Keyring() {
        if (std::system("command -v dbus-daemon >/dev/null && command -v gnome-keyring-daemon "
                        ">/dev/null") != 0)
            return;
        std::filesystem::create_directories(home_.str() + "/.local/share");
        // These must be set before the daemons start, since each takes its environment at launch.
        // Set later, the keyring would go to the real user's folders.
        setenv("HOME", home_.str().c_str(), 1);
        setenv("XDG_DATA_HOME", (home_.str() + "/.local/share").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home_.str().c_str(), 1);
        std::string out;
        // --fork puts the bus in the background, so the foreground process ends and the read loop
        // meets end of file. The address and the process id are printed on a line each.
        if (FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 "
                            "2>/dev/null",
                            "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        // The first line is the address, and atoi reads the id from just after the newline up to
        // the next one. No newline means no bus came up: busPid_ stays 0 and ok_ false.
        size_t nl = out.find('\n');
        if (nl == std::string::npos) return;
        address_ = out.substr(0, nl);
        busPid_ = std::atoi(out.c_str() + nl + 1);
        // Needed before the keyring daemon starts, so that it offers its service on this bus and
        // not on the desktop's.
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // Unlocks (creating) the login keyring with a password of the test's own.
        ok_ = std::system(
                  "printf 'test-keyring' | gnome-keyring-daemon --unlock "
                  "--components=secrets >/dev/null 2>&1") == 0;
    }
    ~Keyring() {
        // The check on busPid_ matters: kill with process id 0 would signal the test's whole
        // process group.
        if (busPid_ > 0) kill(busPid_, SIGTERM);  // the keyring daemon ends with its bus
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    bool ok() const { return ok_; }

  private:
    quillo_test::TempDir home_{"keyring"};
    std::string address_;
    int busPid_ = 0;
    bool ok_ = false;
};

// Reads the log that the driver's "log" command returns, which is separate from the console's own
// text read by consoleLog.
std::vector<std::string> logLines(GameProcess& g) {
    std::vector<std::string> out;
    Json reply = g.send({{"cmd", "log"}});  // kept: a range-for over a temporary's member dangles
    for (auto& l : reply["lines"]) out.push_back(l["text"]);
    return out;
}

// Runs one frame at a time until done() holds or seconds * 60 frames have passed, 600 by default,
// so the limit is in frames and not in wall-clock time. done() is called once more for the result,
// so a condition that can turn false again has to remember that it was met.
template <class F>
bool advanceUntil(GameProcess& g, F done, double seconds = 10) {
    for (int i = 0; i < int(seconds * 60) && !done(); ++i) g.frames(1);
    return done();
}

bool active(GameProcess& g, const std::string& field) {
    return g.get(field)["active"].get<bool>();
}

std::string consoleLog(GameProcess& g) {
    return g.get("AuthController.log");
}

// A game in the home scene with the console open, on a data folder that outlives it.
std::unique_ptr<GameProcess> start(const std::string& dataDir, const std::string& lang = "en") {
    // Starting again with the same dataDir acts as a restart of the game, provided the earlier
    // process has ended. The language is passed explicitly because the tests compare displayed
    // text.
    auto g = std::make_unique<GameProcess>(
        std::vector<std::string>{"--scene", "home", "--data-dir", dataDir, "--lang", lang});
    g->frames(10);
    g->send({{"cmd", "click"}, {"binding", "ConsoleScreen.Open"}});
    g->frames(2);
    return g;
}

// Adds the AuthController prefix, so callers pass the bare field name.
void type(GameProcess& g, const std::string& field, const std::string& text) {
    g.send({{"cmd", "type"}, {"field", "AuthController." + field}, {"text", text}});
}

void click(GameProcess& g, const std::string& op) {
    g.send({{"cmd", "click"}, {"binding", "AuthController." + op}});
}

// Expects the sign-in form to be showing and returns to it signed out, so a test that needs a
// session calls signIn next. A failed ASSERT leaves only this helper, not the test that called it.
void signUp(GameProcess& g, const std::string& email, const std::string& password) {
    click(g, "GotoSignUp");
    type(g, "txtSignUpEmail", email);
    type(g, "ipfSignUpPwd", password);
    type(g, "txtSignUpUsername", "Grace");
    click(g, "SignUp_Click");
    // Looks through the whole log, so a second sign-up in the same process would find the first
    // one's line and not wait. Use it once per game.
    ASSERT_TRUE(advanceUntil(g, [&] {
        return consoleLog(g).find("User profile updated completed") != std::string::npos;
    })) << consoleLog(g);
    EXPECT_FALSE(active(g, "AuthController.PanelSignUp"));
    EXPECT_TRUE(active(g, "AuthController.PanelSigned"));
    // Signed in by the sign-up: sign out, and back from the settings to the sign-in form.
    click(g, "Setting_Click");
    click(g, "Logout_Click");
    click(g, "Setting_Click");
}

// Resumes one character after each hit, so overlapping matches would count too: "aa" occurs twice
// in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

void signIn(GameProcess& g, const std::string& email, const std::string& password) {
    // Earlier sign-ins leave the same line in the log, so finding it is not enough. The count is
    // taken before the click and has to grow: with one sign-in done, the wait ends at the second
    // line. This relies on the old lines still being among the 200 entries the log keeps.
    size_t before = count(consoleLog(g), "Email signin done.");
    type(g, "txtSignInEmail", email);
    type(g, "ipfSignInPwd", password);
    click(g, "SignIn_Click");
    ASSERT_TRUE(advanceUntil(g, [&] {
        return count(consoleLog(g), "Email signin done.") > before;
    })) << consoleLog(g);
}

TEST(Console, BlankPasswordSendsNothing) {
    quillo_test::TempDir dir("console");
    auto g = start(dir.str());
    logLines(*g);
    type(*g, "txtSignInEmail", "ada@example.com");
    // Three spaces, not an empty field: a password of blanks is refused in the same way as a
    // missing one.
    type(*g, "ipfSignInPwd", "   ");
    click(*g, "SignIn_Click");
    // A few frames for a request to show itself, so that the missing loading panel and log line
    // mean something.
    g->frames(5);
    EXPECT_TRUE(active(*g, "AuthController.PanelPopup"));
    EXPECT_EQ(g->get("AuthController.PopupTitle")["text"], "Error Message");
    EXPECT_EQ(g->get("AuthController.PopupMessage")["text"], "Email or Password is null");
    EXPECT_FALSE(active(*g, "AuthController.PanelLoading"));
    std::string log = consoleLog(*g);
    EXPECT_NE(log.find("[SignIn_Click] Email or Pwd is null"), std::string::npos) << log;
    EXPECT_EQ(log.find("Email: "), std::string::npos) << "nothing was sent";
}

// Three launches share one data folder: the first stores the account, the second signs in from it
// and signs out, the third must stay signed out. Each block destroys its game before the next one
// opens the folder.
TEST(Console, RememberedAccountSignsInAgainUntilSignedOut) {
    Keyring keyring;
    if (!keyring.ok()) GTEST_SKIP() << "no dbus-daemon and gnome-keyring-daemon here";
    quillo_test::TempDir dir("console");
    {
        auto g = start(dir.str());
        signUp(*g, "grace@example.com", "hopper-1");
        // The first change of the toggle is not stored, the second is.
        g->send({{"cmd", "toggle"}, {"field", "AuthController.toggleRememberMe"}, {"on", true}});
        EXPECT_FALSE(g->send({{"cmd", "prefs"}})["prefs"].contains("REMEMBER_ME"));
        // Turning it off is the second change and is stored as 0, so the key now exists. The next
        // change has to store 1 before the sign-in that is to be remembered.
        g->send({{"cmd", "toggle"}, {"field", "AuthController.toggleRememberMe"}, {"on", false}});
        EXPECT_EQ(g->send({{"cmd", "prefs"}})["prefs"]["REMEMBER_ME"], 0);
        g->send({{"cmd", "toggle"}, {"field", "AuthController.toggleRememberMe"}, {"on", true}});
        EXPECT_EQ(g->send({{"cmd", "prefs"}})["prefs"]["REMEMBER_ME"], 1);
        signIn(*g, "grace@example.com", "hopper-1");
        Json prefs = g->send({{"cmd", "prefs"}})["prefs"];
        EXPECT_EQ(prefs["Email"], "grace@example.com");
        // LOGGED tells how the player signed in: 1 by e-mail here, 2 by Google and 6 by phone in
        // the tests below, and 0 after signing out.
        EXPECT_EQ(prefs["LOGGED"], 1);
        EXPECT_EQ(g->quit(), 0);
    }
    {
        // No input: the remembered e-mail and password sign in again.
        auto g = start(dir.str());
        // The log starts empty with each process, so this line can only come from a sign-in made
        // during this launch.
        ASSERT_TRUE(advanceUntil(*g, [&] {
            return consoleLog(*g).find("Email signin done.") != std::string::npos;
        })) << consoleLog(*g);
        // The name was typed only at sign-up in the first launch, so the greeting shows that the
        // right account came back.
        EXPECT_EQ(g->get("AuthController.txtSignedUsername")["text"], "Welcome Grace!");
        std::string log = consoleLog(*g);
        EXPECT_EQ(log.find("hopper-1"), std::string::npos) << "the password is never logged";
        click(*g, "Setting_Click");
        click(*g, "Logout_Click");
        EXPECT_EQ(g->send({{"cmd", "prefs"}})["prefs"]["LOGGED"], 0);
        EXPECT_EQ(g->quit(), 0);
    }
    {
        auto g = start(dir.str());
        // Three seconds of game time give an automatic sign-in the chance to happen before its
        // absence is checked.
        g->advance(3);
        EXPECT_EQ(consoleLog(*g).find("Email signin done."), std::string::npos) << consoleLog(*g);
        EXPECT_EQ(g->get("AuthController.txtSignedUsername")["text"], "User Name");
    }
    // Nothing of it is in a plain file of the game's.
    for (auto& f : std::filesystem::recursive_directory_iterator(dir.str())) {
        if (!f.is_regular_file()) continue;
        // The keyring's own files lie in the folder of Keyring and not in dir, so they are not
        // part of this search.
        EXPECT_EQ(quillo_test::readFile(f.path()).find("hopper-1"), std::string::npos) << f.path();
    }
}

TEST(Console, WithoutASecretServiceRememberMeKeepsNothingAndSaysSoOnce) {
    // Has to come before start(), because the game inherits the environment as it is when
    // launched.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    quillo_test::TempDir dir("console");
    auto g = start(dir.str());
    signUp(*g, "ada@example.com", "lovelace-1");
    g->send({{"cmd", "toggle"}, {"field", "AuthController.toggleRememberMe"}, {"on", true}});
    // Two full rounds of signing in and out, since one could not show that the notice is not
    // repeated.
    for (int i = 0; i < 2; ++i) {
        signIn(*g, "ada@example.com", "lovelace-1");
        click(*g, "Setting_Click");
        click(*g, "Logout_Click");
        // After signing out the settings panel is still up. This click switches back, so that the
        // next round finds the sign-in form.
        click(*g, "Setting_Click");
    }
    std::string log = consoleLog(*g);
    size_t first = log.find("remember-me keeps no password");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first hit finds a second notice if there is one.
    EXPECT_EQ(log.find("remember-me keeps no password", first + 1), std::string::npos);
    for (auto& f : std::filesystem::recursive_directory_iterator(dir.str())) {
        if (!f.is_regular_file()) continue;
        EXPECT_EQ(quillo_test::readFile(f.path()).find("lovelace-1"), std::string::npos)
            << f.path();
    }
}

TEST(Console, PasswordChangeConfirmedSignsOutAndSettingsAlternate) {
    quillo_test::TempDir dir("console");
    auto g = start(dir.str());
    signUp(*g, "kay@example.com", "first-pass");
    signIn(*g, "kay@example.com", "first-pass");

    // The same button goes both ways: the first click shows the settings in place of the profile,
    // the second brings the profile back, and the third below opens the settings again to reach
    // the password form.
    click(*g, "Setting_Click");
    EXPECT_TRUE(active(*g, "AuthController.PanelSettings"));
    EXPECT_FALSE(active(*g, "AuthController.PanelProfile"));
    EXPECT_TRUE(active(*g, "AuthController.BtnChangePassword"));
    click(*g, "Setting_Click");
    EXPECT_FALSE(active(*g, "AuthController.PanelSettings"));
    EXPECT_TRUE(active(*g, "AuthController.PanelProfile"));

    click(*g, "Setting_Click");
    click(*g, "ChangePassword_Click");
    type(*g, "ipfNewPassword", "second-pass");
    // Differs from the new password only in its capital S, so the comparison must respect case.
    type(*g, "ipfConfirmPassword", "Second-pass");
    click(*g, "SetPassword");
    EXPECT_EQ(g->get("AuthController.PopupMessage")["text"], "Passwords do not match");
    click(*g, "OK_Click");
    // The new password is not typed again: a mismatch leaves the form and its first field as they
    // were.
    type(*g, "ipfConfirmPassword", "second-pass");
    click(*g, "SetPassword");
    ASSERT_TRUE(advanceUntil(*g, [&] {
        return g->get("AuthController.PopupMessage")["text"] == "Password updated successfully.";
    })) << consoleLog(*g);
    // Closing the success message is the step after which the sign-in form must be back, with the
    // signed-in and password panels gone.
    click(*g, "OK_Click");
    EXPECT_FALSE(active(*g, "AuthController.PanelSigned"));
    EXPECT_TRUE(active(*g, "AuthController.PanelSignIn"));
    EXPECT_FALSE(active(*g, "AuthController.PanelChangePassword"));
    EXPECT_EQ(g->send({{"cmd", "prefs"}})["prefs"]["LOGGED"], 0);
    // The real proof of the change: the account now accepts the second password.
    signIn(*g, "kay@example.com", "second-pass");
}

TEST(Console, LogIsNumberedFromOneAcrossConsolesOfTheProcess) {
    quillo_test::TempDir dir("console");
    auto g = start(dir.str());
    std::string first = consoleLog(*g);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    ASSERT_EQ(first.rfind("1. [", 0), 0u) << first;
    int count = g->fields("AuthController")["cntLog"];
    ASSERT_GT(count, 0);
    // The home scene again: a new console, the same log.
    g->send({{"cmd", "load"}, {"scene", "home"}});
    g->frames(10);
    std::string again = consoleLog(*g);
    // The whole earlier text must open the new one. That holds while the log is below its limit of
    // 200 entries, beyond which the oldest are dropped.
    EXPECT_EQ(again.rfind(first, 0), 0u) << "the entries so far are kept";
    // With 7 entries before the reload, the new console's first would start with "8. [".
    EXPECT_NE(again.find(std::to_string(count + 1) + ". ["), std::string::npos) << again;
    EXPECT_GT(g->fields("AuthController")["cntLog"].get<int>(), count);
}

}  // namespace

namespace {

// Any entry still in the log satisfies this, old or new, so use it for messages that have not
// appeared before in the test.
bool logHas(GameProcess& g, const std::string& text) {
    return consoleLog(g).find(text) != std::string::npos;
}

TEST(Console, GoogleSignInShowsTheProvidersPhotoAndCancelIsSaid) {
    quillo_test::TempDir dir("console");
    auto g = start(dir.str());
    // The embedded provider needs the account before its page can accept a sign-in. Test Player is
    // the name the greeting shows later.
    ASSERT_NE(embeddedAdmin(dir.str(), "devidp add tester@example.com test-pass Test Player")
                  .find("added"),
              std::string::npos);
    click(*g, "GoogleSignIn_Click");
    bool opened = false;
    ASSERT_TRUE(advanceUntil(*g, [&] {
        // Once a page has been seen, opened stays true and the driver is not asked again, so the
        // last call of the condition in advanceUntil cannot undo the result.
        opened = opened || !g->send({{"cmd", "browser"}})["pages"].empty();
        return opened;
    }));
    // Declined on the provider's page.
    ASSERT_TRUE(g->send({{"cmd", "browser"}, {"fill", Json::object()}, {"press", "cancel"}})["ok"]);
    ASSERT_TRUE(
        advanceUntil(*g, [&] { return logHas(*g, "[OnGoogleAuthenticationFinished] Canceled"); }));

    click(*g, "GoogleSignIn_Click");
    // Still true from the first attempt. Without the reset the wait would end before the second
    // page is open.
    opened = false;
    ASSERT_TRUE(advanceUntil(*g, [&] {
        opened = opened || !g->send({{"cmd", "browser"}})["pages"].empty();
        return opened;
    }));
    ASSERT_TRUE(
        g->send({{"cmd", "browser"},
                 {"fill", {{"email", "tester@example.com"}, {"password", "test-pass"}}}})["ok"]);
    // The photo arrives after the sign-in itself, so waiting for its line means that the checks on
    // greeting, panel and avatar below see the final state.
    ASSERT_TRUE(advanceUntil(*g, [&] { return logHas(*g, "Get Image success"); }))
        << consoleLog(*g);
    EXPECT_TRUE(logHas(*g, "Google Sign-In successed"));
    EXPECT_TRUE(logHas(*g, "Get Image success, width = 128, height = 128"));
    EXPECT_EQ(g->get("AuthController.txtSignedUsername")["text"], "Welcome Test Player!");
    EXPECT_TRUE(active(*g, "AuthController.PanelSigned"));
    EXPECT_EQ(g->send({{"cmd", "prefs"}})["prefs"]["LOGGED"], 2);
    // The field is searched as dumped text, so the check depends on the image's name and not on
    // how the driver describes an image.
    Json avatar = g->fields("AuthController")["Avata"];
    EXPECT_NE(avatar.dump().find("AuthController.avatar"), std::string::npos) << avatar.dump();

    // Signing out forgets the Google account too: the avatar goes back.
    click(*g, "Setting_Click");
    click(*g, "Logout_Click");
    EXPECT_EQ(g->get("AuthController.txtSignedUsername")["text"], "User Name");
    EXPECT_EQ(g->fields("AuthController")["Avata"].dump().find("AuthController.avatar"),
              std::string::npos);
}

TEST(Console, MailsAndPhoneSignIn) {
    quillo_test::TempDir dir("console");
    auto g = start(dir.str());
    signUp(*g, "mae@example.com", "mae-pass-1");
    // signUp ends signed out, and the verification mail is for the account that is signed in.
    signIn(*g, "mae@example.com", "mae-pass-1");
    click(*g, "SendVerificationEmail");
    ASSERT_TRUE(advanceUntil(*g, [&] { return logHas(*g, "Email sent successfully."); }))
        << consoleLog(*g);

    click(*g, "Setting_Click");
    click(*g, "Logout_Click");
    click(*g, "ForgotPassword_Click");
    click(*g, "SendPasswordResetEmail");
    EXPECT_EQ(g->get("AuthController.PopupMessage")["text"], "Email can't be empty");
    click(*g, "OK_Click");
    // The spaces around the address are deliberate. The outbox below lists it without them, so it
    // was trimmed before being sent.
    type(*g, "ipfResetPassword", " mae@example.com ");
    click(*g, "SendPasswordResetEmail");
    ASSERT_TRUE(advanceUntil(*g, [&] {
        return g->get("AuthController.PopupMessage")["text"] ==
               "Password reset email sent successfully.";
    })) << consoleLog(*g);
    click(*g, "OK_Click");
    EXPECT_FALSE(active(*g, "AuthController.PanelResetPassword"));
    // Reads the mails from the embedded backend of this data folder. Each is looked up by its
    // kind, a tab and the address.
    std::string outbox = embeddedAdmin(dir.str(), "outbox list");
    EXPECT_NE(outbox.find("resetPassword\tmae@example.com"), std::string::npos) << outbox;
    EXPECT_NE(outbox.find("verifyEmail\tmae@example.com"), std::string::npos) << outbox;

    // Phone: the code from the SMS outbox, typed after the time-out.
    click(*g, "PhoneSignIn_Click");
    type(*g, "txtPhoneNumber", "+905559876543");
    click(*g, "PhoneGetVerificationCode_Click");
    EXPECT_EQ(g->get("AuthController.txtBtnGetCode")["text"], "Resend Verification Code");
    ASSERT_TRUE(advanceUntil(*g, [&] { return logHas(*g, "Auto-sms-retrieval has timed out"); }))
        << consoleLog(*g);
    EXPECT_TRUE(logHas(*g, "Verify Phone Number+905559876543"));
    std::string sms = embeddedAdmin(dir.str(), "sms list --reveal-codes");
    // The search starts at this phone number, goes on to the words "code is" and skips their 7
    // characters, then takes six characters from the first digit. For "code is 123456" that gives
    // 123456. Searching for a digit straight from the number would return part of the number
    // itself.
    size_t at = sms.find("+905559876543");
    ASSERT_NE(at, std::string::npos) << sms;
    std::string code = sms.substr(sms.find_first_of("0123456789", sms.find("code is", at) + 7), 6);
    type(*g, "txtCodeNumber", code);
    click(*g, "PhoneVerifyCode_Click");
    ASSERT_TRUE(advanceUntil(*g, [&] { return logHas(*g, "Phone Sign In successed."); }))
        << consoleLog(*g);
    EXPECT_TRUE(logHas(*g, "User signed in successfully: +905559876543 (ProviderID = phone)"));
    // This account has no display name, so the phone number stands in its place.
    EXPECT_EQ(g->get("AuthController.txtSignedUsername")["text"], "+905559876543");
    EXPECT_EQ(g->send({{"cmd", "prefs"}})["prefs"]["LOGGED"], 6);
    EXPECT_FALSE(active(*g, "AuthController.PanelPhoneSignIn"));
    EXPECT_FALSE(logHas(*g, code)) << "the code is never logged";
}

TEST(Console, LogKeepsTheNewestEntriesAndGoesOnCounting) {
    quillo_test::TempDir dir("console");
    auto g = start(dir.str());
    // More rounds than the 200 entries the log keeps, so the oldest must have been dropped by the
    // end.
    for (int i = 0; i < 230; ++i) {
        click(*g, "SignIn_Click");  // empty fields: one entry each
        // Closes the error pop-up, so each round starts from the same state.
        click(*g, "OK_Click");
    }
    g->frames(1);
    int count = g->fields("AuthController")["cntLog"];
    // At least and not exactly 230, because opening the console writes entries of its own.
    EXPECT_GE(count, 230);
    std::string log = consoleLog(*g);
    size_t entries = 0;
    // Each entry ends in a newline, so counting newlines counts entries.
    for (size_t p = log.find('\n'); p != std::string::npos; p = log.find('\n', p + 1)) ++entries;
    EXPECT_EQ(entries, 200u);
    // The numbers go on although old entries are gone. With a count of 235 the text runs from 36
    // to 235, which is 200 entries.
    EXPECT_EQ(log.rfind(std::to_string(count - 199) + ". [", 0), 0u) << log.substr(0, 80);
    EXPECT_NE(log.find(std::to_string(count) + ". [SignIn_Click]"), std::string::npos);
    EXPECT_FALSE(g->get("AuthController.isWrite").get<bool>()) << "the view shows it";
}

// Without a photo the avatar is the player's initials on a disc of their account's colour, and
// a figure while nobody is signed in.
TEST(Console, TheAvatarShowsInitialsWithoutAPhotoAndAFigureSignedOut) {
    quillo_test::TempDir dir("console");
    auto g = start(dir.str());
    // Asks the game afresh on each call, so the same expression can be checked before and after a
    // sign-in.
    auto face = [&](const char* part) { return g->get(std::string("AvatarFace.") + part); };
    EXPECT_TRUE(face("figure")["active"]);
    EXPECT_FALSE(face("initials")["active"]);
    // These steps are written out because signUp signs out again at its end and uses a one-word
    // name. The avatar has to be seen while signed in, with a name of two words.
    click(*g, "GotoSignUp");
    type(*g, "txtSignUpEmail", "grace@example.com");
    type(*g, "ipfSignUpPwd", "grace-pass-1");
    type(*g, "txtSignUpUsername", "Grace Hopper");
    click(*g, "SignUp_Click");
    ASSERT_TRUE(advanceUntil(*g, [&] {
        return consoleLog(*g).find("User profile updated completed") != std::string::npos;
    }));
    EXPECT_FALSE(face("figure")["active"]);
    EXPECT_TRUE(face("initials")["active"]);
    // One letter from each word of Grace Hopper.
    EXPECT_EQ(face("initials")["text"], "GH");
    click(*g, "Setting_Click");
    click(*g, "Logout_Click");
    EXPECT_TRUE(face("figure")["active"]);
    EXPECT_FALSE(face("initials")["active"]);
}

// In a Turkish game the console's pop-ups and greeting are Turkish; its log keeps its own words.
TEST(Console, TurkishGameTurkishPopups) {
    quillo_test::TempDir dir("console");
    auto g = start(dir.str(), "tr");
    EXPECT_EQ(g->get("AuthController.txtSignedUsername")["text"], "Kullanıcı Adı");
    type(*g, "txtSignInEmail", "ada@example.com");
    // The password was left empty, which brings up the same error as in the English test.
    click(*g, "SignIn_Click");
    EXPECT_EQ(g->get("AuthController.PopupTitle")["text"], "Hata");
    EXPECT_EQ(g->get("AuthController.PopupMessage")["text"], "E-posta ya da şifre boş");
    EXPECT_NE(consoleLog(*g).find("Email or Pwd is null"), std::string::npos);
    click(*g, "OK_Click");

    // The helper works in a Turkish game as well, since it waits for a log line and not for
    // displayed text.
    signUp(*g, "ada@example.com", "ada-pass-1");
    click(*g, "ForgotPassword_Click");
    type(*g, "ipfResetPassword", "ada@example.com");
    click(*g, "SendPasswordResetEmail");
    // Waits on the log, whose wording does not change with the language, and only then compares
    // the Turkish pop-up.
    ASSERT_TRUE(advanceUntil(*g, [&] {
        return consoleLog(*g).find("Password reset email sent successfully.") != std::string::npos;
    })) << consoleLog(*g);
    EXPECT_TRUE(active(*g, "AuthController.PanelPopup"));
    EXPECT_EQ(g->get("AuthController.PopupTitle")["text"], "Bilgi");
    EXPECT_EQ(g->get("AuthController.PopupMessage")["text"],
              "Şifre sıfırlama e-postası gönderildi.");
}

}  // namespace
