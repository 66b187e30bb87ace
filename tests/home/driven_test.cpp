// The start-up and the home menu through the automation driver, against the game's embedded
// backend: the checks a player's phone would show, with the country set through the backend's
// answer for this machine and values, campaigns and messages set by the operator's command.
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/GameProcess.h"
#include "common/Run.h"
#include "server/Admin.h"

namespace home_test {
namespace {

using quillo_test::GameProcess;
using Json = GameProcess::Json;

// Works on the store inside the game's data directory, from the test's process. It can therefore
// prepare values before a game starts and change them while one is running.
int admin(const std::filesystem::path& dataDir, std::vector<std::string> args) {
    std::ostringstream out, err;
    args.insert(args.begin(), {"--store", "sqlite:" + (dataDir / "backend.sqlite").string()});
    int rc = quillo::server::runAdmin(args, out, err);
    EXPECT_EQ(rc, 0) << err.str();
    return rc;
}

// The log lines of a game run so far (the driver hands each line out once).
class LogBook {
  public:
    explicit LogBook(GameProcess& g) : g_(g) {}
    // Each call asks the game for its new lines and adds them to those already held, so the
    // returned list covers the run up to now. Because a line is handed out once, a second book on
    // the same game would miss what this one has taken. The game must still be running.
    const std::vector<std::string>& lines() {
        Json reply = g_.send({{"cmd", "log"}});
        for (auto& l : reply["lines"]) lines_.push_back(l["text"]);
        return lines_;
    }
    // Compares whole lines and counts from the start of the run, not from the previous call.
    int count(const std::string& text) {
        int n = 0;
        for (auto& l : lines()) n += l == text;
        return n;
    }
    // Looks for a part of a line, for texts whose beginning or end is not fixed.
    bool anyContains(const std::string& part) {
        for (auto& l : lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

  private:
    // Held by reference, so the game must outlive its book.
    GameProcess& g_;
    std::vector<std::string> lines_;
};

Json prefs(GameProcess& g) {
    return g.send({{"cmd", "prefs"}})["prefs"];
}

// An answer that is no object, or one without an active flag, counts as not shown.
bool shown(GameProcess& g, const std::string& field) {
    Json v = g.get(field);
    return v.is_object() && v.value("active", false);
}

std::string scene(GameProcess& g) {
    return g.send({{"cmd", "scene"}})["scene"];
}

// The push token as the device keeps it (the driver only shows it masked).
std::string storedToken(const std::filesystem::path& dataDir) {
    // Stays empty when the file, the table or the row is not there, or the value is no text; the
    // caller checks the length. Opening read-only keeps this check from creating or changing the
    // file.
    sqlite3* db = nullptr;
    std::string token;
    if (sqlite3_open_v2((dataDir / "prefs.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'Token_Messaging'", -1, &st,
                               nullptr) == SQLITE_OK) {
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
                token = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
    }
    // Outside the success branch, since SQLite may hand out a handle even when opening fails;
    // closing a null one does nothing.
    sqlite3_close(db);
    return token;
}

TEST(HomeDriven, AConsentCountryIsAskedAndTheAdSettingsAskAgain) {
    GameProcess g({"--set", "Backend.LocalGeo.countryCode=DE"});
    LogBook log(g);
    // The two steps bracket the two-second mark: nothing at 1.9 s, the question at 2.05 s.
    g.advance(1.9);
    EXPECT_FALSE(shown(g, "Loading.GDPR_Popup"));
    g.advance(0.15);
    EXPECT_TRUE(shown(g, "Loading.GDPR_Popup")) << "asked 2 s after start";
    Json p = prefs(g);
    EXPECT_EQ(p["EEA"], 3);
    // The key is missing until the player answers. Later it reads 0 after accepting, 1 after
    // declining and -1 once the ad settings have cleared it.
    EXPECT_FALSE(p.contains("npa"));
    // Game time stands still while the question is open, and the home menu waits.
    double frozen = g.advance(0.5)["time"];
    // The driver is asked for three more seconds, yet the clock it reports must equal the one read
    // before. Without the freeze the scene could change behind the open question.
    EXPECT_EQ(g.advance(3)["time"], frozen);
    EXPECT_EQ(scene(g), "startup");

    g.send({{"cmd", "click"}, {"binding", "Loading.OnUserClickPrivacyPolicy"}});
    Json opened = g.send({{"cmd", "opened"}})["urls"];
    // Reading the privacy page is no answer: it opens one address and leaves the question standing
    // for the click on accept below.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].get<std::string>().find("/v1/privacy?lang="), std::string::npos);
    g.send({{"cmd", "click"}, {"binding", "Loading.OnUserClickAccept"}});
    EXPECT_EQ(prefs(g)["npa"], 0);
    g.advance(1.2);
    EXPECT_EQ(scene(g), "home");

    // The ad-settings button forgets the answer and the question comes back.
    g.advance(0.5);
    g.send({{"cmd", "click"}, {"binding", "UIManager.OnUserClickAdsSettings"}});
    EXPECT_EQ(prefs(g)["npa"], -1);
    g.frames(1);
    EXPECT_EQ(scene(g), "startup");
    // The full two seconds pass again on the second start-up, just as after a fresh launch.
    g.advance(2.1);
    EXPECT_TRUE(shown(g, "Loading.GDPR_Popup"));
    g.send({{"cmd", "click"}, {"binding", "Loading.OnUserClickCancel"}});
    EXPECT_EQ(prefs(g)["npa"], 1);
    g.advance(1.2);
    EXPECT_EQ(scene(g), "home");
    // The book spans the whole run, which went through the start-up twice, so one line proves the
    // second pass did not activate again.
    EXPECT_EQ(log.count("PlayGames: activated"), 1) << "once per process";
    EXPECT_EQ(log.count("NpaAccept"), 1);
    EXPECT_EQ(log.count("NpaCancel"), 1);
    EXPECT_EQ(g.quit(), 0);
}

TEST(HomeDriven, UnlistedCountriesAndAnOfflineLaunchAreNotAsked) {
    // The code is matched as written: "DE" is asked in the test above, while "de" is treated like
    // any unlisted code and stored unchanged.
    for (std::string code : {"US", "AT", "de"}) {
        SCOPED_TRACE(code);
        GameProcess g({"--set", "Backend.LocalGeo.countryCode=" + code});
        g.advance(2.1);
        EXPECT_FALSE(shown(g, "Loading.GDPR_Popup"));
        Json p = prefs(g);
        EXPECT_EQ(p["EEA"], 2);
        EXPECT_EQ(p["npa"], 0);
        EXPECT_EQ(p["CountryCode"], code);
    }
    // Offline, then online in a listed country: placed inside, the answer kept, nothing asked.
    quillo_test::TempDir dir("home-offline");
    {
        // Nothing is expected to listen on port 1, so the lookup fails at once and stands for a
        // device with no connection.
        GameProcess g({"--set", "GeoLookupUrl=http://127.0.0.1:1/geo"}, dir.str());
        g.advance(2.1);
        Json p = prefs(g);
        EXPECT_EQ(p["EEA"], 2);
        EXPECT_EQ(p["npa"], 0);
        EXPECT_EQ(p["internetkontrol"], 0);
        EXPECT_FALSE(shown(g, "Loading.GDPR_Popup"));
        // The first game has to end before the second opens the same directory, whose stored
        // preferences are what this part is about.
        EXPECT_EQ(g.quit(), 0);
    }
    GameProcess g({"--set", "Backend.LocalGeo.countryCode=FR"}, dir.str());
    g.advance(2.1);
    Json p = prefs(g);
    // The area moves from 2 to 3 with the new lookup, but npa already holds 0 from the offline
    // launch, and that is enough to keep the question away.
    EXPECT_EQ(p["EEA"], 3);
    EXPECT_EQ(p["npa"], 0);
    EXPECT_FALSE(shown(g, "Loading.GDPR_Popup"));
}

TEST(HomeDriven, RemoteValuesReachTheNextVisitAndOutliveARestart) {
    quillo_test::TempDir dir("home-remote");
    // The commands below open the store before any game has run here, so the directory has to
    // exist by now.
    std::filesystem::create_directories(std::filesystem::path(dir.str()));
    admin(std::filesystem::path(dir.str()), {"config", "set", "CrosPromo", "number", "3"});
    admin(std::filesystem::path(dir.str()),
          {"config", "set", "giveaway_is_active", "boolean", "false"});
    admin(std::filesystem::path(dir.str()),
          {"promo", "set", "House balls", "https://quillomar.invalid/balls",
           QUILLO_SOURCE_DIR "/assets/promo/balls.png"});
    {
        GameProcess g({"--set", "AppVersion=1.9"}, dir.str());
        LogBook log(g);
        // Uses request and looks at the reply's ok itself, because a missing pop-up is one of the
        // expected answers here.
        auto popUp = [&] { return g.request({{"cmd", "get"}, {"field", "CrossPromo.imageName"}}); };
        g.advance(4);
        ASSERT_EQ(scene(g), "home");
        EXPECT_TRUE(log.anyContains("Fetch completed successfully!"));
        // The visit's own fetch may land before or after its probe: the pop-up comes on the
        // first visit that sees the counter, and only then.
        bool first = popUp()["ok"] == true;
        // Closing it here logs "Popup closed" once, as opening it does in the other branch, so the
        // count after both branches is the same.
        if (first) g.send({{"cmd", "click"}, {"binding", "CrossPromo.Close"}});
        // Set after the first visit has fetched. The second visit fetches these values and the
        // third one shows them, which is why the home scene is loaded twice before they are
        // checked.
        admin(std::filesystem::path(dir.str()), {"config", "set", "UpdateCount", "text", "1.10"});
        admin(std::filesystem::path(dir.str()), {"config", "set", "HomeNews", "text", "Merhaba"});
        g.send({{"cmd", "load"}, {"scene", "home"}});
        g.advance(1.5);
        // The stored counter has caught up with the remote 3, whichever visit showed the pop-up.
        EXPECT_EQ(prefs(g)["CrosPromo"], 3);
        if (!first) {
            EXPECT_EQ(popUp()["value"], "House balls") << "shown once ready";
            g.send({{"cmd", "click"}, {"binding", "CrossPromo.Open"}});
            EXPECT_EQ(g.send({{"cmd", "opened"}})["urls"],
                      Json::array({"https://quillomar.invalid/balls"}));
            EXPECT_EQ(log.count("Image name House balls was clicked"), 1);
        } else {
            // The first visit already took the raise to 3, so the second must stay without a
            // pop-up.
            EXPECT_NE(popUp()["ok"], true);
        }
        EXPECT_EQ(log.count("Popup closed"), 1);
        g.send({{"cmd", "load"}, {"scene", "home"}});
        g.advance(1.5);
        // Set during the last visit: here now. 1.10 reads as 1.1, older than 1.9.
        EXPECT_EQ(g.get("HOME.HomeNews"), "Merhaba");
        // The player's card shows it, though the probe read it after the card came up.
        EXPECT_EQ(g.get("GameSceneManager.HomeNews")["text"], "Merhaba");
        EXPECT_EQ(g.get("HOME.UpdateCountStr"), "1.10");
        EXPECT_FALSE(shown(g, "HOME.UpdatePopup"));
        EXPECT_EQ(log.count("CurrentVersion: 1.9  RemoteVersion:  1.1"), 1);
        EXPECT_NE(popUp()["ok"], true) << "the counter is used up";
        EXPECT_EQ(g.quit(), 0);
    }
    // Gone from the service, still active on the device after a restart; a forced update.
    admin(std::filesystem::path(dir.str()), {"config", "delete", "HomeNews"});
    // Version 2 is above 1.9, so this time the prompt is due; 1.10 above was not.
    admin(std::filesystem::path(dir.str()), {"config", "set", "UpdateCount", "text", "2"});
    admin(std::filesystem::path(dir.str()),
          {"config", "set", "ForceUpdateBool", "boolean", "true"});
    // The same directory in a new process, starting straight in the home scene. Its first visit
    // still works with the values active before the restart and fetches the new ones for the load
    // that follows.
    GameProcess g({"--set", "AppVersion=1.9", "--scene", "home"}, dir.str());
    g.advance(1.0);
    EXPECT_EQ(g.get("HOME.HomeNews"), "Merhaba");
    g.send({{"cmd", "load"}, {"scene", "home"}});
    // The prompt opens 0.5 s after the probe and loses its dismiss buttons 0.2 s later. At 0.6 s
    // it is up with its buttons; the next 0.3 s lead past their removal.
    g.advance(0.6);
    EXPECT_TRUE(shown(g, "HOME.UpdatePopup"));
    EXPECT_TRUE(shown(g, "HOME.UpdateLaterButton"));
    g.advance(0.3);
    EXPECT_FALSE(shown(g, "HOME.UpdateLaterButton"));
    EXPECT_FALSE(shown(g, "HOME.UpdateCloseButton"));
    g.send({{"cmd", "click"}, {"binding", "HOME.OpenPopupButton"}});
    Json urls = g.send({{"cmd", "opened"}})["urls"];
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_NE(urls[0].get<std::string>().find("/v1/app"), std::string::npos);
}

TEST(HomeDriven, AMessageToTheTopicIsLoggedAndTheTokenNowhere) {
    // Starting in the home scene skips the start-up and its question, and the short retry keeps a
    // failed first connection from using up the wait below.
    GameProcess g({"--set", "MessagingRetrySeconds=0.2", "--scene", "home"});
    LogBook log(g);
    // The stream is no request in flight: frames go on while it opens (bounded, in real time).
    auto framesUntil = [&](const std::string& line, int frames) {
        // One frame of game time is paired with about as much real time, so 600 rounds are roughly
        // ten seconds and 180 roughly three. Advancing alone would run through the frames long
        // before a message could arrive.
        for (int i = 0; i < frames; ++i) {
            if (log.anyContains(line)) return true;
            g.send({{"cmd", "advance"}, {"seconds", 1.0 / 60}});
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // Looks once more, for a line written by the last frame.
        return log.anyContains(line);
    };
    ASSERT_TRUE(framesUntil("Push messaging connected", 600));
    // The driver shows the token masked, so the real one has to be read from the device's file
    // further down.
    EXPECT_EQ(prefs(g)["Token_Messaging"], "***");
    // The two extra pairs are logged differently: link gets a line of its own, while cup comes out
    // as a data line.
    admin(g.dataDir(), {"messaging", "send", "topic", "GENERAL", "Weekend cup", "Double tickets",
                        "link=https://quillomar.invalid/cup", "cup=2"});
    // Within about a second: the backend looks for new messages four times a second (three
    // seconds allowed for a busy test machine).
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(framesUntil("Received a new message", 180));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));
    EXPECT_EQ(log.count("Received a new message"), 1);
    g.advance(0.1);
    EXPECT_EQ(log.count("from: /topics/GENERAL"), 1);
    EXPECT_EQ(log.count("title: Weekend cup"), 1);
    EXPECT_EQ(log.count("body: Double tickets"), 1);
    EXPECT_EQ(log.count("link: https://quillomar.invalid/cup"), 1);
    EXPECT_EQ(log.count("data: cup: 2"), 1);
    // Copied before the game quits, because the book has to ask the running game for its lines.
    std::vector<std::string> lines = log.lines();
    EXPECT_EQ(g.quit(), 0);

    std::string token = storedToken(g.dataDir());
    // Makes sure there is a real token to search for. An empty string is found at the start of
    // every line, so without this stop the checks below would fail for the wrong reason.
    ASSERT_GE(token.size(), 32u);
    for (auto& l : lines) EXPECT_EQ(l.find(token), std::string::npos) << l;
    // The log file is searched as well as the driver's lines, since the token could reach one
    // without the other.
    std::ifstream file(g.dataDir() / "quillomar.log");
    std::stringstream all;
    all << file.rdbuf();
    EXPECT_EQ(all.str().find(token), std::string::npos);
}

TEST(HomeDriven, SoundOffStaysOffAcrossScenesAndRestarts) {
    quillo_test::TempDir dir("home-sound");
    auto iconOff = [](GameProcess& g) {
        // True only if the icon's object lists its Image, and nothing else, as disabled. An icon
        // that is not in the scene gives false.
        Json tree = g.send({{"cmd", "tree"}});
        for (auto& o : tree["objects"])
            if (o["name"] == "soundOnIcon")
                return o.contains("disabled") && o["disabled"] == Json::array({"Image"});
        return false;
    };
    {
        GameProcess g({"--scene", "home"}, dir.str());
        g.advance(0.2);
        EXPECT_EQ(prefs(g)["muted"], 0);
        EXPECT_FALSE(iconOff(g));
        g.send({{"cmd", "click"}, {"binding", "SoundManager.OnButtonPress"}});
        EXPECT_EQ(prefs(g)["muted"], 1);
        // Every load builds the scene again, so the icon and the flag must come from the stored
        // preference. Returning to home shows that passing through another scene did not reset it.
        for (const char* s : {"main", "home"}) {
            g.send({{"cmd", "load"}, {"scene", s}});
            g.advance(0.2);
            EXPECT_TRUE(iconOff(g)) << s;
            EXPECT_EQ(g.get("SoundManager.muted"), true) << s;
        }
        EXPECT_EQ(g.quit(), 0);
    }
    // A new process and a scene not visited before: only the stored value can have carried the
    // choice here.
    GameProcess g({"--scene", "shop"}, dir.str());
    g.advance(0.2);
    EXPECT_TRUE(iconOff(g));
    EXPECT_EQ(g.get("SoundManager.muted"), true);
}

TEST(HomeDriven, TheBackKeyQuitsFromTheHomeMenu) {
    GameProcess g({"--scene", "home"});
    g.advance(0.2);
    g.send({{"cmd", "key"}, {"key", "escape"}});
    // A whole second is asked for, about sixty frames, but the run must stop within two of them.
    Json r = g.advance(1);
    EXPECT_EQ(r["quit"], true);
    EXPECT_LE(r["frames"].get<int>(), 2);
}

}  // namespace
}  // namespace home_test
