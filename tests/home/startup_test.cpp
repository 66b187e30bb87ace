// The start-up scene as shipped, with a stub geolocation service: where the phone is placed,
// when the consent question is asked, what its answers store, and the loading indicator.
#include <httplib.h>

#include <mutex>

#include "frontend/Loading.h"
#include "frontend/LoadingEffects.h"
#include "frontend/UIManager.h"
#include "home/HomeFixture.h"
#include "platform/l10n/L10n.h"
#include "platform/system/Application.h"

namespace home_test {
namespace {

using quillo::frontend::Loading;
using quillo::frontend::LoadingEffects;

// Answers the lookup with whatever body the test sets.
class GeoStub {
  public:
    // The handler runs on the server's own threads while the test changes body_, so both sides
    // take m_. Each request copies whatever body is set at that moment.
    GeoStub() {
        server_.Get("/geo", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard lock(m_);
            r.set_content(body_, "application/json");
        });
        // One request per connection: the server closes it after the reply, so no idle keep-alive
        // connection holds up the join in the destructor.
        server_.set_keep_alive_max_count(1);
        // Binding happens here rather than on the thread, so port_ is known and the socket is
        // listening before the constructor returns, and url() can be used at once.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() makes listen_after_bind() return, which ends the thread. The join must come before
    // the members go: destroying a std::thread that is still joinable terminates the program.
    ~GeoStub() {
        server_.stop();
        thread_.join();
    }
    void answer(std::string body) {
        std::lock_guard lock(m_);
        body_ = std::move(body);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/geo"; }

  private:
    httplib::Server server_;
    std::mutex m_;
    std::string body_;
    int port_ = 0;
    std::thread thread_;
};

class Startup : public HomeFixture {
  protected:
    // geo is built with the fixture object, before gtest calls SetUp, so its port is already known
    // when the setting is written.
    void SetUp() override {
        HomeFixture::SetUp();
        qe::Settings::set("GeoLookupUrl", geo.url());
    }
    // A launch up to just past the consent check at 2 s.
    void launch(const std::string& countryCode) {
        // The first raw string ends with an opening quote and the second begins with the closing
        // one, so "DE" gives "countryCode":"DE". The code goes in unescaped and must hold no quote
        // or backslash.
        geo.answer(R"({"status":"success","country":"Somewhere","city":"Town","countryCode":")" +
                   countryCode + R"(","lat":52.5,"lon":13.4})");
        load("startup");
        seconds(2.05);
    }
    // Tells a key that was never written from one stored as 0, which matters for npa, where 0 is a
    // real answer.
    static bool hasPref(const char* key) { return qe::Prefs::hasKey(key); }

