// The home menu as shipped: what remote configuration does to it, its games-service and
// ad-settings buttons, the information pages and the sound button.
#include <fstream>

#include "engine/audio/AudioSource.h"
#include "engine/ui/UiSystem.h"
#include "frontend/CtrPanel.h"
#include "frontend/HomeMenu.h"
#include "frontend/PushBanner.h"
#include "frontend/SoundManager.h"
#include "home/HomeFixture.h"
#include "platform/l10n/L10n.h"
#include "platform/promo/CrossPromo.h"
#include "platform/system/Application.h"

namespace home_test {
namespace {

using quillo::frontend::CtrPanel;
using quillo::frontend::HOME;
using quillo::frontend::SoundManager;
using quillo::promo::CrossPromoPopup;

// A 4 x 2 orange picture.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x02\x08\x06\x00\x00\x00\x7f\xa8\x7d\x63\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xdf\xc0\xf0\x1f\x19\x33\xa0\x0b\x00\x00\x55\x21\x13\xf1\x20\x42\x48\x68\x00\x00\x00"
    "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    75);

// Adds what the home menu's tests share: a promotion to show, a visit of fixed length, and a look
// at the pop-up that may result.
class Home : public HomeFixture {
  protected:
    void campaign(const std::string& name) {
        std::string path = backend_->dir() + "/" + name + ".png";
        // The stream is a temporary, closed at the end of this statement, so the picture is fully
        // written before the command reads it. The picture holds zero bytes, which is why kPng is
        // built with an explicit length and written in binary mode.
        std::ofstream(path, std::ios::binary) << kPng;
        admin({"promo", "set", name, "https://quillomar.invalid/" + name, path});
    }
    // A visit of the home menu, until its start-up routine is over.
    void visit() {
        // The load runs the first frame and the second that follows runs sixty more, enough for
        // the probe and for the prompt's and pop-up's delays.
        load("home");
        seconds(1.0);
    }
    // A closed pop-up can still be in the scene while it waits to be destroyed; it is passed over,
    // so null means that none is open.
    CrossPromoPopup* popup() {
        CrossPromoPopup* p = nullptr;
        qe::SceneManager::active().walk([&](qe::Object& o) {
            if (auto* c = o.getComponent<CrossPromoPopup>(); c && !o.pendingDestroy()) p = c;
        });
        return p;
    }
};

TEST_F(Home, TheCrossPromotionCounterShowsThePopUpOncePerRaise) {
    games(true);
    campaign("balls");
    // The value has to be set, then activated, then visited: the menu reads active values only,
    // and its own fetch would come too late for this visit.
    admin({"config", "set", "CrosPromo", "number", "3"});
    activateRemote();
    visit();
    ASSERT_NE(popup(), nullptr) << "shown once its picture is in";
    EXPECT_EQ(qe::Prefs::getInt("CrosPromo"), 3);
    EXPECT_EQ(popup()->imageName, "balls");
    popup()->Open();
    // The frame lets the pop-up finish closing before the log is read.
    step();
    EXPECT_EQ(qe::Application::takeOpened(),
              std::vector<std::string>{"https://quillomar.invalid/balls"});
    EXPECT_TRUE(logged("Popup closed"));
    EXPECT_TRUE(logged("Image name balls was clicked"));

    // Remote and stored counter are both 3 now, and only a remote value above the stored one shows
    // the pop-up.
    visit();  // the counter is used up
    EXPECT_EQ(popup(), nullptr);

    // Lowered: nothing, and the stored counter stays.
    qe::Prefs::setInt("CrosPromo", 5);
    // 2 is below the stored 5, so nothing shows. Had the 2 been stored, a later remote 3 would
    // count as a raise.
    admin({"config", "set", "CrosPromo", "number", "2"});
    activateRemote();
    visit();
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(qe::Prefs::getInt("CrosPromo"), 5);

    // Raised again: closing without a press says so.
    qe::Log::clear();
    // 6 is above the kept 5, so the pop-up is due again.
    admin({"config", "set", "CrosPromo", "number", "6"});
    activateRemote();
    visit();
    ASSERT_NE(popup(), nullptr);
    popup()->Close();
    step();
    EXPECT_EQ(loggedCount("Popup closed"), 1);
    EXPECT_FALSE(logged("Image name balls was clicked"));
    EXPECT_TRUE(qe::Application::takeOpened().empty());
}

TEST_F(Home, WithoutACampaignNothingShowsAndTheCounterIsStillTaken) {
    games(true);
    admin({"config", "set", "CrosPromo", "number", "1"});
    activateRemote();
    visit();
    EXPECT_EQ(popup(), nullptr);
    // The raise is used up although there was nothing to show, so adding a campaign afterwards
    // does not bring up a pop-up for the same value.
    EXPECT_EQ(qe::Prefs::getInt("CrosPromo"), 1);
    EXPECT_FALSE(logged("Popup closed"));
}

TEST_F(Home, TheUpdatePromptFollowsTheVersionsAsDecimalNumbers) {
    games(true);
    qe::Settings::set("AppVersion", "1.9");
    struct Case {
        std::string remote;
        bool force, prompt;
        std::string line;
    } cases[] = {
        {"1.10", false, false, "CurrentVersion: 1.9  RemoteVersion:  1.1"},
        {"2", false, true, "CurrentVersion: 1.9  RemoteVersion:  2"},
        {"2", true, true, "CurrentVersion: 1.9  RemoteVersion:  2"},
        {"2.0.1", true, false, "CurrentVersion: 1.9  RemoteVersion:  0"},
    };
    // Each version is read as one decimal number. "1.10" becomes 1.1, below 1.9, so there is no
    // prompt; "2" is above it. "2.0.1" is no decimal number and reads as 0, so even the forced
    // case stays without a prompt.
    for (auto& c : cases) {
        SCOPED_TRACE(c.remote + (c.force ? " forced" : ""));
        admin({"config", "set", "UpdateCount", "text", c.remote});
        admin({"config", "set", "ForceUpdateBool", "boolean", c.force ? "true" : "false"});
        activateRemote();
        // Cleared so that the wait below sees this visit's probe; the 1 left by the case before
        // would end it at once.
        qe::Prefs::setInt("internetkontrol", 0);
        qe::Log::clear();
        // Not visit(), whose fixed second would run past the moment when the dismiss buttons are
        // still there.
        load("home");
        // The prompt comes 0.5 s after the probe; a forced one loses its dismiss buttons 0.2 s
        // after that.
        ASSERT_TRUE(stepUntil([] { return qe::Prefs::getInt("internetkontrol") == 1; }));
        // 33 frames after the probe: past the prompt at 30, short of the 42 at which a forced one
        // drops its buttons. The 15 frames further down lead to 48, beyond both.
        seconds(0.55);
        EXPECT_EQ(shown("UpdatePopup"), c.prompt);
        if (c.prompt) {
            EXPECT_TRUE(shown("UpdateLaterButton"));
            EXPECT_TRUE(shown("UpdateCloseButton"));
        }
        seconds(0.25);
        EXPECT_EQ(shown("UpdatePopup"), c.prompt);
        // Both dismiss buttons remain only on a prompt that is not forced; without a prompt they
        // are hidden with it.
        EXPECT_EQ(shown("UpdateLaterButton"), c.prompt && !c.force);
        EXPECT_EQ(shown("UpdateCloseButton"), c.prompt && !c.force);
        EXPECT_TRUE(logged(c.line));
    }
    // The update button opens the app's page, in the game's language.
    qe::Application::takeOpened();
    // Called directly, since the last case leaves no prompt on screen to click.
    component<HOME>().OpenPopupButton();
    EXPECT_EQ(qe::Application::takeOpened(),
              std::vector<std::string>{base_ + "/v1/app?lang=" + qe::L10n::language()});
}

// The home menu's news is the service's text in the game's language where it has one.
TEST_F(Home, TheNewsIsInTheGamesLanguageWhereTheServiceHasIt) {
    games(false);
    admin({"config", "set", "HomeNews", "text", "Open a crate!"});
    admin({"config", "set", "HomeNews@tr", "text", "Bir sandık aç!"});
    activateRemote();
    for (auto [language, news] :
         {std::pair{"tr", "Bir sandık aç!"}, std::pair{"en", "Open a crate!"}}) {
        // The language changes before the visit because the menu picks its text while starting.
        // Nothing is fetched in between by the test: both texts were activated together, and the
        // plain key serves English, which has no entry of its own.
        qe::L10n::setLanguage(language);
        visit();
        EXPECT_EQ(component<HOME>().HomeNews, news) << language;
    }
}

// A push message shows as a banner over the menu beside its log lines; a tap opens its link and
// brings the next message, each stays six seconds; in the round the banner hears them itself.
TEST_F(Home, PushMessagesShowAsBannersOneAfterTheOther) {
    using quillo::frontend::PushBanner;
    games(false);
    // The messages are sent only after the connection is logged, so the test does not depend on
    // what happens to one sent earlier.
    visit();
    ASSERT_TRUE(stepUntil([] { return logged("Push messaging connected"); }, 3000));
    admin({"messaging", "send", "topic", "GENERAL", "Weekend cup", "Double tickets",
           "link=https://quillomar.invalid/cup"});
    admin({"messaging", "send", "topic", "GENERAL", "Second", "Another one"});
    auto& banner = component<PushBanner>();
    // One waiting means that both have arrived: the first is on show and the second is queued
    // behind it.
    ASSERT_TRUE(stepUntil([&] { return banner.waiting == 1; }, 3000));
    EXPECT_TRUE(banner.banner->activeSelf());
    EXPECT_EQ(banner.title->text, "Weekend cup");
    EXPECT_EQ(banner.body->text, "Double tickets");
    EXPECT_EQ(loggedCount("Received a new message"), 2);
    EXPECT_TRUE(logged("title: Weekend cup"));

    qe::Application::takeOpened();
    // One press does two things: it opens the first message's link and puts the second message on
    // show, whose six seconds start here.
    qe::ui::findButtonByBinding("PushBanner.Open")->click();
    EXPECT_EQ(qe::Application::takeOpened(),
              std::vector<std::string>{"https://quillomar.invalid/cup"});
    EXPECT_EQ(banner.title->text, "Second");
    // 5.9 s is 354 frames, just short of the 360 in six seconds; the 0.2 s after it lead past
    // them.
    seconds(5.9);
    EXPECT_TRUE(banner.banner->activeSelf());
    seconds(0.2);
    EXPECT_FALSE(banner.banner->activeSelf());

    // In the round, where no host listens: the banner hears the message and logs it.
    load("main");
    seconds(0.5);
    qe::Log::clear();
    admin({"messaging", "send", "topic", "GENERAL", "In the round", "Keep going"});
    // The banner of the new scene. The reference taken above belongs to the home scene, which this
    // load has replaced.
    auto& inRound = component<PushBanner>();
    ASSERT_TRUE(stepUntil([&] { return inRound.banner->activeSelf(); }, 3000));
    EXPECT_EQ(inRound.title->text, "In the round");
    // The log was cleared before sending, so one line shows that the message was not reported
    // twice.
    EXPECT_EQ(loggedCount("Received a new message"), 1);
    qe::ui::findButtonByBinding("PushBanner.Close")->click();
    EXPECT_FALSE(inRound.banner->activeSelf());
    EXPECT_TRUE(qe::Application::takeOpened().empty()) << "the cross only closes";
}

TEST_F(Home, TheGiveawaySwitchShowsOrHidesBothButtons) {
    games(true);
    for (std::string on : {"false", "true"}) {
        admin({"config", "set", "giveaway_is_active", "boolean", on});
        activateRemote();
        load("home");
        // Both buttons as a scene may show them.
        HOME& home = component<HOME>();
        // These stand in for buttons the scene may lack. They are put in right after the load's
        // first frame, in time for the start-up routine, which switches them within the second
        // that follows.
        qe::Object& a = qe::SceneManager::active().create("giveaway");
        qe::Object& b = qe::SceneManager::active().create("collections");
        home.giveawayButton = a;
        home.CollectionsButton = b;
        seconds(1.0);
        EXPECT_EQ(a.activeSelf(), on == "true");
        EXPECT_EQ(b.activeSelf(), on == "true");
    }
}

TEST_F(Home, OfflineTheMenuStaysAsBuilt) {
    games(true);
    admin({"config", "set", "UpdateCount", "text", "99"});
    admin({"config", "set", "CrosPromo", "number", "4"});
    campaign("balls");
    activateRemote();
    // Changed after the activation, so the new version and the raised counter are active. It is
    // the failed probe alone that keeps the menu from using them.
    qe::Settings::set("ProbeUrl", "http://127.0.0.1:1/");
    visit();
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(qe::Prefs::getInt("internetkontrol", -1), 0);
    EXPECT_FALSE(shown("UpdatePopup"));
    EXPECT_EQ(popup(), nullptr);
    // The counter is not taken while offline, so the raise to 4 is still there for a visit with a
    // connection.
    EXPECT_EQ(qe::Prefs::getInt("CrosPromo"), 0);
    EXPECT_EQ(component<HOME>().UpdateCountStr, "");
}

TEST_F(Home, GamesButtonsFollowTheSignInWithinAFrameAndAdSettingsTheConsentArea) {
    games(false);
    load("home");
    step();
    EXPECT_TRUE(shown("gpsLoginButton"));
    EXPECT_TRUE(shown("infobutton"));
    EXPECT_FALSE(shown("leaderboardbutton"));
    EXPECT_FALSE(shown("achievementbutton"));
    EXPECT_FALSE(shown("privatebutton"));

    // Signs in from the open menu. The buttons are checked without another load, so they must
    // follow the player's state while the scene runs.
    component<HOME>().GPSLogin();
    ASSERT_TRUE(stepUntil([] { return logged("Logged in successfully"); }));
    EXPECT_TRUE(shown("leaderboardbutton"));
    EXPECT_TRUE(shown("achievementbutton"));
    EXPECT_FALSE(shown("gpsLoginButton"));
    EXPECT_FALSE(shown("infobutton"));

    // The consent area, 3, stands between two others, so the button has to appear and also to go
    // away again, each time within one frame.
    for (int eea : {2, 3, 0}) {
        qe::Prefs::setInt("EEA", eea);
        step();
        EXPECT_EQ(shown("privatebutton"), eea == 3) << eea;
    }
}

TEST_F(Home, TheInformationPagesTurnWithTheArrowsAndTheArrowKeys) {
    games(false);
    load("home");
    component<HOME>().infos();
    step();
    CtrPanel& pages = component<CtrPanel>();
    ASSERT_EQ(pages.panels.size(), 4u);
    auto title = [&] { return pages.textTitle->text; };
    EXPECT_EQ(title(), "How to play");
    EXPECT_FALSE(shown("arrowBack"));
    EXPECT_TRUE(shown("arrowNext"));
    // Keys are queued and take effect in the next frame, hence the step; the Click methods further
    // down turn the page at once.
    qe::Input::queueKeyDown(qe::Key::Right);
    step();
    EXPECT_EQ(pages.page, 1);
    EXPECT_EQ(title(), "Scoring");
    EXPECT_TRUE(shown("arrowBack"));
    // From page 1, two presses lead to page 3, the last of four counted from 0.
    pages.Click_Next();
    pages.Click_Next();
    EXPECT_EQ(pages.page, 3);
    EXPECT_TRUE(shown("arrowBack"));
    EXPECT_FALSE(shown("arrowNext"));
    pages.Click_Next();  // no page after the last
    EXPECT_EQ(pages.page, 3);
    qe::Input::queueKeyDown(qe::Key::Left);
    step();
    EXPECT_EQ(pages.page, 2);
    EXPECT_EQ(title(), "Tickets and crates");
    // Adds one for each active panel: turning a page must also hide the one before it.
    int shownPages = 0;
    for (auto& p : pages.panels) shownPages += p->activeSelf();
    EXPECT_EQ(shownPages, 1);
    component<HOME>().home();
    step();
    EXPECT_FALSE(shown("info"));
}

// A panel with one page: the back arrow shows, the next one does not, and no key turns it.
TEST_F(Home, APagedPanelWithOnePageStaysOnIt) {
    // A scene made for this test. The panel takes its pages from the children of the list, here
    // one, and shows the child's name in the label in place of "title".
    qe::SceneManager::registerScene("onepage", [](qe::Scene& s) {
        qe::Object& root = s.create("panel");
        root.addComponent<qe::Label>().text = "title";
        auto& panel = root.addComponent<CtrPanel>();
        qe::Object& list = s.create("list", &root);
        s.create("Only page", &list);
        panel.panelTransform = list;
        panel.arrowBack = s.create("back", &root);
        panel.arrowNext = s.create("next", &root);
    });
    load("onepage");
    step();
    CtrPanel& p = component<CtrPanel>();
    EXPECT_TRUE(p.arrowBack->activeSelf());
    EXPECT_FALSE(p.arrowNext->activeSelf());
    EXPECT_EQ(p.textTitle->text, "Only page");
    // With one page, 0 is both the first and the last index, so neither direction may move it.
    for (qe::Key k : {qe::Key::Left, qe::Key::Right}) {
        qe::Input::queueKeyDown(k);
        step();
        EXPECT_EQ(p.page, 0);
    }
}

TEST_F(Home, SoundStaysOffAcrossScenesAndAPausedSoundHoldsItsPlace) {
    games(false);
    load("home");
    step();
    EXPECT_EQ(qe::Prefs::getInt("muted", -1), 0) << "created as 0";
    // A pointer, because every load brings a new SoundManager and the loop below has to point it
    // at the current one.
    SoundManager* sound = &component<SoundManager>();
    EXPECT_TRUE(sound->soundOnIcon->enabled());
    EXPECT_FALSE(sound->soundffIcon->enabled());

    // A sound playing when the toggle goes off stands still until sound comes back on.
    qe::Object& player = qe::SceneManager::active().create("player");
    auto& source = player.addComponent<qe::AudioSource>();
    source.clip = "loss";
    source.play();
    sound->OnButtonPress();
    EXPECT_TRUE(qe::Audio::paused());
    EXPECT_EQ(qe::Prefs::getInt("muted"), 1);
    // The sound still counts as playing after three seconds of frames: the pause holds it instead
    // of stopping it or letting it run out.
    seconds(3);
    EXPECT_TRUE(source.isPlaying());

    for (const char* scene : {"main", "shop", "home"}) {
        SCOPED_TRACE(scene);
        load(scene);
        step();
        sound = &component<SoundManager>();
        // The flag, both icons and the global pause are checked together, since a new manager has
        // to restore all of them from the stored preference.
        EXPECT_TRUE(sound->muted);
        EXPECT_FALSE(sound->soundOnIcon->enabled());
        EXPECT_TRUE(sound->soundffIcon->enabled());
        EXPECT_TRUE(qe::Audio::paused());
    }
    // Pressed on the last scene's manager, which started muted, so the press must turn the sound
    // on again.
    sound->OnButtonPress();
    EXPECT_FALSE(qe::Audio::paused());
    EXPECT_EQ(qe::Prefs::getInt("muted"), 0);
}

TEST_F(Home, AMutedValueOtherThanOneReadsAsSoundOn) {
    // Written before the load, because the manager reads the preference when its scene starts.
    qe::Prefs::setInt("muted", 2);
    games(false);
    load("home");
    step();
    SoundManager& sound = component<SoundManager>();
    EXPECT_FALSE(sound.muted);
    EXPECT_FALSE(qe::Audio::paused());
    EXPECT_TRUE(sound.soundOnIcon->enabled());
    // The press starts from sound on, so it mutes and replaces the odd 2 with a proper 1.
    sound.OnButtonPress();
    EXPECT_EQ(qe::Prefs::getInt("muted"), 1);
}

// One fetch per installation in the window: the second visit's fetch is throttled, and an
// unreachable service is another failure. The values active before stay.
class FetchOutcomes : public HomeFixture {
  protected:
    // SetUp calls this after the fixture is constructed, so the override is in effect when the
    // backend starts.
    quillo::server::ServerConfig backendConfig() override {
        auto c = HomeFixture::backendConfig();
        c.configFetchesPerDevice = 1;
        return c;
    }
};

TEST_F(FetchOutcomes, EveryOutcomeIsLoggedAndTheActiveValuesStay) {
    games(false);
    admin({"config", "set", "HomeNews", "text", "Merhaba"});
    // The menu does the fetching here. activateRemote would spend the only fetch allowed, and this
    // first visit would already be throttled.
    load("home");
    seconds(1);
    EXPECT_TRUE(logged("Fetching data..."));
    EXPECT_TRUE(logged("Fetch completed successfully!"));
    EXPECT_TRUE(logged("Remote data loaded and ready"));
    qe::Log::clear();
    // The second fetch from the same installation, one more than the backend allows.
    load("home");
    seconds(1);
    EXPECT_TRUE(logged("Fetch encountered an error."));
    bool throttled = false;
    // Matches the beginning only, because the time that follows differs from run to run.
    for (auto& l : qe::Log::all())
        throttled = throttled || l.text.rfind("Fetch throttled until 20", 0) == 0;
    EXPECT_TRUE(throttled);
    // Fetched by the first visit and still shown by the second, although its own fetch was
    // refused.
    EXPECT_EQ(component<HOME>().HomeNews, "Merhaba");

    qe::Log::clear();
    // Only the backend's address changes. The probe has a setting of its own and still gets its
    // answer, so the menu counts as online and the fetch is what fails.
    qe::Settings::set("BackendUrl", "http://127.0.0.1:1");
    load("home");
    seconds(1);
    EXPECT_TRUE(logged("Fetch encountered an error."));
    EXPECT_TRUE(logged("Fetch failed for unknown reason"));
    // Asked of the configuration itself, to show that the failed fetch did not empty the active
    // values.
    EXPECT_EQ(quillo::backend::RemoteConfig::defaultInstance().getValue("HomeNews").asText(),
              "Merhaba");
}

}  // namespace
}  // namespace home_test
