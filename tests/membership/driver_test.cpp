// The home scene's membership, player data and profile in the real game, driven through the
// automation driver against its embedded backend.
#include <algorithm>

#include "common/GameProcess.h"
#include "common/Service.h"
#include "server/store/Open.h"

using quillo_test::GameProcess;
using quillo_test::Service;
using Json = GameProcess::Json;

namespace {

// The same password the service client uses, so an account made through the client can sign in on
// the device.
constexpr const char* kPassword = Service::kPassword;

// The game, with every log line it wrote kept (the driver hands each line out once).
class Game : public GameProcess {
  public:
    using GameProcess::GameProcess;
    // Fetches the new lines and appends them to those kept, so each call sees the whole log so
    // far. The reference is to the kept list itself, which grows with the next call.
    const std::vector<std::pair<std::string, std::string>>& lines() {
        Json reply = send({{"cmd", "log"}});
        for (auto& l : reply["lines"]) kept_.emplace_back(l["level"], l["text"]);
        return kept_;
    }
    // Counts lines whose whole text matches, whereas logged() below is content with a matching
    // beginning.
    int count(const std::string& text) {
        auto& all = lines();
        return int(
            std::count_if(all.begin(), all.end(), [&](auto& l) { return l.second == text; }));
    }
    bool logged(const std::string& prefix) {
        for (auto& l : lines())
            if (l.second.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::string url() {
        // The prefix is 20 characters long with its last space, so the rest of the line is the
        // address. Change both together.
        for (auto& l : lines())
            if (l.second.rfind("Embedded backend at ", 0) == 0) return l.second.substr(20);
        return {};
    }
    Json prefs() { return send({{"cmd", "prefs"}})["prefs"]; }
    bool shown(const std::string& field) { return get(field)["active"]; }
    // A field without a text reads as empty, so a check for an empty text does not prove that the
    // field has one.
    std::string text(const std::string& field) { return get(field).value("text", ""); }
    void type(const std::string& field, const std::string& t) {
        send({{"cmd", "type"}, {"field", field}, {"text", t}});
    }
    void click(const std::string& binding) { send({{"cmd", "click"}, {"binding", binding}}); }

  private:
    std::vector<std::pair<std::string, std::string>> kept_;
};

// Waits frame by frame (at most `limit`) until the home scene is the active one.
void untilHome(Game& g, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
        // Looks before it runs a frame, so a scene that is already open costs no game time. The
        // timed tests count from that point.
        if (g.send({{"cmd", "scene"}})["scene"] == "home") return;
        g.frames(1);
    }
    // FAIL() leaves this function only; the calling test goes on with the failure recorded.
    FAIL() << "the home scene did not open";
}

// The home scene open and done with its start-up calls; a client of the game's backend beside.
Service homeReady(Game& g) {
    untilHome(g);
    // Long enough for the start-up calls to finish: the offline test below sees the loading popup
    // gone after 1.3 seconds.
    g.advance(1.5);
    return Service(g.url());
}

// Runs a single frame after the tap. Tests that need the player's data to be loaded run more
// frames themselves.
void signInOnTheDevice(Game& g, const std::string& email, const std::string& password = kPassword) {
    g.type("UyeIslemleri.girisEmail", email);
    g.type("UyeIslemleri.girisSifre", password);
    g.click("UyeIslemleri.UyeGirisi");
    g.frames(1);
}

// Types the answers into the sign-up form, the password twice.
void fillSignUpForm(Game& g, const std::string& email, const std::string& name,
                    const std::string& surname, const std::string& age) {
    g.type("UyeIslemleri.uyeOlEmail", email);
    g.type("UyeIslemleri.uyeOlSifre", kPassword);
    g.type("UyeIslemleri.uyeOlSifreKontrol", kPassword);
    g.type("UyeIslemleri.Name", name);
    g.type("UyeIslemleri.Surname", surname);
    g.type("UyeIslemleri.Age", age);
}

// Names in the order the record returns them. The whole list is compared, so an added, missing or
// moved member fails the test.
const std::vector<std::string> kMembers = {
    "KullaniciIsim", "eposta",      "Name",       "Surname",    "Country",    "City",
    "PhoneNumber",   "Twitter",     "Instagram",  "Telegram",   "OpenSea",    "exp",
    "ticket",        "level",       "Age",        "crateOne",   "crateTwo",   "crateThree",
    "crateFour",     "crateFive",   "crateSix",   "crateSeven", "crateEight", "crateNine",
    "crateTen",      "crateEleven", "crateTwelve"};

}  // namespace

TEST(MembershipDriven, SignUpStoresTheAnswersLoadsASecondLaterAndCreatesTheRecord) {
    Game g;
    Service api = homeReady(g);
    // What the start-up scene's country lookup leaves for the new record.
    g.send({{"cmd", "setpref"}, {"key", "Country"}, {"text", "Türkiye"}});
    // Both values are set before the sign-up, because the record made later takes its country and
    // city from these preferences.
    g.send({{"cmd", "setpref"}, {"key", "City"}, {"text", "İzmir"}});

    g.click("UyeIslemleri.OpenRegister");
    g.frames(1);
    ASSERT_TRUE(g.shown("UyeIslemleri.RegissterPopup"));
    fillSignUpForm(g, "ada@example.com", "Ada", "Lovelace", "36");
    g.click("UyeIslemleri.UyeOl");
    g.frames(1);  // the account is made; the answers are stored before any load

    Json prefs = g.prefs();
    EXPECT_EQ(prefs["Name"], "Ada");
    EXPECT_EQ(prefs["Surname"], "Lovelace");
    EXPECT_EQ(prefs["Email"], "ada@example.com");
    EXPECT_EQ(prefs["Age"], 36);
    EXPECT_TRUE(g.logged("User created successfully: "));
    EXPECT_FALSE(g.shown("UyeIslemleri.RegissterPopup"));
    EXPECT_EQ(g.count("Boş"), 0);

    // The load is a delayed call one second after the sign-up completed.
    g.frames(59);
    // With the frame after the tap this makes sixty, one second at 60 frames a second, and the
    // load has not run yet.
    EXPECT_EQ(g.count("Boş"), 0);
    g.frames(2);
    // The line appears when the load finds no record for the player, so one line means one new
    // record.
    EXPECT_EQ(g.count("Boş"), 1);
    g.frames(3);  // write, read again
    EXPECT_EQ(g.text("GameSceneManager.TicketCount"), "3");
    EXPECT_EQ(g.text("GameSceneManager.NameSurname"), "Hi, Ada Lovelace");

    // A second sign-in, through the client, reads what the service stored rather than what the
    // screen shows.
    auto ada = api.signIn("ada@example.com");
    Json record = Json::parse(api.get("OyunVerileri/" + ada.uid, ada.token));
    std::vector<std::string> members;
    for (auto& [k, v] : record.items()) members.push_back(k);
    // Compares names and order at once, before the values are looked at one by one.
    EXPECT_EQ(members, kMembers);
    EXPECT_EQ(record["eposta"], "ada@example.com");
    EXPECT_EQ(record["Name"], "Ada");
    EXPECT_EQ(record["Surname"], "Lovelace");
    EXPECT_EQ(record["Country"], "Türkiye");
    EXPECT_EQ(record["City"], "İzmir");
    EXPECT_EQ(record["Age"], 36);
    EXPECT_EQ(record["ticket"], 3);
    EXPECT_EQ(record["level"], 1);
    EXPECT_EQ(record["exp"], 0);
    EXPECT_EQ(record["PhoneNumber"], "");
    EXPECT_EQ(record["crateTwelve"], 0);

    // The information card's retries find the ticket text filled and ask for nothing more.
    g.advance(12);
    // Still one after twelve more seconds, so no later load took the player for a new one.
    EXPECT_EQ(g.count("Boş"), 1);
    EXPECT_EQ(g.prefs()["AppLanguage"], 1);
    EXPECT_EQ(g.quit(), 0);
}

TEST(MembershipDriven, WrongPasswordShowsTheNoticeForTwoSecondsEmptyPasswordSendsNothing) {
    Game g;
    Service api = homeReady(g);
    api.signUp("bo@example.com");

    signInOnTheDevice(g, "bo@example.com", "not-the-password");
    EXPECT_TRUE(g.shown("UyeIslemleri.ErrorPopupLogin"));
    EXPECT_EQ(g.text("UyeIslemleri.ErrorReason"), "Wrong password. Please try again.");
    EXPECT_TRUE(g.logged("Databese Error: the password is wrong (INVALID_PASSWORD)"));
    // The password typed must not turn up in the log, whatever the line and its level.
    for (auto& l : g.lines()) EXPECT_EQ(l.second.find("not-the-password"), std::string::npos);
    // 1.9 and then 0.15 seconds stand on either side of the two-second limit, so a notice that
    // closes too early fails as surely as one that stays.
    g.advance(1.9);
    EXPECT_TRUE(g.shown("UyeIslemleri.ErrorPopupLogin"));
    g.advance(0.15);
    EXPECT_FALSE(g.shown("UyeIslemleri.ErrorPopupLogin"));
    EXPECT_TRUE(g.shown("UyeIslemleri.LoginPopup"));

    // No account with that address: said in words.
    signInOnTheDevice(g, "nobody@example.com");
    EXPECT_EQ(g.text("UyeIslemleri.ErrorReason"), "There is no account with this e-mail.");
    // Lets the second notice close first; otherwise the empty password below could not be shown to
    // raise none.
    g.advance(2.2);

    // The log is counted before the tap and again after 2.5 seconds: an attempt that was refused
    // would have added a line.
    size_t before = g.lines().size();
    signInOnTheDevice(g, "bo@example.com", "");
    g.advance(2.5);
    EXPECT_FALSE(g.shown("UyeIslemleri.ErrorPopupLogin"));
    EXPECT_EQ(g.lines().size(), before);
    EXPECT_TRUE(g.shown("UyeIslemleri.LoginPopup"));
    EXPECT_EQ(g.quit(), 0);
}

TEST(MembershipDriven, OfflineHomeEndsWithTheNoticeAndTheHomePanelAfterAboutOnePointFourSeconds) {
    // Nothing is expected to listen on port 1 of the loopback address, so the probe fails without
    // any outside network.
    Game g({"--set", "ProbeUrl=http://127.0.0.1:1/"});
    untilHome(g);  // the scene opened in the frame that just ran
    g.frames(1);
    EXPECT_TRUE(g.shown("UyeIslemleri.LoadingPopup"));
    EXPECT_FALSE(g.shown("UyeIslemleri.Nointernet"));
    // The notice and the home panel are already open while the loading popup still covers them; it
    // closes only in the next 0.2 seconds.
    g.advance(1.1);
    EXPECT_TRUE(g.shown("UyeIslemleri.Nointernet"));
    EXPECT_TRUE(g.shown("UyeIslemleri.Home"));
    EXPECT_TRUE(g.shown("UyeIslemleri.LoadingPopup"));
    g.advance(0.2);  // 1.3 s
    EXPECT_FALSE(g.shown("UyeIslemleri.LoadingPopup"));
    g.advance(0.15);  // 1.45 s
    EXPECT_TRUE(g.shown("UyeIslemleri.Nointernet"));
    EXPECT_TRUE(g.shown("UyeIslemleri.Home"));
    EXPECT_FALSE(g.shown("UyeIslemleri.LoadingPopup"));
    Json cards = g.get("UyeIslemleri.GameCards");
    // The field may be absent or carry no active flag, so it is checked only where there is one to
    // read.
    if (cards.is_object() && cards.contains("active")) {
        EXPECT_FALSE(cards["active"]);
    }
    // The failed probe leaves 0 here, the value that stands for offline.
    EXPECT_EQ(g.prefs()["internetkontrol"], 0);
    g.click("UyeIslemleri.CloseNointernet");
    g.frames(1);
    EXPECT_FALSE(g.shown("UyeIslemleri.Nointernet"));
    EXPECT_EQ(g.quit(), 0);
}

TEST(MembershipDriven, SignOutBringsTheSignInCardBackWithTheTextsUnchanged) {
    Game g;
    Service api = homeReady(g);
    auto cy = api.signUp("cy@example.com");
    // The record exists before the device signs in, so the load shows it instead of making a new
    // one. Twelve tickets cannot be mistaken for the three a new record starts with.
    api.put("OyunVerileri/" + cy.uid,
            {{"Name", "Cy"}, {"Surname", "Ng"}, {"ticket", 12}, {"Twitter", "@cy"}}, cy.token);
    signInOnTheDevice(g, cy.email);
    g.frames(3);
    EXPECT_TRUE(g.logged("User signed in successfully: "));
    EXPECT_FALSE(g.shown("UyeIslemleri.LoginPopup"));
    EXPECT_TRUE(g.shown("UyeIslemleri.UserInformation"));
    // A copy of the fields as they stood while signed in, to hold against those after the
    // sign-out.
    Json before = g.fields("GameSceneManager");
    EXPECT_EQ(before["TicketCount"]["text"], "12");
    EXPECT_EQ(before["UserID"]["text"], cy.uid);

    g.click("GameSceneManager.CikisYap");
    g.frames(2);  // a frame holds at most one physics step at 60 frames a second
    EXPECT_TRUE(g.shown("UyeIslemleri.LoginPopup"));
    EXPECT_FALSE(g.shown("UyeIslemleri.UserInformation"));
    Json after = g.fields("GameSceneManager");
    // The old player's texts stay on the fields after the sign-out, so a filled text is no sign
    // that someone is signed in.
    for (const char* t : {"TicketCount", "UserID", "NameSurname", "Twitter", "EmailValue"})
        EXPECT_EQ(after[t]["text"], before[t]["text"]) << t;
    EXPECT_EQ(g.quit(), 0);
}

TEST(MembershipDriven, ProfileEditorsWriteOneChildAsTextAndShowItTwoSecondsLater) {
    Game g;
    Service api = homeReady(g);
    auto di = api.signUp("di@example.com");
    // The age is stored as a number here, while the editor below replaces it with text; the screen
    // has to show both forms.
    api.put("OyunVerileri/" + di.uid, {{"Name", "Di"}, {"ticket", 3}, {"Age", 20}}, di.token);
    signInOnTheDevice(g, di.email);
    g.frames(3);
    g.click("GameSceneProfile.Open");
    g.frames(3);
    ASSERT_TRUE(g.shown("GameSceneManager.isimDegisInput"));
    EXPECT_EQ(g.text("GameSceneProfile.Age"), "20");
    const std::string node = "OyunVerileri/" + di.uid;

    g.type("GameSceneProfile.TwitterInput", "@di_plays");
    g.click("GameSceneProfile.TwitterChance");
    g.frames(1);
    // The answer is raw JSON, so the quotes are part of the value and prove that it was stored as
    // text.
    EXPECT_EQ(api.get(node + "/Twitter", di.token), "\"@di_plays\"");
    EXPECT_TRUE(g.shown("GameSceneProfile.Loading"));
    g.advance(1.9);
    // The value is stored at once, but the screen keeps the old text until the reload two seconds
    // after the tap.
    EXPECT_EQ(g.text("GameSceneProfile.Twitter"), "");
    g.advance(0.15);
    EXPECT_EQ(g.text("GameSceneProfile.Twitter"), "@di_plays");
    g.advance(0.5);
    // By now about 2.57 seconds have passed since the tap, and the overlay closes at about 2.5,
    // after the new text is in place.
    EXPECT_FALSE(g.shown("GameSceneProfile.Loading"));

    g.type("GameSceneProfile.AgeInput", "41");
    g.click("GameSceneProfile.AgeChance");
    g.advance(2.6);
    // The quotes show that the number 20 has become the text 41.
    EXPECT_EQ(api.get(node + "/Age", di.token), "\"41\"");
    EXPECT_EQ(g.text("GameSceneProfile.Age"), "41");
    EXPECT_EQ(g.text("GameSceneManager.AgeValue"), "41");

    // An age that is not a whole number is refused with the hint; nothing is written.
    g.type("GameSceneProfile.AgeInput", "4l");
    g.click("GameSceneProfile.AgeChance");
    g.frames(1);
    EXPECT_TRUE(g.shown("GameSceneProfile.AgeHint"));
    EXPECT_TRUE(g.shown("GameSceneProfile.Loading"));
    g.advance(2.6);
    EXPECT_EQ(api.get(node + "/Age", di.token), "\"41\"");

    // The same handle as shown, or nothing typed: nothing is written, the overlay still shows.
    api.put(node + "/Twitter", "@elsewhere", di.token);
    g.type("GameSceneProfile.TwitterInput", "@di_plays");
    g.click("GameSceneProfile.TwitterChance");
    g.frames(1);
    EXPECT_TRUE(g.shown("GameSceneProfile.Loading"));
    g.advance(2.6);
    EXPECT_EQ(api.get(node + "/Twitter", di.token), "\"@elsewhere\"");
    EXPECT_EQ(g.text("GameSceneProfile.Twitter"), "@elsewhere");
    // The same trick with a new value: an empty input must leave it standing.
    api.put(node + "/Twitter", "@again", di.token);
    g.type("GameSceneProfile.TwitterInput", "");
    g.click("GameSceneProfile.TwitterChance");
    g.frames(1);
    EXPECT_TRUE(g.shown("GameSceneProfile.Loading"));
    g.advance(2.4);
    // One frame and 2.4 seconds after the tap the overlay still shows, and 0.15 seconds later it
    // is gone, which puts its end at about 2.5.
    EXPECT_TRUE(g.shown("GameSceneProfile.Loading"));
    g.advance(0.15);
    EXPECT_FALSE(g.shown("GameSceneProfile.Loading"));
    EXPECT_EQ(api.get(node + "/Twitter", di.token), "\"@again\"");

    // The user name: written as text, not reloaded.
    g.type("GameSceneManager.isimDegisInput", "dee");
    g.click("GameSceneManager.IsimGuncelle");
    g.frames(1);
    EXPECT_EQ(api.get(node + "/KullaniciIsim", di.token), "\"dee\"");
    EXPECT_EQ(g.quit(), 0);
}

TEST(MembershipDriven, TicketAsTextOrAsNumberShowsTheSame) {
    Game g;
    Service api = homeReady(g);
    struct Case {
        const char* email;
        // Held as JSON, so the first case stores the text 7 and the second the number 7.
        Json ticket;
    } cases[] = {{"text@example.com", "7"}, {"number@example.com", 7}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.email);
        auto a = api.signUp(c.email);
        api.put("OyunVerileri/" + a.uid, {{"Name", "T"}, {"ticket", c.ticket}}, a.token);
        signInOnTheDevice(g, c.email);
        g.frames(3);
        // Texts outlive a sign-out, so the ticket alone could be left over from the first account.
        // The uid proves that this player's data was loaded.
        EXPECT_EQ(g.text("GameSceneManager.UserID"), a.uid);
        EXPECT_EQ(g.text("GameSceneManager.TicketCount"), "7");
        g.click("GameSceneManager.CikisYap");
        g.frames(2);
    }
    // Both records were there before the sign-in, so no load should have had to make one.
    EXPECT_EQ(g.count("Boş"), 0);
    EXPECT_EQ(g.quit(), 0);
}

