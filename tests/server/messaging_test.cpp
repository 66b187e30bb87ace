// Push messaging, cross-promotion, the browser pages and the per-device limit on configuration
// fetches, against a backend on a loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/server/Fixture.h"
#include "tests/server/StreamReader.h"

namespace quillo::server::test {
namespace {

// A 20 ms poll lets a message queued by an admin command reach an open stream soon after, so the
// tests can wait in real time. The 300 ms wait for a message that must not come spans about
// fifteen such polls; raising the poll interval weakens that check.
ServerConfig pushConfig() {
    ServerConfig c = cheapConfig(nullptr);
    c.messagingPollMillis = 20;
    c.messagingHeartbeatSeconds = 1;
    return c;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A JSON reply
// without a token gives an empty string, so callers go on with it and fail at their first use of
// the token.
std::string registerDevice(Backend& b) {
    Reply r = b.post("/v1/messaging/register", Json::object());
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("token", "");
}

TEST(Messaging, TopicAndTokenMessagesReachTheirDevicesOnceEach) {
    Backend b(pushConfig());
    std::string general = registerDevice(b), other = registerDevice(b);
    ASSERT_GE(general.size(), 32u);
    EXPECT_NE(general, other);
    EXPECT_EQ(b.post("/v1/messaging/topics/GENERAL", Json::object(), general).status, 200);
    // The whole array is compared, so a topic listed twice or one the device never asked for fails
    // as well.
    EXPECT_EQ(b.get("/v1/messaging/device", general).json()["topics"], Json::array({"GENERAL"}));

    // Only the first device has subscribed to GENERAL. The second has a stream open too, which
    // would show a topic message sent to it by mistake.
    StreamReader a(b.port(), general), c(b.port(), other);
    std::string out;
    // Arguments after the title and body are key=value entries. As the checks below show, link and
    // channel become fields of the message, while other keys such as level stay under data with
    // their values as strings.
    ASSERT_EQ(runAdminOn(b.dir(),
                         {"messaging", "send", "topic", "GENERAL", "Hello", "World",
                          "link=https://quillomar.invalid/news", "channel=news", "level=3"},
                         &out),
              0)
        << out;
    ASSERT_EQ(runAdminOn(b.dir(), {"messaging", "send", "token", other, "Just you", "Hi"}, &out), 0)
        << out;
    // Ids are counted over all messages, not per device: the topic message takes 1 and the token
    // message 2. The second device therefore sees 2 as its first id.
    EXPECT_EQ(a.messages(1), std::vector<int64_t>{1});
    EXPECT_EQ(c.messages(1), std::vector<int64_t>{2});
    Json m = a.message(0);
    EXPECT_EQ(m["from"], "/topics/GENERAL");
    EXPECT_EQ(m["title"], "Hello");
    EXPECT_EQ(m["body"], "World");
    EXPECT_EQ(m["link"], "https://quillomar.invalid/news");
    EXPECT_EQ(m["channel"], "news");
    // Comparing the whole object also proves that link and channel are not repeated inside data.
    EXPECT_EQ(m["data"], (Json{{"level", "3"}}));
    // Neither listing shows a token.
    ASSERT_EQ(runAdminOn(b.dir(), {"messaging", "devices"}, &out), 0);
    EXPECT_EQ(out.find(general), std::string::npos);
    EXPECT_EQ(out.find(other), std::string::npos);
    // Without this check an empty listing would pass the two searches above.
    EXPECT_NE(out.find("GENERAL"), std::string::npos);
}

TEST(Messaging, AReconnectResumesAfterTheLastMessageSeen) {
    Backend b(pushConfig());
    std::string token = registerDevice(b);
    ASSERT_EQ(b.post("/v1/messaging/topics/GENERAL", Json::object(), token).status, 200);
    {
        StreamReader s(b.port(), token);
        for (const char* t : {"one", "two"})
            ASSERT_EQ(runAdminOn(b.dir(), {"messaging", "send", "topic", "GENERAL", t, "x"}), 0);
        // Both messages must have arrived before the stream closes, since the cursor used below,
        // 2, stands for the last one seen.
        ASSERT_EQ(s.messages(2), (std::vector<int64_t>{1, 2}));
    }
    // Sent while the device was away: the next stream gets it, and only it.
    ASSERT_EQ(runAdminOn(b.dir(), {"messaging", "send", "topic", "GENERAL", "three", "x"}), 0);
    {
        // An explicit cursor is exclusive: after=2 starts at message 3.
        StreamReader s(b.port(), token, "?after=2");
        EXPECT_EQ(s.messages(1), std::vector<int64_t>{3});
    }
    // Without its own cursor a stream starts after what was delivered last.
    ASSERT_EQ(runAdminOn(b.dir(), {"messaging", "send", "topic", "GENERAL", "four", "x"}), 0);
    StreamReader s(b.port(), token);
    // The stream before this one delivered 3, so the position the server keeps for the device
    // leads to 4 although the client names no cursor.
    EXPECT_EQ(s.messages(1), std::vector<int64_t>{4});
    // Asks for two messages to spend the full 300 ms waiting. The list still holds the 4 received
    // above, so a repeat or an older message would show up as a second entry.
    EXPECT_EQ(s.messages(2, std::chrono::milliseconds(300)), std::vector<int64_t>{4});
}

TEST(Messaging, ASecondStreamOfTheDeviceEndsTheFirst) {
    Backend b(pushConfig());
    std::string token = registerDevice(b);
    StreamReader first(b.port(), token);
    // The first stream must be established before the second starts. Otherwise the server could
    // see them in the other order and end the wrong one.
    ASSERT_TRUE(first.open());
    StreamReader second(b.port(), token);
    EXPECT_TRUE(first.ended(std::chrono::seconds(5)));
}

TEST(Messaging, RequestsAndSendsAreChecked) {
    Backend b(pushConfig());
    std::string token = registerDevice(b);
    EXPECT_EQ(b.post("/v1/messaging/topics/GENERAL", Json::object()).code(), "MISSING_TOKEN");
    EXPECT_EQ(b.post("/v1/messaging/topics/GENERAL", Json::object(), "guess").code(),
              "INVALID_TOKEN");
    // The %20 is a space once the path is decoded, which a topic name may not hold.
    EXPECT_EQ(b.post("/v1/messaging/topics/a%20b", Json::object(), token).code(), "INVALID_TOPIC");
    EXPECT_EQ(b.get("/v1/messaging/stream?after=x", token).code(), "INVALID_ARGUMENT");
    // A device that still holds its token keeps it.
    Reply again = b.post("/v1/messaging/register", Json::object(), token);
    EXPECT_EQ(again.json()["token"], token);
    EXPECT_EQ(again.json()["created"], false);

    // The exit code tells the kinds of failure apart: 2 for arguments that are refused as such, 1
    // for a well-formed send whose target does not exist, 0 for a message accepted.
    struct Case {
        std::vector<std::string> args;
        int rc;
    } cases[] = {
        {{"topic", "GENERAL", "", ""}, 2},                       // nothing to say
        {{"topic", "bad topic", "t", "b"}, 2},                   // not a topic name
        {{"token", "no-such-token", "t", "b"}, 1},               // no device
        {{"group", "x", "t", "b"}, 2},                           // neither topic nor token
        {{"topic", "GENERAL", "t", std::string(5000, 'x')}, 2},  // over 4 KB
        {{"topic", "GENERAL", "t", "b", "=v"}, 2},               // a data entry needs a key
        {{"topic", "GENERAL", "t", "b", "k=v"}, 0},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = {"messaging", "send"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(runAdminOn(b.dir(), args, &out), c.rc)
            << c.args[0] << " " << c.args[1] << ": " << out;
    }
}

TEST(RemoteConfig, EachDeviceIsLimitedOnItsOwnAndTheCountIsInTheStore) {
    // The clock the servers read, in seconds. It is declared before them because the configuration
    // keeps its address, so it must outlive both.
    std::atomic<int64_t> now{7200};
    ServerConfig c = cheapConfig(&now);
    c.configFetchesPerDevice = 2;
    c.configFetchWindowSeconds = 600;
    Backend b(c);
    // A second instance on the same store, as behind a load balancer.
    EmbeddedServer other(b.dir(), withTestStore(c, b.dir()));
    httplib::Client otherClient("127.0.0.1", other.port());
    auto fetch = [](Backend& b, const std::string& device) {
        return b.send("GET", "/v1/config", {}, {}, {{"X-Device-Id", device}});
    };
    // The allowance of two is spent with one fetch on each instance. Counted per instance, the
    // third fetch would be only the second on this one and would pass; it is refused because the
    // count is shared.
    EXPECT_EQ(fetch(b, "device-one").status, 200);
    auto r = otherClient.Get("/v1/config", {{"X-Device-Id", "device-one"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    Reply third = fetch(b, "device-one");
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.code(), "THROTTLED");
    // The window of 600 seconds is added to the clock: 7200 + 600 = 7800.
    EXPECT_EQ(third.json()["throttledUntil"], 7800);
    EXPECT_EQ(fetch(b, "device-two").status, 200);
    r = otherClient.Get("/v1/config", {{"X-Device-Id", "device-one"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    // Moves the clock to exactly the announced moment, not past it, so throttledUntil is the first
    // second at which a fetch succeeds again.
    now = 7800;
    EXPECT_EQ(fetch(b, "device-one").status, 200);
}

TEST(RemoteConfig, TheListingGivesEachValueTheVersionThatSetIt) {
    Backend b;
    ASSERT_EQ(runAdminOn(b.dir(), {"config", "set", "UpdateCount", "text", "1.10"}), 0);
    ASSERT_EQ(runAdminOn(b.dir(), {"config", "set", "HomeNews", "text", "Hi"}), 0);
    ASSERT_EQ(runAdminOn(b.dir(), {"config", "set", "UpdateCount", "text", "2"}), 0);
    std::string out;
    ASSERT_EQ(runAdminOn(b.dir(), {"config", "list"}, &out), 0);
    // Each set makes one new version, so three sets end at 3. UpdateCount was set as version 1 and
    // again as 3, while HomeNews keeps 2. The tab after the number in the searches below stops v3
    // from matching v30.
    EXPECT_NE(out.find("version 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("HomeNews\ttext\tHi\tv2\t"), std::string::npos) << out;
    EXPECT_NE(out.find("UpdateCount\ttext\t2\tv3\t"), std::string::npos) << out;
}

TEST(Promo, TheCampaignSetByTheOperatorIsServedWithItsPicture) {
    Backend b;
    EXPECT_EQ(b.get("/v1/promo").json(), (Json{{"campaign", nullptr}}));
    EXPECT_EQ(b.get("/v1/promo/image").status, 404);

    std::string png = b.dir() + "/p.png", text = b.dir() + "/p.txt";
    // The length is given explicitly to make the signature exactly eight bytes. The rest is filler
    // that no decoder could read, so an accepted picture need not be a decodable one.
    std::string pngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x');
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the admin command opens it.
    std::ofstream(png, std::ios::binary) << pngBytes;
    std::ofstream(text) << "not a picture";
    // Code 2 marks a refused name, link or picture type, and 1 a file that cannot be read. The
    // valid row stands last, so the campaign checked after the loop is the one it stored.
    struct Case {
        std::vector<std::string> args;
        int rc;
    } cases[] = {
        {{"House balls", "javascript:alert(1)", png}, 2},
        {{"House balls", "file:///etc/passwd", png}, 2},
        {{"House balls", "https://quillomar.invalid/", text}, 2},
        {{"House balls", "https://quillomar.invalid/", b.dir() + "/missing.png"}, 1},
        {{"", "https://quillomar.invalid/", png}, 2},
        {{"House balls", "https://quillomar.invalid/balls", png}, 0},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = {"promo", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(runAdminOn(b.dir(), args, &out), c.rc) << c.args[1] << ": " << out;
    }
    Json j = b.get("/v1/promo").json()["campaign"];
    EXPECT_EQ(j["name"], "House balls");
    EXPECT_EQ(j["link"], "https://quillomar.invalid/balls");
    EXPECT_EQ(j["imageType"], "image/png");
    // The picture's path is taken from the campaign itself, as a client would do, and not built
    // here.
    Reply image = b.get(j["image"].get<std::string>());
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body, pngBytes);
    std::string out;
    ASSERT_EQ(runAdminOn(b.dir(), {"promo", "clear"}, &out), 0);
    EXPECT_EQ(b.get("/v1/promo").json(), (Json{{"campaign", nullptr}}));
}

TEST(Pages, ThePrivacyPolicyAndTheAppPageSpeakBothLanguages) {
    Backend b;
    // The lang parameter wins over the Accept-Language header, as the fourth row shows by sending
    // both with different languages. With neither, the page is in English.
    struct Case {
        std::string path;
        httplib::Headers headers;
        std::string lang, says;
    } cases[] = {
        {"/v1/privacy", {}, "en", "personalised ads"},
        {"/v1/privacy?lang=tr", {}, "tr", "Kişiselleştirilmiş reklamlar"},
        {"/v1/privacy", {{"Accept-Language", "tr-TR,tr;q=0.9"}}, "tr", "Onay yanıtın"},
        {"/v1/privacy?lang=en", {{"Accept-Language", "tr"}}, "en", "consent answer"},
        {"/v1/app", {}, "en", "Update Quillomar"},
        {"/v1/app?lang=tr", {}, "tr", "güncelle"},
    };
    for (auto& c : cases) {
        Reply r = b.send("GET", c.path, {}, {}, c.headers);
        EXPECT_EQ(r.status, 200) << c.path;
        // The search stops before the closing bracket of the tag, so the html element may carry
        // further attributes.
        EXPECT_NE(r.body.find("<html lang=\"" + c.lang + "\""), std::string::npos) << c.path;
        EXPECT_NE(r.body.find(c.says), std::string::npos) << c.path;
    }
    // What the store holds and where players read it, escaped.
    ASSERT_EQ(runAdminOn(b.dir(), {"config", "set", "UpdateCount", "text", "<b>2</b>"}), 0);
    std::string page = b.get("/v1/app").body;
    EXPECT_NE(page.find("&lt;b&gt;2&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<b><b>"), std::string::npos);
}

}  // namespace
}  // namespace quillo::server::test
