// Crates opened in the real game, driven through the automation driver against its embedded
// backend with a fixed seed: hundreds of openings whose reels show the catalogue's real chances,
// and whose payments and counters add up in the player's record.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "common/GameProcess.h"
#include "common/Run.h"
#include "common/Service.h"
#include "crates/CrateManager.h"
#include "server/store/Open.h"

using quillo::crates::kCardIds;
using quillo_test::GameProcess;
using quillo_test::Service;
using Json = GameProcess::Json;

namespace {

struct Tally {
    std::map<std::string, int> slots;  // every reel slot shown
    std::map<std::string, int> won;
    int draws = 0;
};

// Opens one crate `times` times, each from the press to the won panel and back to the choice.
Tally open(GameProcess& g, const std::string& op, int times) {
    Tally t;
    for (int i = 0; i < times; ++i) {
        g.send({{"cmd", "click"}, {"binding", "CrateOpenerManager." + op}});
        g.advance(8.1);
        Json f = g.fields("CrateOpenerManager");
        EXPECT_TRUE(f["UIWon"]["active"]) << "opening " << i;
        for (auto& slot : f["images"]) {
            ++t.slots[slot.value("picture", "(none)")];
            ++t.draws;
        }
        ++t.won[f["wonItem"]];
        g.send({{"cmd", "click"}, {"binding", "CrateOpenerManager.takeIt"}});
    }
    return t;
}

// Pearson's statistic of the counts against chances in 100, over the cards with a chance.
double chiSquare(const Tally& t, const std::map<std::string, int>& chances) {
    double x2 = 0;
    for (auto& [card, chance] : chances) {
        double expected = t.draws * chance / 100.0;
        auto it = t.slots.find(card);
        double seen = it == t.slots.end() ? 0 : it->second;
        x2 += (seen - expected) * (seen - expected) / expected;
    }
    return x2;
}

TEST(CratesDriven, ReelsFollowTheCataloguesChancesAndTheRecordAddsUp) {
    // A device that has activated the service's switch for the crate and collection buttons.
    quillo_test::TempDir dir("crates-driven");
    std::ofstream(dir.str() + "/remote_config.json")
        << R"({"active":{"giveaway_is_active":"true"},"version":1,"fetchTime":0})";
    // The service holds the same, so the home menu's own fetch, landing before or after its
    // probe, keeps the buttons.
    quillo::server::openStore("sqlite:" + dir.str() + "/backend.sqlite")
        ->setConfig({"giveaway_is_active", "boolean", "true"});
    GameProcess g({}, dir.str());
    g.advance(3.2);  // the start-up opens the home menu at 3 s
    ASSERT_EQ(g.send({{"cmd", "scene"}})["scene"], "home");
    Service api(g.backendUrl());
    auto ada = api.signUp("ada@example.com");
    api.put("OyunVerileri/" + ada.uid, {{"Name", "Ada"}, {"ticket", 1000}}, ada.token);
    g.send({{"cmd", "type"}, {"field", "UyeIslemleri.girisEmail"}, {"text", ada.email}});
    g.send({{"cmd", "type"}, {"field", "UyeIslemleri.girisSifre"}, {"text", "secret12"}});
    g.send({{"cmd", "click"}, {"binding", "UyeIslemleri.UyeGirisi"}});
    g.frames(3);
    ASSERT_TRUE(g.get("UyeIslemleri.UserInformation")["active"]);
    g.send({{"cmd", "click"}, {"binding", "CrateScreen.Open"}});
    g.frames(1);

    // "Crate One": the roll 1..100 walks 16, 15, 13, 13, 12, 11, 8, 6, 4, 1, 0.5, 0.5, so the
    // eleventh card has no roll at all and the twelfth only the 100.
    const int kOne = 400, kTwo = 100, kThree = 100;
    Tally one = open(g, "OpenCrate1", kOne);
    const std::map<std::string, int> oneChances = {
        {"crateOne", 16},  {"crateTwo", 15}, {"crateThree", 13}, {"crateFour", 13},
        {"crateFive", 12}, {"crateSix", 11}, {"crateSeven", 8},  {"crateEight", 6},
        {"crateNine", 4},  {"crateTen", 1},  {"crateTwelve", 1}};
    EXPECT_EQ(one.draws, kOne * 36);
    EXPECT_EQ(one.slots.count("crateEleven"), 0u);
    EXPECT_EQ(one.won.count("crateEleven"), 0u);
    EXPECT_EQ(one.slots.count("(none)"), 0u);
    // Ten degrees of freedom; 29.6 is exceeded by chance once in a thousand runs (and the seed
    // is fixed).
    EXPECT_LT(chiSquare(one, oneChances), 29.6);

    // "Crate Two" and "Crate Three": the first four cards only, 60, 30, 5 and 5 in 100.
    const std::map<std::string, int> fourChances = {
        {"crateOne", 60}, {"crateTwo", 30}, {"crateThree", 5}, {"crateFour", 5}};
    Tally two = open(g, "OpenCrate2", kTwo), three = open(g, "OpenCrate3", kThree);
    for (const Tally* t : {&two, &three}) {
        for (auto& [card, n] : t->slots) EXPECT_TRUE(fourChances.count(card)) << card;
        for (auto& [card, n] : t->won) EXPECT_TRUE(fourChances.count(card)) << card;
        EXPECT_LT(chiSquare(*t, fourChances), 16.3);  // three degrees of freedom
    }

    // Every opening paid its price; every won card was counted, up to 50.
    Json stored = Json::parse(api.get("OyunVerileri/" + ada.uid, ada.token));
    EXPECT_EQ(stored["ticket"], std::to_string(1000 - kOne - 2 * kTwo - 3 * kThree));
    for (const char* id : kCardIds) {
        int won = one.won[id] + two.won[id] + three.won[id];
        SCOPED_TRACE(std::string(id) + " won " + std::to_string(won));
        if (won == 0)
            EXPECT_FALSE(stored.contains(id));
        else
            EXPECT_EQ(stored[id], std::to_string(std::min(won, 50)));
    }
    EXPECT_GT(one.won["crateOne"] + two.won["crateOne"] + three.won["crateOne"], 50)
        << "the run should reach the cap of 50";

    // The collection, opened from the home menu, shows the same.
    g.send({{"cmd", "click"}, {"binding", "CrateScreen.Close"}});
    g.send({{"cmd", "click"}, {"binding", "Collections.OpenCollection"}});
    g.advance(2.5);
    Json view = g.fields("Collections");
    EXPECT_FALSE(view["Loading"]["active"]);
    int cards = 0;
    for (const char* id : kCardIds) {
        int counted = stored.contains(id) ? std::stoi(stored[id].get<std::string>()) : 0;
        cards += counted;
        std::string tile = std::string(id) + "ScoreResultValue";
        EXPECT_EQ(view[tile], counted) << id;
    }
    EXPECT_EQ(view["TotalCards"]["text"], std::to_string(cards));
    EXPECT_EQ(view["TotalTicket"]["text"], stored["ticket"]);
    EXPECT_EQ(g.quit(), 0);
}

}  // namespace