TEST(MembershipDriven, TwoSignUpTapsForOneAddressMakeOneAccountAndOneRecord) {
    Game g;
    untilHome(g);
    g.advance(1.5);
    g.click("UyeIslemleri.OpenRegister");
    fillSignUpForm(g, "twice@example.com", "Tw", "Ice", "30");
    g.click("UyeIslemleri.UyeOl");
    // No frames are requested between the two taps. The service has to settle the race: one
    // request makes the account and the other is told that the address is taken.
    g.click("UyeIslemleri.UyeOl");
    g.advance(3);
    // The refused sign-up must not start a load of its own, so a single new record is reported.
    EXPECT_EQ(g.count("Boş"), 1);
    EXPECT_TRUE(
        g.logged("CreateUserWithEmailAndPasswordAsync encountered an error: "
                 "the e-mail address is already in use (EMAIL_EXISTS)"));
    EXPECT_EQ(g.text("GameSceneManager.TicketCount"), "3");
    EXPECT_EQ(g.quit(), 0);

    // Opened only after the game has quit, so the test reads the file the game's backend left
    // behind and not one still in use.
    auto store = quillo::server::openStore("sqlite:" + (g.dataDir() / "backend.sqlite").string());
    std::vector<std::string> uids;
    for (auto& u : store->users())
        if (u.email == "twice@example.com") uids.push_back(u.uid);
    // Has to stop the test on a mismatch, as the next line reads the first entry.
    ASSERT_EQ(uids.size(), 1u);
    EXPECT_TRUE(store->readTree("OyunVerileri/" + uids[0], {"OyunVerileri", uids[0]}, 2));
}