    GeoStub geo;
};

TEST_F(Startup, OnlyListedCountriesAreAskedOnAFirstLaunch) {
    // A listed code gives EEA 3 and the question, any other gives 2 and none. The match is by
    // exact spelling: AUT and BGR count but AT and BG do not, and neither does lower-case "de".
    struct Case {
        std::string code;
        int eea;
        bool asked;
    } cases[] = {
        {"DE", 3, true},  {"AUT", 3, true}, {"BGR", 3, true}, {"SK", 3, true}, {"US", 2, false},
        {"AT", 2, false}, {"BG", 2, false}, {"de", 2, false}, {"", 2, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("countryCode " + c.code);
        // Without this the EEA and npa of the row before would carry over, and the row would no
        // longer be a first launch.
        qe::Prefs::deleteAll();
        // A row that was asked leaves the question open with the time scale at 0. Game time would
        // then stand still and the next row would not reach its check at 2 s.
        qe::Time::setTimeScale(1);
        launch(c.code);
        EXPECT_EQ(qe::Prefs::getInt("EEA"), c.eea);
        EXPECT_EQ(qe::Prefs::getString("CountryCode"), c.code);
        EXPECT_EQ(qe::Prefs::getString("Country"), "Somewhere");
        EXPECT_EQ(qe::Prefs::getString("City"), "Town");
        EXPECT_EQ(qe::Prefs::getInt("internetkontrol"), 1);
        EXPECT_EQ(shown("GDPR_Popup"), c.asked);
        EXPECT_EQ(qe::Time::timeScale(), c.asked ? 0.f : 1.f);
        // An open question has stored nothing yet, while an unlisted country stores 0 without
        // asking. The default of -1 keeps a missing key from passing as 0.
        if (c.asked)
            EXPECT_FALSE(hasPref("npa"));
        else
            EXPECT_EQ(qe::Prefs::getInt("npa", -1), 0);
    }
}

TEST_F(Startup, TheQuestionWaitsForItsAnswerAndTheHomeMenuForTheQuestion) {
    games(false);
    launch("DE");
    seconds(0.01);
    ASSERT_TRUE(shown("GDPR_Popup"));
    float frozen = qe::Time::time();
    seconds(5);  // nothing moves while it is open
    EXPECT_EQ(qe::Time::time(), frozen);
    EXPECT_EQ(qe::SceneManager::active().name(), "startup");
    // The policy opens in the game's language, whatever the browser's.
    qe::L10n::setLanguage("tr");
    component<Loading>().OnUserClickPrivacyPolicy();
    std::vector<std::string> opened = qe::Application::takeOpened();
    ASSERT_EQ(opened, std::vector<std::string>{base_ + "/v1/privacy?lang=tr"});
    httplib::Client page("127.0.0.1", backend_->port());
    // Dropping base_ from the opened address leaves the path "/v1/privacy?lang=tr" for the client.
    // The English header competes with the query on purpose, and the Turkish title shows that the
    // query wins.
    auto policy = page.Get(opened[0].substr(base_.size()), {{"Accept-Language", "en"}});
    ASSERT_TRUE(policy);
    EXPECT_NE(policy->body.find("Gizlilik Politikası"), std::string::npos);
    EXPECT_TRUE(shown("GDPR_Popup")) << "the panel stays";

    component<Loading>().OnUserClickAccept();
    EXPECT_EQ(qe::Prefs::getInt("npa", -1), 0);
    EXPECT_TRUE(logged("NpaAccept"));
    EXPECT_FALSE(shown("GDPR_Popup"));
    EXPECT_EQ(qe::Time::timeScale(), 1.f);
    ASSERT_TRUE(stepUntil([] { return qe::SceneManager::active().name() == "home"; }, 120));
    EXPECT_EQ(qe::Prefs::getInt("EEA"), 3);

    // Declined on another phone: npa 1, and later launches ask no more.
    qe::Prefs::deleteAll();
    launch("FR");
    component<Loading>().OnUserClickCancel();
    EXPECT_EQ(qe::Prefs::getInt("npa", -1), 1);
    EXPECT_TRUE(logged("NpaCancel"));
    // No deleteAll before this launch, so the stored npa of 1 is what keeps the question away.
    launch("FR");
    EXPECT_FALSE(shown("GDPR_Popup"));
    EXPECT_EQ(qe::Prefs::getInt("npa", -1), 1);
}

TEST_F(Startup, OfflineFirstLaunchThenOnlineInAListedCountry) {
    // Port 1 on the loopback address normally has no listener, so the connection is refused and
    // the lookup fails quickly.
    qe::Settings::set("GeoLookupUrl", "http://127.0.0.1:1/geo");
    load("startup");
    seconds(2.05);
    EXPECT_EQ(qe::Prefs::getInt("EEA"), 2);
    EXPECT_EQ(qe::Prefs::getInt("npa", -1), 0);
    EXPECT_EQ(qe::Prefs::getInt("internetkontrol", -1), 0);
    EXPECT_FALSE(shown("GDPR_Popup"));
    EXPECT_TRUE(logged("No internet"));
    EXPECT_FALSE(hasPref("CountryCode"));

    qe::Settings::set("GeoLookupUrl", geo.url());
    // Being online raises EEA from 2 to 3, but the npa of 0 stored by the offline launch counts as
    // an answer, so nobody is asked.
    launch("IT");
    EXPECT_EQ(qe::Prefs::getInt("EEA"), 3);
    EXPECT_EQ(qe::Prefs::getInt("npa", -1), 0);
    EXPECT_FALSE(shown("GDPR_Popup"));

    // Once placed inside, a failed lookup or an unlisted country moves nothing.
    qe::Settings::set("GeoLookupUrl", "http://127.0.0.1:1/geo");
    // EEA moves from 2 to 3 but not back. The failed lookup and then the US reply are both tried
    // before the values are read.
    load("startup");
    seconds(2.05);
    qe::Settings::set("GeoLookupUrl", geo.url());
    launch("US");
    EXPECT_EQ(qe::Prefs::getInt("EEA"), 3);
    EXPECT_EQ(qe::Prefs::getInt("npa", -1), 0);
}

// Two of the bodies are valid JSON of the wrong type and one does not parse. Unlike a refused
// connection, which stores internetkontrol 0 and EEA 2, these leave every key checked here
// unwritten.
TEST_F(Startup, AReplyThatIsNotAnObjectStoresNothing) {
    for (std::string body : {"[\"DE\"]", "not json", "\"DE\""}) {
        SCOPED_TRACE(body);
        qe::Prefs::deleteAll();
        geo.answer(body);
        load("startup");
        seconds(2.05);
        EXPECT_FALSE(hasPref("CountryCode"));
        EXPECT_FALSE(hasPref("EEA"));
        EXPECT_FALSE(hasPref("internetkontrol"));
        // The question still comes: nothing says it was answered.
        EXPECT_TRUE(shown("GDPR_Popup"));
        // Answering sets the time scale back to 1, which the next body's launch needs to reach its
        // check.
        component<Loading>().OnUserClickAccept();
    }
}

TEST_F(Startup, TheAdSettingsButtonAsksAgainAndTheGamesClientStartsOncePerProcess) {
    launch("NL");
    component<Loading>().OnUserClickAccept();
    ASSERT_TRUE(stepUntil([] { return qe::SceneManager::active().name() == "home"; }, 120));
    // Read through the class rather than a component, so the pointer can be compared after the
    // scene that set it has gone.
    auto* client = Loading::platform;
    ASSERT_NE(client, nullptr);
    qe::Prefs::setInt("EEA", 3);
    step();
    ASSERT_TRUE(shown("privatebutton"));
    qe::SceneManager::active().walk([](qe::Object& o) {
        if (auto* ui = o.getComponent<quillo::frontend::UIManager>()) ui->OnUserClickAdsSettings();
    });
    // -1 marks the question as unanswered again. The default here is 0, so a missing key would
    // fail the check.
    EXPECT_EQ(qe::Prefs::getInt("npa", 0), -1);
    step();
    EXPECT_EQ(qe::SceneManager::active().name(), "startup");
    seconds(2.05);
    EXPECT_TRUE(shown("GDPR_Popup"));
    component<Loading>().OnUserClickAccept();
    ASSERT_TRUE(stepUntil([] { return qe::SceneManager::active().name() == "home"; }, 120));
    // Start-up has now run twice in this process, yet the client is the same object and its
    // activation was logged once.
    EXPECT_EQ(Loading::platform, client);
    EXPECT_EQ(loggedCount("PlayGames: activated"), 1);
}

TEST_F(Startup, TheIndicatorCountsUpOverItsTimeAndEndsAtAHundred) {
    // A scene with nothing but the effect and the three objects it drives, wired by hand.
    qe::SceneManager::registerScene("indicator", [](qe::Scene& s) {
        qe::Object& o = s.create("fx");
        auto& fx = o.addComponent<LoadingEffects>();
        fx.CircleImg = o.addComponent<qe::Image>();
        fx.txtProgress = s.create("text", &o).addComponent<qe::Label>();
        fx.FxHolder = s.create("holder", &o);
    });
    load("indicator");
    LoadingEffects& fx = component<LoadingEffects>();
    EXPECT_FLOAT_EQ(fx.timer, 0.2f);
    std::vector<int> shownValues;
    // Five seconds at 60 frames each, plus ten frames to see the value hold at its end.
    for (int i = 0; i < 5 * 60 + 10; ++i) {
        step();
        shownValues.push_back(std::stoi(fx.txtProgress->text));
    }
    EXPECT_EQ(shownValues.front(), 0);
    EXPECT_TRUE(std::is_sorted(shownValues.begin(), shownValues.end()));
    EXPECT_EQ(shownValues.back(), 100);
    // 99 is reached before the five seconds are up, 100 only after.
    auto first100 = std::find(shownValues.begin(), shownValues.end(), 100) - shownValues.begin();
    EXPECT_EQ(shownValues[size_t(first100) - 1], 99);
    // Index i is read after i + 1 frames, so index 299 is the frame that completes five seconds.
    // 100 may show there but no earlier.
    EXPECT_GE(first100, 5 * 60 - 1);
    EXPECT_FLOAT_EQ(fx.CircleImg->fillAmount, 1);
    EXPECT_FLOAT_EQ(fx.FxHolder->localRotation(), -360);

    fx.object().setActive(false);  // disabled: back to the start, the step kept
    EXPECT_FLOAT_EQ(fx.progress, 0);
    EXPECT_FLOAT_EQ(fx.GameTime, 5);
    EXPECT_FLOAT_EQ(fx.timer, 0.2f);
}

}  // namespace
}  // namespace home_test
