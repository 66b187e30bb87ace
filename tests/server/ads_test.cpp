// The house-ad service: requests filled or not as the operator says, every request kept with
// its extras, events recorded once, and the admin rows that steer it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/Admin.h"
#include "server/store/Open.h"
#include "tests/server/Fixture.h"
#include "tests/server/StoreOnDisk.h"

namespace quillo::server::test {
namespace {

// The exit code is checked here, so each set-up step is a check too. Both streams are returned as
// one text, which lets a caller search a listing or an error message alike.
std::string admin(const std::string& dir, std::vector<std::string> args, int want = 0) {
    std::ostringstream o, e;
    args.insert(args.begin(), {"--store", storeUrl(dir)});
    EXPECT_EQ(runAdmin(args, o, e), want) << e.str();
    return o.str() + e.str();
}

// Sends no token: ads are served to players who aren't signed in.
Reply request(Backend& b, const Json& extras = Json::object(),
              const std::string& format = "rewarded") {
    return b.post("/v1/ads/request",
                  {{"unitId", "quillomar-rewarded"}, {"format", format}, {"extras", extras}});
}

TEST(Ads, AFilledRequestServesAHouseCreativeAndKeepsItsExtras) {
    Backend b;
    Reply r = request(b, {{"npa", "-1"}});
    ASSERT_EQ(r.status, 200) << r.body;
    Json j = r.json();
    ASSERT_TRUE(j["fill"]);
    EXPECT_EQ(j["format"], "rewarded");
    EXPECT_EQ(j["watchSeconds"], 10);
    EXPECT_FALSE(j["showFails"]);
    // rfind from position 0 can match only at the very start, so this tests the prefix.
    std::string creative = j["creative"]["id"];
    EXPECT_EQ(creative.rfind("house_", 0), 0u) << creative;

    // The image is fetched from the path in the reply, as a client would do it, and must begin
    // with the GIF signature.
    Reply gif = b.get(j["creative"]["path"].get<std::string>());
    EXPECT_EQ(gif.status, 200);
    EXPECT_EQ(gif.body.substr(0, 6), "GIF89a");

    // A second store opened on the backend's directory shows what was really written, not what the
    // reply claims.
    auto store = openStore(storeUrl(b.dir()));
    auto seen = store->adRequests(10);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].unitId, "quillomar-rewarded");
    EXPECT_EQ(seen[0].outcome, "filled");
    // The row and the reply share the adId, which is also the key that later events refer to.
    EXPECT_EQ(seen[0].adId, j["adId"]);
    EXPECT_EQ(seen[0].creativeId, creative);
    EXPECT_EQ(seen[0].extras, (std::vector<std::pair<std::string, std::string>>{{"npa", "-1"}}));
}

TEST(Ads, FillAndFailureModesFollowTheOperator) {
    Backend b;
    // Settings are written through the admin command while the backend runs, and the next request
    // must already follow them.
    admin(b.dir(), {"ads", "fill", "never"});
    EXPECT_EQ(request(b).json()["fill"], false);
    admin(b.dir(), {"ads", "fill", "always"});
    EXPECT_EQ(request(b).json()["fill"], true);

    // A rate fills about that share.
    admin(b.dir(), {"ads", "fill", "0.5"});
    // Sixty tries at 0.5 give 30 on average with a standard deviation of about 3.9. The bounds of
    // 10 and 50 lie some five deviations away, so chance alone practically never fails this.
    int filled = 0;
    for (int i = 0; i < 60; ++i) filled += request(b).json()["fill"] == true;
    EXPECT_GT(filled, 10);
    EXPECT_LT(filled, 50);
    // Back to the default, under which requests are filled. With the rate still in force, the
    // showFails checks below would hang on chance.
    admin(b.dir(), {"ads", "fill", "default"});

    // The two failures come at different stages: loadFails refuses the request itself with a 503,
    // while showFails serves an ad whose reply tells the client that showing it is to fail.
    admin(b.dir(), {"ads", "failure", "loadFails"});
    Reply refused = request(b);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.code(), "AD_LOAD_FAILED");
    admin(b.dir(), {"ads", "failure", "showFails"});
    EXPECT_EQ(request(b).json()["showFails"], true);
    admin(b.dir(), {"ads", "failure", "none"});
    EXPECT_EQ(request(b).json()["showFails"], false);

    // The limit of 200 leaves room for all 65 requests made so far, so the early noFill rows are
    // still listed.
    std::string listed = admin(b.dir(), {"ads", "requests", "200"});
    EXPECT_NE(listed.find("\tnoFill\t"), std::string::npos);
    EXPECT_NE(listed.find("\tloadFailed\t"), std::string::npos);
    EXPECT_NE(listed.find("\tshowFails"), std::string::npos);
    // A word that isn't an accepted value exits with 2 and names the accepted ones.
    EXPECT_NE(admin(b.dir(), {"ads", "fill", "sometimes"}, 2).find("always, never"),
              std::string::npos);
    EXPECT_NE(admin(b.dir(), {"ads", "failure", "crash"}, 2).find("none, loadFails"),
              std::string::npos);
}

