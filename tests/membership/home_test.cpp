// The home scene's membership screens in-process, against a loopback backend seen through a
// recording proxy: what the forms send (and never send), what the player reads when the service
// refuses, the keyboard's way through the forms, the record's creation and the load retries.
#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "accounts/AuthController.h"
#include "accounts/GameSceneManager.h"
#include "accounts/GameSceneProfile.h"
#include "accounts/GoogleSignInScreen.h"
#include "accounts/Refusals.h"
#include "accounts/UyeIslemleri.h"
#include "common/LayoutCheck.h"
#include "common/SmsCode.h"
#include "engine/render/Presenter.h"
#include "kernel/PrefKeys.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/googlesignin/GoogleSignIn.h"
#include "platform/l10n/L10n.h"
#include "server/store/Open.h"
#include "tests/roundend/RoundEndFixture.h"

namespace {

using quillo::accounts::GameSceneManager;
using quillo::accounts::GameSceneProfile;
using quillo::accounts::UyeIslemleri;
using roundend::Json;

// Counts the entries whose whole text equals `text`, so a longer message that merely begins with
// it is not counted. Tests that want the count of one action clear the log just before it.
int countLogged(const std::string& text) {
    int n = 0;
    for (auto& l : qe::Log::all())
        if (l.text == text) ++n;
    return n;
}
// With start position 0, rfind can match only at the very beginning, which makes this a prefix
// test. It suits messages that end in a changing part, such as a user or an error text.
bool loggedStartingWith(const std::string& prefix) {
    for (auto& l : qe::Log::all())
        if (l.text.rfind(prefix, 0) == 0) return true;
    return false;
}
// Searches anywhere inside a message. The tests use it to show that a password or token was not
// logged, so a short needle such as "abc" also matches inside unrelated words.
bool loggedAnything(const std::string& part) {
    for (auto& l : qe::Log::all())
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

class Home : public roundend::RoundEndTest {
  protected:
    // Opens the home scene and lets its start-up routine end (online).
    void openHome() {
        qe::SceneManager::load("home");
        step();
        // Tests clear the proxy and the log after this wait, so that requests and messages from
        // the scene's start are not counted with those of the action under test.
        seconds(1.2);
    }
    // form() and gsm() look the component up in the active scene on each call, so they stay right
    // after the scene is loaded again. A reference kept from them belongs to the scene it was
    // taken from.
    UyeIslemleri& form() { return *qe::SceneManager::active().findComponent<UyeIslemleri>(); }
    GameSceneManager& gsm() {
        return *qe::SceneManager::active().findComponent<GameSceneManager>();
    }
    // Puts the text straight into the field, without focus or key events. The keyboard's own path
    // is driven with queueText() and queueEdit() in the Tab and Enter test.
    static void type(const qe::Ref<qe::TextInput>& in, const std::string& text) {
        in->setText(text);
    }
    // Opens the form before filling it, since opening also drops the reason left by an earlier
    // refusal. It does not submit: the caller follows with UyeOl().
    void fillSignUp(const std::string& email, const std::string& password, const std::string& again,
                    const std::string& name, const std::string& surname, const std::string& age) {
        form().OpenRegister();
        type(form().uyeOlEmail, email);
        type(form().uyeOlSifre, password);
        type(form().uyeOlSifreKontrol, again);
        type(form().Name, name);
        type(form().Surname, surname);
        type(form().Age, age);
    }
    // Settles before asking the proxy, so that a check for "nothing was sent" is not made while a
    // request is still on its way. It runs no frame, so the scene has not yet handled the reply;
    // use reply() or step() for that.
    std::vector<roundend::RecordingProxy::Seen> sent(const std::string& prefix) {
        settle();
        return proxy_->seen(prefix);
    }
    // An empty reference counts as not shown instead of crashing the test. Declaring this overload
    // hides the base class's shown(), which is why the using-declaration further down brings those
    // overloads back.
    static bool shown(const qe::ObjRef& o) { return o && o->activeInHierarchy(); }
    // The frame in which the replies to calls made outside a frame arrive.
    void reply() {
        settle();
        step();
    }
    using RoundEndTest::shown;

    // Each panel of the account console, signed out, and its signed-in view after a phone
    // sign-in; signed out again at the end.
    template <class Capture>
    void console(const std::string& number, Capture& capture) {
        // The controller is looked up once and kept by reference for the whole walk, so no step in
        // here may load another scene.
        auto& c = *qe::SceneManager::active().findComponent<quillo::accounts::AuthController>();
        qe::ui::findButtonByBinding("ConsoleScreen.Open")->click();
        capture("console-signin");
        c.PhoneSignIn_Click();
        capture("console-phone");
        c.txtPhoneNumber->setText(number);
        c.PhoneGetVerificationCode_Click();
        // The request was made outside a frame, so its answer must be settled and delivered before
        // the "sent" state can be captured.
        reply();
        capture("console-phone-sent");
        c.GotoSignIn();
        c.GotoSignUp();
        capture("console-signup");
        c.GotoSignIn();
        // Nothing has been typed into the console's e-mail sign-in by this routine, and the popup
        // captured next is its answer to that.
        c.SignIn_Click();
        capture("console-popup");
        c.Log_Click();
        capture("console-log");
        c.CloseLog_Click();
        c.ForgotPassword_Click();
        capture("console-reset");
        c.CancelResetPassword_Click();
        c.Setting_Click();
        capture("console-settings");
        c.Setting_Click();
        c.PhoneSignIn_Click();
        // The code is read only now, after the request above has been answered; any earlier and
        // the outbox might not hold it yet.
        c.txtCodeNumber->setText(smsCode(number));
        c.PhoneVerifyCode_Click();
        reply();
        steps(2);
        capture("console-signed");
        c.Logout_Click();
        reply();
        qe::ui::findButtonByBinding("ConsoleScreen.Close")->click();
        step();
    }
    // The newest code sent to a number, from the service's SMS outbox (its codes revealed).
    static std::string smsCode(const std::string& number) {
        // Runs the service's admin command on the backend's own data directory and picks the
        // newest code for this number out of its printed list. A number that each run uses alone
        // keeps codes from other runs out of the way.
        std::string out;
        quillo::server::test::runAdminOn(
            backend_->dir(), {"--data-dir", backend_->dir(), "sms", "list", "--reveal-codes"},
            &out);
        return quillo_test::newestSmsCode(out, number);
    }
};

// Each row changes one thing in an otherwise valid form and says whether a request leaves and
// whether the age hint shows. An empty age is refused without the hint, while "3.5" and "thirty"
// bring it up. Passwords are compared with case, and a single space passes as a name.
TEST_F(Home, SignUpFormIsValidatedAsWrittenAndAnInvalidOneSendsAndStoresNothing) {
    struct Case {
        const char* what;
        const char *email, *password, *again, *name, *surname, *age;
        bool sent;
        bool ageHint;
    } cases[] = {
        {"all filled", "a1@example.com", "secret12", "secret12", "Ada", "L", "30", true, false},
        {"no e-mail", "", "secret12", "secret12", "Ada", "L", "30", false, false},
        {"no password", "a2@example.com", "", "", "Ada", "L", "30", false, false},
        {"one letter's case differs", "a3@example.com", "Secret12", "secret12", "Ada", "L", "30",
         false, false},
        {"no first name", "a4@example.com", "secret12", "secret12", "", "L", "30", false, false},
        {"no last name", "a5@example.com", "secret12", "secret12", "Ada", "", "30", false, false},
        {"no age", "a6@example.com", "secret12", "secret12", "Ada", "L", "", false, false},
        {"a space is a name", "a7@example.com", "secret12", "secret12", " ", " ", "30", true,
         false},
        {"age with a fraction", "a8@example.com", "secret12", "secret12", "Ada", "L", "3.5", false,
         true},
        {"age in letters", "a9@example.com", "secret12", "secret12", "Ada", "L", "thirty", false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first row is accepted, and an accepted sign-up leaves preferences such as Age
        // behind. Without a fresh start, the hasKey() checks of the second row would find them.
        fresh();
        openHome();
        proxy_->clear();
        qe::Log::clear();
        fillSignUp(c.email, c.password, c.again, c.name, c.surname, c.age);
        form().UyeOl();
        reply();
        // A row that is sent must send exactly one request, and a row that is refused must log its
        // message exactly once, so a double submission fails here as well.
        EXPECT_EQ(sent("/v1/auth/signUp").size(), c.sent ? 1u : 0u);
        EXPECT_EQ(countLogged("Alanlar hatalı"), c.sent ? 0 : 1);
        EXPECT_EQ(shown(form().AgeHint->object()), c.ageHint);
        if (!c.sent) {
            EXPECT_FALSE(qe::Prefs::hasKey("Name"));
            EXPECT_FALSE(qe::Prefs::hasKey("Age"));
            EXPECT_TRUE(shown(form().RegissterPopup));  // nothing else changes on screen
        }
    }
    // The hint goes once the age is changed.
    type(form().Age, "35");
    // This rests on the table's last row, "thirty", having left the hint on screen. A row added at
    // the end should also expect the hint, or this check proves nothing.
    EXPECT_FALSE(shown(form().AgeHint->object()));
}

TEST_F(Home, ARefusedSignUpSaysWhyOnThePopupAndStoresNothing) {
    // Created once, ahead of the loop, so the first row depends on fresh() leaving the backend's
    // accounts in place.
    backend_->signUp("taken@example.com");
    struct Case {
        const char* email;
        const char* password;
        const char* reason;
        const char* reasonTr;
    } cases[] = {
        {"taken@example.com", "secret12",
         "An account with this e-mail already exists. Log in instead.",
         "Bu e-postayla bir hesap zaten var. Giriş yap."},
        {"not-an-address", "secret12", "That e-mail address does not look right.",
         "Bu e-posta adresi doğru görünmüyor."},
        {"short@example.com", "abc", "The password needs at least 6 characters.",
         "Şifre en az 6 karakter olmalı."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        fresh();
        openHome();
        qe::Log::clear();
        fillSignUp(c.email, c.password, c.password, "Ada", "L", "30");
        form().UyeOl();
        reply();
        EXPECT_TRUE(
            loggedStartingWith("CreateUserWithEmailAndPasswordAsync encountered an error: "));
        EXPECT_TRUE(shown(form().RegissterPopup));
        EXPECT_TRUE(shown(form().RegisterReason->object()));
        EXPECT_EQ(form().RegisterReason->text, c.reason);
        ASSERT_TRUE(qe::L10n::setLanguage("tr"));
        // The language changes while the refusal is still on screen. One frame must be enough to
        // put the same reason into Turkish, without another sign-up.
        step();
        EXPECT_EQ(form().RegisterReason->text, c.reasonTr);
        // Back to English before the next row, whose first comparison is with the English text.
        qe::L10n::setLanguage("en");
        EXPECT_FALSE(qe::Prefs::hasKey("Name"));
        EXPECT_FALSE(qe::Prefs::hasKey("Email"));
        // The password is searched for as a plain substring, so in the last row no message at all
        // may contain "abc".
        EXPECT_FALSE(loggedAnything(c.password));
        // Opening the form again starts without the old reason.
        form().CloseRegister();
        form().OpenRegister();
        EXPECT_FALSE(shown(form().RegisterReason->object()));
    }
}

TEST_F(Home, SignInNoticeSaysWhatWentWrongAndAnEmptyPasswordSendsNothing) {
    openHome();
    backend_->signUp("bo@example.com");
    proxy_->clear();

    type(form().girisEmail, "bo@example.com");
    type(form().girisSifre, "");
    form().UyeGirisi();
    seconds(2.5);
    // The account exists, so the empty password is the only thing that can keep the form from
    // sending.
    EXPECT_TRUE(sent("/v1/auth/signIn").empty());
    EXPECT_FALSE(shown(form().ErrorPopupLogin));

    // Refused again and again: the service throttles, and the notice says so.
    std::string reason;
    // The number of wrong passwords the service allows is not fixed here: the loop ends as soon as
    // the throttling text appears, and 20 tries is the upper limit. Only the first try must read
    // as a wrong password.
    for (int i = 0; i < 20 && reason != "Too many attempts. Wait a little and try again."; ++i) {
        type(form().girisSifre, "wrong-pass");
        form().UyeGirisi();
        reply();
        EXPECT_TRUE(shown(form().ErrorPopupLogin));
        reason = form().ErrorReason->text;
        if (i == 0) {
            EXPECT_EQ(reason, "Wrong password. Please try again.");
        }
        // The notice has to close by itself within this time. Waiting for that in each round also
        // means the next round's notice is a new one and not the last one still standing.
        seconds(2.1);
        EXPECT_FALSE(shown(form().ErrorPopupLogin));
    }
    EXPECT_EQ(reason, "Too many attempts. Wait a little and try again.");
    EXPECT_FALSE(loggedAnything("wrong-pass"));

    // No backend to reach.
    qe::Settings::set("BackendUrl", "http://127.0.0.1:1");
    // This is the account's right password, which leaves the missing connection as the only reason
    // to fail.
    type(form().girisSifre, "secret1");
    form().UyeGirisi();
    reply();
    EXPECT_EQ(form().ErrorReason->text, "No connection to the server. Check your internet.");
    EXPECT_TRUE(loggedStartingWith("Databese Error: Could not reach the backend"));
}

TEST_F(Home, TabAndEnterWalkTheFormsAndSubmitPasteArrivesAsTyping) {
    openHome();
    backend_->signUp("cy@example.com");
    proxy_->clear();
    UyeIslemleri& f = form();

    // Pasted text (the window inserts the clipboard as typing) loses its line break.
    qe::ui::focus(f.girisEmail.get());
    // The whole sequence is queued and handled in order within one step: the address goes into the
    // first field, Tab moves on, and the password goes into the second. The line break must be
    // dropped and not act as Enter, which would submit a half-filled form.
    qe::ui::queueText("cy@example.com\n");
    qe::ui::queueEdit(qe::ui::Edit::Tab);
    qe::ui::queueText("secret1");
    step();
    EXPECT_EQ(f.girisEmail->text(), "cy@example.com");
    EXPECT_EQ(qe::ui::focusedInput(), f.girisSifre.get());
    EXPECT_TRUE(sent("/v1/auth/signIn").empty());
    qe::ui::queueEdit(qe::ui::Edit::Enter);
    step();
    // Enter in the last field submits and also gives up the focus, so later typing does not land
    // in the password.
    EXPECT_EQ(qe::ui::focusedInput(), nullptr);
    ASSERT_EQ(sent("/v1/auth/signIn").size(), 1u);
    // sent() only settled the request; this frame lets the scene handle the reply and log the
    // sign-in.
    step();
    EXPECT_TRUE(loggedStartingWith("User signed in successfully: "));
    // The password does not wait in the field for the next player of this phone.
    EXPECT_EQ(f.girisSifre->text(), "");
    EXPECT_EQ(f.girisSifre->displayText(), "");

    // The sign-up form: Enter moves on field by field and submits from the age.
    gsm().CikisYap();
    step();
    f.OpenRegister();
    step();
    qe::ui::focus(f.uyeOlEmail.get());
    qe::ui::queueText("dee@example.com");
    // Each round presses Enter and then types, so the five Enters lead from the e-mail through
    // password, repeated password, name and surname to the age. All of it is handled by the single
    // step() after the loop.
    for (const char* next : {"secret12", "secret12", "Dee", "Ng", "27"}) {
        qe::ui::queueEdit(qe::ui::Edit::Enter);
        qe::ui::queueText(next);
    }
    step();
    // Eight bullets for the eight characters of "secret12": the field shows the length but not the
    // letters.
    EXPECT_EQ(f.uyeOlSifre->displayText(), "••••••••");
    EXPECT_EQ(f.Age->text(), "27");
    // Five Enters have only moved the focus. The sixth, pressed in the age field, is the one that
    // submits.
    EXPECT_TRUE(sent("/v1/auth/signUp").empty());
    qe::ui::queueEdit(qe::ui::Edit::Enter);
    step();
    ASSERT_EQ(sent("/v1/auth/signUp").size(), 1u);
    EXPECT_EQ(Json::parse(sent("/v1/auth/signUp")[0].body)["email"], "dee@example.com");
    step();
    // The age is stored as a number once the service has accepted the sign-up, which is why a
    // frame runs after the request was seen.
    EXPECT_EQ(qe::Prefs::getInt("Age", 0), 27);
}

// A service that answers every sign-in with an error message quoting the whole request.
class EchoingService {
  public:
    EchoingService() {
        // The pattern matches every path, but only for POST. The body is quoted in both the code
        // and the message, so a client that logs or shows either one unfiltered would reveal what
        // was typed.
        server_.Post(".*", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 400;
            res.set_content(
                Json{{"error", {{"code", "BAD " + req.body}, {"message", "you sent " + req.body}}}}
                    .dump(),
                "application/json");
        });
        // Binding happens before the thread starts, so the port is known and url() is usable as
        // soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~EchoingService() {
        // stop() makes listen_after_bind() return, which lets join() finish. Destroying a thread
        // that is still joinable would end the whole process.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(Home, NoFailureTextCarriesThePasswordOrATokenEvenFromAServiceThatEchoes) {
    EchoingService echo;
    qe::Settings::set("googleIdToken", "id-token-4711");
    qe::Settings::set("googleAccessToken", "access-token-0815");
    openHome();
    // Switched only after the scene has opened, so its start runs against the real backend and
    // just the three sign-ins below meet the echo.
    qe::Settings::set("BackendUrl", echo.url());
    qe::Log::clear();

    type(form().girisEmail, "ed@example.com");
    type(form().girisSifre, "hunter2-pass");
    form().UyeGirisi();
    fillSignUp("ed@example.com", "sign-up-pass", "sign-up-pass", "Ed", "E", "40");
    form().UyeOl();
    form().GoogleLogin();
    reply();
    step();
    // These three show that each attempt did fail and was logged. Without them, the search for
    // secrets below could pass on an empty log.
    EXPECT_TRUE(loggedStartingWith("Databese Error: "));
    EXPECT_TRUE(loggedStartingWith("CreateUserWithEmailAndPasswordAsync encountered an error: "));
    EXPECT_TRUE(loggedStartingWith("SignInWithCredentialAsync encountered an error: "));
    for (const char* secret :
         {"hunter2-pass", "sign-up-pass", "id-token-4711", "access-token-0815"}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(loggedAnything(secret));
        EXPECT_EQ(form().ErrorReason->text.find(secret), std::string::npos);
        EXPECT_EQ(form().RegisterReason->text.find(secret), std::string::npos);
    }
    // The e-mail was quoted back and may stay: only secrets are taken out.
    EXPECT_EQ(form().ErrorReason->text, "Could not log in. Please try again.");
}

TEST_F(Home, GoogleLoginSendsTheConfiguredCredentialAndTheServiceDecides) {
    // Both tokens are set before the scene opens, because the card decides from them whether to
    // offer the button.
    qe::Settings::set("googleIdToken", "id-token-1");
    qe::Settings::set("googleAccessToken", "access-token-1");
    openHome();
    // The card offers the button only where tokens are configured.
    EXPECT_NE(qe::ui::findButtonByBinding("UyeIslemleri.GoogleLogin"), nullptr);
    proxy_->clear();
    qe::Log::clear();
    form().GoogleLogin();
    reply();
    auto calls = sent("/v1/auth/google");
    ASSERT_EQ(calls.size(), 1u);
    Json body = Json::parse(calls[0].body);
    EXPECT_EQ(body["idToken"], "id-token-1");
    EXPECT_EQ(body["accessToken"], "access-token-1");
    step();
    // Whatever the service answers, the player is signed in only when it accepts.
    bool in = quillo::backend::Auth::defaultInstance().currentUser() != nullptr;
    // The two comparisons tie each log message to the sign-in state, so the test holds whichever
    // way the backend answers. It fails if both messages appear, if neither does, or if the wrong
    // one does.
    EXPECT_EQ(in, loggedStartingWith("User signed in successfully: "));
    EXPECT_EQ(!in, loggedStartingWith("SignInWithCredentialAsync encountered an error: "));
}

// With no browser to open, the Google sign-in says so in words the player reads, with a way
// back; the status lines keep the client's own text.
TEST_F(Home, AGoogleSignInWithoutABrowserSaysSoAndCanBeClosed) {
    qe::Settings::set("GoogleSignIn.Issuer",
                      "http://127.0.0.1:" + std::to_string(backend_->port()) + "/v1/devidp");
    // Replaces the opening of a browser with a function that reports failure, so no window appears
    // and the error path is taken.
    quillo::googlesignin::GoogleSignIn::setBrowser([](const std::string&) { return false; });
    openHome();
    qe::ui::findButtonByBinding("GoogleScreen.Open")->click();
    step();
    auto& g = *qe::SceneManager::active().findComponent<quillo::accounts::GoogleSignin>();
    g.OnSignIn();
    EXPECT_TRUE(shown(g.SignInProgress));
    EXPECT_EQ(g.SignInProgressText->text, qe::L10n::text("Googlesigninwaiting"));
    // The failure arrives some frames after OnSignIn(). The button's word changing to CLOSE marks
    // the end of the attempt; 300 frames is the limit, after which the checks below report what is
    // missing.
    for (int i = 0; i < 300 && g.SignInProgressButton->wordId != "CLOSE"; ++i) step();
    EXPECT_TRUE(shown(g.SignInProgress));
    EXPECT_EQ(g.SignInProgressText->text, qe::L10n::text("Browsernotopened"));
    EXPECT_EQ(g.SignInProgressButton->text, qe::L10n::text("CLOSE"));
    EXPECT_FALSE(shown(g.SignInSpinner));
    EXPECT_NE(g.statusText->text.find("Got Error: InternalError the browser could not be opened"),
              std::string::npos)
        << g.statusText->text;
    g.CloseSignIn();
    EXPECT_FALSE(shown(g.SignInProgress));
}

TEST_F(Home, WithoutConfiguredTokensThereIsNoGoogleButton) {
    openHome();
    EXPECT_EQ(qe::ui::findButtonByBinding("UyeIslemleri.GoogleLogin"), nullptr);
}

TEST_F(Home, SignInAnywhereClosesBothPopups) {
    openHome();
    backend_->signUp("fi@example.com");
    form().OpenRegister();
    step();
    ASSERT_TRUE(shown(form().RegissterPopup));
    // Signs in directly through Auth and not through the form, so the popups must be closing in
    // answer to the changed sign-in state and not to a button.
    auto t = quillo::backend::Auth::defaultInstance().signInWithEmailAndPasswordAsync(
        "fi@example.com", "secret1");
    pumpUntil([&] { return t.ready(); });
    EXPECT_FALSE(shown(form().RegissterPopup));
    EXPECT_FALSE(shown(form().LoginPopup));
}

TEST_F(Home, ANewRecordThatCannotBeWrittenIsReadOnceMoreAndNoMore) {
    // A first name far over the service's body limit: the creating write is refused.
    qe::Prefs::setString("Name", std::string(300000, 'x'));
    // nullptr gives an account without a record, which makes the home scene try to create one.
    roundend::Player p = signedIn(nullptr);
    openHome();
    seconds(1);
    // Opening the scene has already gone through a load, so its requests and messages are cleared
    // and the counts below belong to the single VeriCekmee() call.
    proxy_->clear();
    qe::Log::clear();
    gsm().VeriCekmee();
    seconds(0.5);
    EXPECT_EQ(sent("/v1/db/OyunVerileri/" + p.uid).size(), 3u);  // read, write, read
    EXPECT_EQ(countLogged("Boş"), 1);
    EXPECT_TRUE(loggedStartingWith("The new player record could not be read back"));
    // The ticket count stays blank: no number is made up for a record that could not be read.
    EXPECT_EQ(gsm().TicketCount->text, "");
}

TEST_F(Home, UnreadableRecordIsAskedForAgainAtTwoFiveEightAndElevenSeconds) {
    // The record is a JSON string where an object is expected, so the request itself succeeds and
    // only its content is unusable.
    roundend::Player p = signedIn(Json("not a record"));
    // openHome() is not used here because its 1.2 seconds would pass outside the timetable checked
    // below.
    qe::SceneManager::load("home");
    step();
    const std::string path = "/v1/db/OyunVerileri/" + p.uid;
    auto reads = [&] {
        // Only GET requests count, so a write to the same path would not be taken for a retry.
        int n = 0;
        for (auto& s : sent(path))
            if (s.method == "GET") ++n;
        return n;
    };
    // Before the first frame, and one second after enabling.
    seconds(1.9);
    EXPECT_EQ(reads(), 2);
    EXPECT_EQ(countLogged("Database Hata"), 2);
    struct Check {
        double at;
        int reads;
    } checks[] = {{2.1, 3}, {4.9, 3}, {5.1, 4}, {7.9, 4}, {8.1, 5}, {10.9, 5}, {11.1, 6}, {16, 6}};
    double now = 1.9;
    for (auto& c : checks) {
        // The times in the table are absolute, so only the difference is run: from 1.9 to 2.1 is
        // 0.2 seconds, then 2.8 more to reach 4.9.
        seconds(c.at - now);
        now = c.at;
        EXPECT_EQ(reads(), c.reads) << "at " << c.at << " s";
    }
    EXPECT_EQ(gsm().TicketCount->text, "");
}

TEST_F(Home, TheFirstLoadTellsTheServiceTheAppLanguageOnceAndMailsFollowIt) {
    ASSERT_TRUE(qe::L10n::setLanguage("tr"));
    roundend::Player p = signedIn(playerRecord(4));
    openHome();
    seconds(2);
    EXPECT_EQ(qe::Prefs::getInt("AppLanguage", 0), 1);
    auto told = sent("/v1/auth/update");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(Json::parse(told[0].body)["language"], "tr");
    EXPECT_EQ(gsm().NameSurname->text, "Merhaba, Ada Lovelace");

    gsm().VeriCekmee();
    seconds(1);
    // The proxy was not cleared, so still seeing one request means that the second load sent no
    // update of its own.
    EXPECT_EQ(sent("/v1/auth/update").size(), 1u);

    // The account keeps it: a reset asked for from anywhere, naming no language, is in Turkish.
    ASSERT_EQ(backend_->post("/v1/auth/sendReset", {{"email", p.email}}).status, 200);
    auto mails =
        quillo::server::openStore("sqlite:" + backend_->dir() + "/backend.sqlite")->mails();
    // Asserted and not just expected, because back() on an empty list is undefined.
    ASSERT_FALSE(mails.empty());
    EXPECT_EQ(mails.back().recipient, p.email);
    EXPECT_EQ(mails.back().language, "tr");
}

TEST_F(Home, EveryRefusalHasWordsInBothLanguages) {
    using quillo::accounts::Refusal;
    struct Case {
        Refusal r;
        const char* signIn;
        const char* signUp;
    } cases[] = {
        {{"INVALID_PASSWORD", 401}, "Wrongpassword", "Signupfailed"},
        {{"EMAIL_NOT_FOUND", 404}, "Noaccountwiththisemail", "Signupfailed"},
        {{"TOO_MANY_ATTEMPTS_TRY_LATER", 429}, "Toomanyattempts", "Toomanyattempts"},
        {{"THROTTLED", 429}, "Toomanyattempts", "Toomanyattempts"},
        {{"TOO_MANY_SIGN_UPS_AT_ONCE", 503}, "Toomanyattempts", "Toomanyattempts"},
        {{"NETWORK_ERROR", 0}, "Noconnection", "Noconnection"},
        {{"EMAIL_EXISTS", 409}, "Loginfailed", "Emailinuse"},
        {{"INVALID_EMAIL", 400}, "Invalidemail", "Invalidemail"},
        {{"WEAK_PASSWORD", 400}, "Loginfailed", "Weakpassword"},
        {{"CANCELED", 0}, "Loginfailed", "Signupfailed"},
        {{"HTTP_500", 500}, "Loginfailed", "Signupfailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r.code);
        EXPECT_EQ(quillo::accounts::signInRefusalWord(c.r), c.signIn);
        EXPECT_EQ(quillo::accounts::signUpRefusalWord(c.r), c.signUp);
        for (const char* word : {c.signIn, c.signUp}) {
            // Getting the key itself back is taken as a missing text. The Turkish text must also
            // differ from the English one, which catches a word that was left untranslated.
            EXPECT_NE(qe::L10n::textIn("en", word), word);
            EXPECT_NE(qe::L10n::textIn("tr", word), qe::L10n::textIn("en", word));
        }
    }
}

// The leaderboards show the player by the profile's name once the profile has loaded and the
// games service has signed in.
TEST_F(Home, TheGamesServiceNamesThePlayerAsTheProfileDoes) {
    signInGames();
    auto& games = quillo::games::PlayGamesPlatform::instance();
    // Makes sure the name is not already the expected one, or the wait below would end at once and
    // prove nothing.
    ASSERT_NE(games.localUser().userName(), "Ada Lovelace");
    signedIn(playerRecord(7));
    openHome();
    for (int i = 0; i < 600 && games.localUser().userName() != "Ada Lovelace"; ++i) step();
    EXPECT_EQ(games.localUser().userName(), "Ada Lovelace");
    // The name reaches the games service, but it must not appear in the log.
    for (auto& l : qe::Log::all()) EXPECT_EQ(l.text.find("Lovelace"), std::string::npos) << l.text;
}

// The profile deletes the account only once asked and the password typed again: a wrong one
// deletes nothing; the right one removes the account with this installation's games player,
// and the device is signed out.
TEST_F(Home, TheProfileDeletesTheAccountAfterItsConfirmationAndThePasswordAgain) {
    using quillo::backend::Auth;
    roundend::Player p = signedIn(playerRecord(7));
    openHome();
    auto store = quillo::server::openStore(backend_->storeUrl());
    // The games player is attached to the account some time after the scene opens. The test waits
    // for it, since otherwise the later check that it was removed would have nothing to show.
    for (int i = 0; i < 600 && store->gamesPlayersOf(p.uid).empty(); ++i) step();
    ASSERT_EQ(store->gamesPlayersOf(p.uid).size(), 1u) << "the games player follows the account";

    auto click = [](const char* binding) {
        qe::Button* b = qe::ui::findButtonByBinding(binding);
        // ASSERT_NE leaves only this lambda: a missing button is reported and not clicked, and the
        // test then goes on.
        ASSERT_NE(b, nullptr) << binding;
        b->click();
    };
    // Settles and steps in turn, because a deletion takes several requests, each answered in a
    // later frame. It gives up silently after 600 rounds, so a check must follow each use.
    auto until = [&](auto done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            settle();
            step();
        }
    };
    click("GameSceneProfile.Open");
    steps(3);
    auto& profile = *qe::SceneManager::active().findComponent<GameSceneProfile>();
    click("GameSceneProfile.OpenDelete");
    step();
    ASSERT_TRUE(shown(profile.DeletePopup));
    EXPECT_TRUE(profile.DeletePassword->object().activeInHierarchy());

    click("GameSceneProfile.CancelDelete");
    step();
    EXPECT_FALSE(shown(profile.DeletePopup));
    click("GameSceneProfile.OpenDelete");
    type(profile.DeletePassword, "not-the-one");
    click("GameSceneProfile.ConfirmDelete");
    until([&] { return profile.DeleteReason->object().activeInHierarchy(); });
    EXPECT_EQ(profile.DeleteReason->wordId, "Wrongpassword");
    ASSERT_NE(Auth::defaultInstance().currentUser(), nullptr);
    EXPECT_EQ(backend_->get("/v1/auth/me", p.token).status, 200) << "nothing was deleted";
    // The password is checked before any deletion is asked for: a wrong one stops there and the
    // delete request does not go out.
    EXPECT_TRUE(sent("/v1/auth/delete").empty());

    type(profile.DeletePassword, "secret1");
    click("GameSceneProfile.ConfirmDelete");
    until([] { return Auth::defaultInstance().currentUser() == nullptr; });
    EXPECT_EQ(Auth::defaultInstance().currentUser(), nullptr) << "signed out with the account";
    EXPECT_FALSE(shown(profile.DeletePopup));
    // The token that was good for a 200 above is now refused, so the session has ended on the
    // service too and not just on the device.
    EXPECT_EQ(backend_->get("/v1/auth/me", p.token).status, 401);
    EXPECT_FALSE(store->userByEmail(p.email));
    EXPECT_TRUE(store->gamesPlayersOf(p.uid).empty());
    EXPECT_FALSE(store->readTree("OyunVerileri/" + p.uid, {"OyunVerileri", p.uid}, 2));
    for (auto& l : qe::Log::all())
        for (const char* secret : {"secret1", "not-the-one"})
            EXPECT_EQ(l.text.find(secret), std::string::npos) << l.text;

    // Each refusal the deletion can meet has its words in both languages.
    using quillo::accounts::Refusal;
    for (const Refusal& r :
         {Refusal{"INVALID_PASSWORD", 401}, Refusal{"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", 403},
          Refusal{"TOO_MANY_ATTEMPTS_TRY_LATER", 429}, Refusal{"NETWORK_ERROR", 0},
          Refusal{"HTTP_500", 500}}) {
        std::string word = quillo::accounts::deletionRefusalWord(r);
        EXPECT_NE(qe::L10n::textIn("en", word), word) << r.code;
        EXPECT_NE(qe::L10n::textIn("tr", word), qe::L10n::textIn("en", word)) << r.code;
    }
}

// The account screens and the account console, in both languages, signed out and in, pass the
// layout check at 720×1280 and 1080×2400; with QUILLO_CAPTURE_DIR set they are written there,
// to look at or to compare before and after a change.
TEST_F(Home, EveryAccountScreenIsCaptured) {
    // Null when the variable is not set. The screens are then still walked and checked for layout,
    // but no pictures are written.
    const char* dir = std::getenv("QUILLO_CAPTURE_DIR");
    qe::render::Presenter presenter;
    for (const char* lang : {"en", "tr"}) {
        fresh();
        ASSERT_TRUE(qe::L10n::setLanguage(lang));
        auto capture = [&](const std::string& name) {
            // Runs a frame first, so that callers can capture right after a click without stepping
            // themselves.
            step();
            quillo_test::expectLayoutFits("account-" + name);
            if (!dir) return;
            // One picture per size, with screen, language and size in its name, such as
            // account-profile-tr-1080x2400.png.
            for (auto [w, h] : quillo_test::kPhoneSizes)
                EXPECT_EQ(
                    presenter.screenshot(qe::SceneManager::active(),
                                         std::string(dir) + "/account-" + name + "-" + lang + "-" +
                                             std::to_string(w) + "x" + std::to_string(h) + ".png",
                                         w, h),
                    "");
        };
        qe::Prefs::setString("Country", "Türkiye");
        qe::Prefs::setString("City", "İzmir");
        openHome();
        capture("signin");
        // Each language has a phone number of its own, and further down an e-mail of its own,
        // because the backend keeps its accounts from one round to the next. A repeated address
        // would be refused as taken.
        console(std::string(lang) == "en" ? "+905551230001" : "+905551230002", capture);
        type(form().girisEmail, "nobody@example.com");
        type(form().girisSifre, "whatever1");
        form().UyeGirisi();
        reply();
        capture("signin-refused");
        // Lets the sign-in notice close by itself, so that it does not cover the sign-up captures.
        seconds(2.1);
        // One form passes through three states. Age "3.5" stops it on the device with the hint;
        // with "36" it is sent and refused for the three-letter password; with "secret12" it is
        // accepted.
        fillSignUp(std::string("ada.") + lang + "@example.com", "abc", "abc", "Ada", "Lovelace",
                   "3.5");
        form().UyeOl();
        capture("signup-age");
        type(form().Age, "36");
        form().UyeOl();
        reply();
        capture("signup-refused");
        type(form().uyeOlSifre, "secret12");
        type(form().uyeOlSifreKontrol, "secret12");
        form().UyeOl();
        reply();
        seconds(1.2);
        capture("information");
        qe::Button* open = qe::ui::findButtonByBinding("GameSceneProfile.Open");
        ASSERT_NE(open, nullptr);
        open->click();
        steps(3);
        capture("profile");
        qe::ui::findButtonByBinding("GameSceneProfile.OpenDelete")->click();
        capture("profile-delete");
        qe::ui::findButtonByBinding("GameSceneProfile.CancelDelete")->click();
        gsm().CikisYap();
        // With the probe address unreachable, the scene must find itself offline when it starts,
        // so it is set before loading. The sign-out comes first, so the capture shows the
        // signed-out screen.
        qe::Settings::set("ProbeUrl", "http://127.0.0.1:1/");
        qe::SceneManager::load("home");
        step();
        seconds(1.5);
        capture("offline");
        form().CloseNointernet();
    }
}

}  // namespace