TEST(Ads, EventsOfAServedAdAreRecordedOnceEach) {
    Backend b;
    std::string adId = request(b).json()["adId"];
    // The three kinds of event don't exclude each other: one ad may record each of them.
    for (const char* e : {"impression", "reward", "close"}) {
        Reply r = b.post("/v1/ads/events", {{"adId", adId}, {"event", e}});
        EXPECT_EQ(r.json()["recorded"], true) << e;
    }
    // A repeat is no error. The reply says recorded is false, so a client that sends its event
    // again gets an answer but no second reward.
    EXPECT_EQ(b.post("/v1/ads/events", {{"adId", adId}, {"event", "reward"}}).json()["recorded"],
              false)
        << "a second reward for one ad";
    // An unknown ad and an unknown event have codes of their own. The event is valid in the first
    // case and the ad in the second, so each check is met alone.
    EXPECT_EQ(b.post("/v1/ads/events", {{"adId", "nope"}, {"event", "reward"}}).code(),
              "UNKNOWN_AD");
    EXPECT_EQ(b.post("/v1/ads/events", {{"adId", adId}, {"event", "click"}}).code(),
              "INVALID_EVENT");
    std::string events = admin(b.dir(), {"ads", "events"});
    EXPECT_NE(events.find(adId + "\timpression"), std::string::npos);
    EXPECT_NE(events.find(adId + "\treward"), std::string::npos);
    EXPECT_NE(events.find(adId + "\tclose"), std::string::npos);
}

TEST(Ads, BadRequestsAreRefusedAndRecordNothing) {
    Backend b;
    // Each body has one thing wrong. For extras these are a number where text is needed, a slash
    // in a key, and text in place of an object.
    struct Bad {
        Json body;
        std::string code;
    } bad[] = {
        {{{"format", "rewarded"}}, "MISSING_FIELD"},
        {{{"unitId", "bad unit"}, {"format", "rewarded"}}, "INVALID_UNIT_ID"},
        {{{"unitId", "u"}, {"format", "banner"}}, "INVALID_FORMAT"},
        {{{"unitId", "u"}, {"format", "rewarded"}, {"extras", {{"npa", 0}}}}, "INVALID_EXTRAS"},
        {{{"unitId", "u"}, {"format", "rewarded"}, {"extras", {{"a/b", "1"}}}}, "INVALID_EXTRAS"},
        {{{"unitId", "u"}, {"format", "rewarded"}, {"extras", "npa=0"}}, "INVALID_EXTRAS"},
    };
    for (auto& c : bad) {
        Reply r = b.post("/v1/ads/request", c.body);
        EXPECT_EQ(r.status, 400) << c.body.dump();
        if (c.code != "MISSING_FIELD") {
            EXPECT_EQ(r.code(), c.code) << c.body.dump();
        }
    }
    EXPECT_EQ(b.get("/v1/ads/creatives/none").status, 404);
    auto store = openStore(storeUrl(b.dir()));
    // A refused request leaves no row at all, while a valid one that goes unfilled is kept with
    // the outcome noFill.
    EXPECT_TRUE(store->adRequests(10).empty());
}

TEST(Ads, TheOperatorsCreativesReplaceTheHouseOnes) {
    Backend b;
    std::string listed = admin(b.dir(), {"ads", "creatives"});
    for (const char* id : {"house_balls", "house_crates", "house_hoops"})
        EXPECT_NE(listed.find(id), std::string::npos) << id;
    for (const char* id : {"house_balls", "house_crates"}) admin(b.dir(), {"ads", "remove", id});
    // With one creative left, each request must serve it. Five in a row would show a removed one
    // still being picked.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(request(b).json()["creative"]["id"], "house_hoops");
    admin(b.dir(), {"ads", "remove", "house_hoops"});
    // Filling is still allowed here, but without a creative the answer is an ordinary unfilled
    // reply, not an error.
    EXPECT_EQ(request(b).json()["fill"], false) << "nothing to show";
    // The file has the right extension but the wrong content, so only a look at its bytes can
    // refuse it. The braces close the stream, and so write the file out, before the command reads
    // it.
    std::string notGif = b.dir() + "/x.gif";
    { std::ofstream(notGif) << "PNG?"; }
    EXPECT_NE(admin(b.dir(), {"ads", "add", "mine", notGif}, 1).find("not a GIF"),
              std::string::npos);
    admin(b.dir(), {"ads", "add", "mine", QUILLO_SOURCE_DIR "/assets/ads/house_balls.gif"});
    Json served = request(b).json()["creative"];
    EXPECT_EQ(served["id"], "mine");
    EXPECT_EQ(served["revision"], 1);
    // Replaced under the same id: a new revision, at an address of its own.
    admin(b.dir(), {"ads", "add", "mine", QUILLO_SOURCE_DIR "/assets/ads/house_hoops.gif"});
    Json again = request(b).json()["creative"];
    EXPECT_EQ(again["revision"], 2);
    // The path changes with the revision, so a cached copy of the first image can't be shown for
    // the second.
    EXPECT_NE(again["path"], served["path"]);
    Reply gif = b.get(again["path"].get<std::string>());
    // Opened as binary, so that no platform alters line ends before the bytes are compared.
    std::ifstream hoops(QUILLO_SOURCE_DIR "/assets/ads/house_hoops.gif", std::ios::binary);
    EXPECT_EQ(gif.body, std::string(std::istreambuf_iterator<char>(hoops), {}));
}

// A store from before creatives counted their revisions opens with each at its first, and a
// replacement counts on from there.
TEST(Ads, AStoreFromBeforeRevisionsCountsFromTheFirst) {
    StoreOnDisk disk;
    AdCreative gif{"mine", "Mine", "image/gif", "GIF89a one", 10, 1};
    // The store isn't kept in a variable: its table is changed by plain SQL next, and it has to be
    // opened anew for the upgrade to run.
    openStore(disk.url, false, 2)->putCreative(gif);
    // Back to the table as it was (the steps after it run again, as they may).
    disk.sql(
        std::string("ALTER TABLE ad_creatives DROP COLUMN revision;"
                    "DELETE FROM schema_version WHERE version >= (SELECT version FROM "
                    "schema_version WHERE what = 'ad creatives count their revisions')"));
    // Opening runs the steps whose schema_version rows were deleted. The column had to go as well,
    // since the step that adds it would otherwise find it there.
    auto store = openStore(disk.url, false, 2);
    auto listed = store->creatives(false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].revision, 1);
    gif.data = "GIF89a two";
    // Only the data has changed in gif, so the 2 expected below comes from the store's own count
    // of 1 plus one.
    store->putCreative(gif);
    EXPECT_EQ(store->creative("mine")->revision, 2);
    EXPECT_EQ(store->creative("mine")->data, "GIF89a two");
}

}  // namespace
}  // namespace quillo::server::test
