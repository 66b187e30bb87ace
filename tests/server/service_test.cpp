#include <gtest/gtest.h>

#include <sstream>

#include "server/core/Geo.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

TEST(Service, PingAnswersNoContent) {
    Backend backend;
    Reply r = backend.get("/v1/ping");
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(backend.get("/v1/nowhere").code(), "NOT_FOUND");
}

const char* kGeoFields[] = {
    "businessName", "businessWebsite", "city",  "continent", "country", "countryCode",
    "ipName",       "ipType",          "isp",   "lat",       "lon",     "org",
    "query",        "region",          "status"};

TEST(Service, GeoAnswersConfiguredValuesToLocalCallers) {
    ServerConfig c = cheapConfig(nullptr);
    c.localGeo["countryCode"] = "DE";
    c.localGeo["country"] = "Germany";
    c.localGeo["city"] = "Berlin";
    Backend backend(c);
    Json j = backend.get("/v1/geo").json();
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j.size(), 15u);
    for (const char* f : kGeoFields) {
        ASSERT_TRUE(j.contains(f)) << f;
        EXPECT_TRUE(j[f].is_string()) << f;
    }
    EXPECT_EQ(j["countryCode"], "DE");
    EXPECT_EQ(j["city"], "Berlin");
    EXPECT_EQ(j["query"], "127.0.0.1");
    EXPECT_EQ(j["status"], "success");
}

TEST(Service, GeoLooksPublicAddressesUp) {
    GeoLocator geo("/usr/share/GeoIP/GeoIP.dat", "/usr/share/GeoIP/GeoIPv6.dat", {});
    for (const char* local : {"127.0.0.1", "10.1.2.3", "172.20.0.1", "192.168.1.1", "::1",
                              "fd00::1", "::ffff:192.168.0.9"})
        EXPECT_TRUE(GeoLocator::isLocal(local)) << local;
    for (const char* pub : {"8.8.8.8", "172.32.0.1", "2001:4860::8888"})
        EXPECT_FALSE(GeoLocator::isLocal(pub)) << pub;
    Json j = geo.lookup("8.8.8.8");
    EXPECT_EQ(j.size(), 15u);
    EXPECT_EQ(j["query"], "8.8.8.8");
#ifdef QUILLO_HAVE_GEOIP
    if (::access("/usr/share/GeoIP/GeoIP.dat", R_OK) != 0) GTEST_SKIP() << "no GeoIP database";
    EXPECT_EQ(j["status"], "success");
    EXPECT_EQ(j["countryCode"], "US");
    EXPECT_EQ(j["continent"], "North America");
#endif
}

// The test's connection comes from 127.0.0.1; each proxy appends the address it saw.
TEST(Service, ForwardedAddressIsTheNearestTrustedProxysEntry) {
    struct Case {
        bool trust;
        std::vector<std::string> proxies;
        std::vector<std::string> headers;  // one X-Forwarded-For line each
        const char* expected;
    } cases[] = {
        {false, {"127.0.0.1"}, {"8.8.8.8"}, "127.0.0.1"},
        {true, {"127.0.0.1"}, {"8.8.8.8"}, "8.8.8.8"},
        // The leftmost entry is whatever the client wrote.
        {true, {"127.0.0.1"}, {"1.2.3.4, 8.8.4.4"}, "8.8.4.4"},
        {true, {"127.0.0.1", "10.0.0.1"}, {"8.8.8.8, 10.0.0.1"}, "8.8.8.8"},
        {true, {"127.0.0.1"}, {"1.1.1.1", "9.9.9.9"}, "9.9.9.9"},
        {true, {"::1", "127.0.0.1"}, {"2001:db8::5"}, "2001:db8::5"},
        // Not from a trusted proxy: the header is the client's own word.
        {true, {"10.9.9.9"}, {"8.8.8.8"}, "127.0.0.1"},
        {true, {"127.0.0.1"}, {"not-an-address"}, "127.0.0.1"},
        {true, {"127.0.0.1"}, {}, "127.0.0.1"},
    };
    for (auto& c : cases) {
        ServerConfig config = cheapConfig(nullptr);
        config.trustForwardedFor = c.trust;
        config.trustedProxies = c.proxies;
        Backend backend(config);
        httplib::Headers h;
        for (auto& line : c.headers) h.emplace("X-Forwarded-For", line);
        Json j = backend.send("GET", "/v1/geo", {}, {}, h).json();
        EXPECT_EQ(j["query"], c.expected) << (c.headers.empty() ? "" : c.headers.back());
    }
}

// A new store starts with the seed file's values (a bad entry is skipped, not fatal); once the
// operator has changed the configuration, a restart does not bring the seed back.
TEST(Service, ANewStoreStartsWithTheConfigurationSeed) {
    std::string dir = tempDir("seed");
    std::string seed = dir + "/seed.json";
    std::ofstream(seed) << R"({"giveaway_is_active": {"type": "boolean", "value": "true"},
                               "Broken": {"type": "number", "value": "three"},
                               "HomeNews": {"type": "text", "value": "Hello"}})";
    ServerConfig c = cheapConfig(nullptr);
    c.configSeedFile = seed;
    auto config = [&] {
        EmbeddedServer server(dir, withTestStore(c, dir));
        httplib::Client http("127.0.0.1", server.port());
        auto r = http.Get("/v1/config");
        return r ? Json::parse(r->body, nullptr, false) : Json();
    };
    Json j = config();
    EXPECT_EQ(j["version"], 2);
    EXPECT_EQ(j["values"]["giveaway_is_active"]["value"], true);
    EXPECT_EQ(j["values"]["HomeNews"]["value"], "Hello");
    EXPECT_FALSE(j["values"].contains("Broken"));
    ASSERT_EQ(runAdminOn(dir, {"config", "delete", "HomeNews"}), 0);
    j = config();
    EXPECT_EQ(j["version"], 3);
    EXPECT_FALSE(j["values"].contains("HomeNews"));
    std::filesystem::remove_all(dir);
}

// A text's variants by language are entries of their own, "KEY@LANG", set and fetched like
// any other value; only texts have them, and only under a plain language code.
TEST(Service, TextValuesHaveVariantsByLanguage) {
    Backend backend(cheapConfig(nullptr));
    struct Case {
        std::vector<std::string> set;
        int exit;
    } cases[] = {
        {{"HomeNews", "text", "Open a crate!"}, 0},
        {{"HomeNews@tr", "text", "Bir sandık aç!"}, 0},
        {{"ActivitiesDesc@tr", "text", "Yalnız Türkçe"}, 0},  // the variant may come first
        {{"HomeNews@TR", "text", "x"}, 2},
        {{"HomeNews@turkish", "text", "x"}, 2},
        {{"@tr", "text", "x"}, 2},
        {{"UpdateCount@tr", "number", "3"}, 2},
        {{"giveaway_is_active@tr", "boolean", "true"}, 2},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = {"config", "set"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        std::string out;
        EXPECT_EQ(runAdminOn(backend.dir(), args, &out), c.exit) << c.set[0] << ": " << out;
    }
    Json j = backend.get("/v1/config").json();
    EXPECT_EQ(j["values"]["HomeNews"]["value"], "Open a crate!");
    EXPECT_EQ(j["values"]["HomeNews@tr"]["value"], "Bir sandık aç!");
    EXPECT_EQ(j["values"]["HomeNews@tr"]["type"], "text");
    EXPECT_EQ(j["values"]["ActivitiesDesc@tr"]["value"], "Yalnız Türkçe");
    EXPECT_EQ(j["values"].size(), 3u);
}

// The game's own backend starts with every text of its seed in both of the game's languages.
TEST(Service, TheGamesSeedHasEveryTextInBothLanguages) {
    std::string dir = tempDir("game-seed");
    ServerConfig c = cheapConfig(nullptr);
    c.configSeedFile = QUILLO_SOURCE_DIR "/assets/backend/remote-config.json";
    EmbeddedServer server(dir, withTestStore(c, dir));
    httplib::Client http("127.0.0.1", server.port());
    auto r = http.Get("/v1/config");
    ASSERT_TRUE(r);
    Json values = Json::parse(r->body)["values"];
    int texts = 0;
    for (auto& [key, v] : values.items()) {
        if (v["type"] != "text" || key.find('@') != std::string::npos) continue;
        ++texts;
        ASSERT_TRUE(values.contains(key + "@tr")) << key;
        EXPECT_NE(values[key + "@tr"]["value"], v["value"]) << key;
    }
    EXPECT_GE(texts, 2) << "HomeNews and ActivitiesDesc";
    std::filesystem::remove_all(dir);
}

TEST(Service, RemoteConfigValuesSetByAdmin) {
    std::atomic<int64_t> now{6000};
    ServerConfig c = cheapConfig(&now);
    c.configFetchesPerMinute = 3;
    Backend backend(c);
    EXPECT_EQ(backend.get("/v1/config").body, R"({"version":0,"values":{}})");
    std::string out;
    ASSERT_EQ(runAdminOn(backend.dir(), {"config", "set", "UpdateCount", "number", "3"}, &out), 0)
        << out;
    ASSERT_EQ(runAdminOn(backend.dir(), {"config", "set", "HomeNews", "text", "Hello"}), 0);
    ASSERT_EQ(runAdminOn(backend.dir(), {"config", "set", "giveaway_is_active", "boolean", "true"}),
              0);
    EXPECT_EQ(runAdminOn(backend.dir(), {"config", "set", "Bad", "number", "three"}, &out), 2);
    EXPECT_EQ(runAdminOn(backend.dir(), {"config", "set", "Bad", "boolean", "maybe"}), 2);
    Json j = backend.get("/v1/config").json();  // second fetch
    EXPECT_EQ(j["version"], 3);
    EXPECT_EQ(j["values"]["UpdateCount"]["value"], 3);
    EXPECT_EQ(j["values"]["UpdateCount"]["type"], "number");
    EXPECT_EQ(j["values"]["HomeNews"]["value"], "Hello");
    EXPECT_EQ(j["values"]["giveaway_is_active"]["value"], true);
    EXPECT_EQ(backend.get("/v1/config").status, 200);
    // The fourth fetch within the minute is throttled until the minute ends.
    Reply r = backend.get("/v1/config");
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.code(), "THROTTLED");
    EXPECT_EQ(r.json()["throttledUntil"], 6060);
    now = 6060;
    EXPECT_EQ(backend.get("/v1/config").status, 200);
    ASSERT_EQ(runAdminOn(backend.dir(), {"config", "delete", "HomeNews"}), 0);
    EXPECT_EQ(runAdminOn(backend.dir(), {"config", "delete", "HomeNews"}), 1);
}

TEST(Service, FormRowsKeepFieldOrderAndExportAsCsv) {
    Backend backend;
    Reply r = backend.send("POST", "/v1/forms/ticket", "zeta=1&alpha=Ada+L%C3%BCtfi&note=a%2Cb%22c",
                           {}, {}, "application/x-www-form-urlencoded");
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_EQ(backend
                  .send("POST", "/v1/forms/ticket", "alpha=x&extra=y", {}, {},
                        "application/x-www-form-urlencoded")
                  .status,
              200);
    ASSERT_EQ(backend
                  .send("POST", "/v1/forms/email", "mail=a%40b.c", {}, {},
                        "application/x-www-form-urlencoded")
                  .status,
              200);
    EXPECT_EQ(backend.send("POST", "/v1/forms/ticket", "{}").status, 415);
    EXPECT_EQ(
        backend.send("POST", "/v1/forms/..", "a=1", {}, {}, "application/x-www-form-urlencoded")
            .status,
        400);

    std::string csv;
    ASSERT_EQ(runAdminOn(backend.dir(), {"forms", "export", "ticket"}, &csv), 0);
    std::istringstream lines(csv);
    std::string header, row1, row2, rest;
    std::getline(lines, header);
    std::getline(lines, row1);
    std::getline(lines, row2);
    EXPECT_EQ(header, "id,time,form,zeta,alpha,note,extra\r");
    EXPECT_NE(row1.find(",ticket,1,Ada Lütfi,\"a,b\"\"c\",\r"), std::string::npos) << row1;
    EXPECT_NE(row2.find(",ticket,,x,,y\r"), std::string::npos) << row2;
    EXPECT_FALSE(std::getline(lines, rest));

    std::string list;
    ASSERT_EQ(runAdminOn(backend.dir(), {"forms", "list"}, &list), 0);
    EXPECT_NE(list.find("email\tmail=a@b.c"), std::string::npos) << list;
}

TEST(Service, AdminShowsUsersAndOutboxWithoutSecrets) {
    Backend backend;
    backend.signUp("mia@example.com", "hunter22");
    ASSERT_EQ(backend.post("/v1/auth/sendReset", {{"email", "mia@example.com"}}).status, 200);
    std::string users, user, outbox;
    ASSERT_EQ(runAdminOn(backend.dir(), {"users", "list"}, &users), 0);
    EXPECT_NE(users.find("mia@example.com"), std::string::npos);
    ASSERT_EQ(runAdminOn(backend.dir(), {"users", "show", "mia@example.com"}, &user), 0);
    EXPECT_EQ(user.find("argon2"), std::string::npos) << "no password hash shown";
    EXPECT_EQ(user.find("hunter22"), std::string::npos);
    ASSERT_EQ(runAdminOn(backend.dir(), {"outbox", "list"}, &outbox), 0);
    EXPECT_NE(outbox.find("resetPassword\tmia@example.com"), std::string::npos) << outbox;
    EXPECT_EQ(outbox.find("oobCode"), std::string::npos) << "the list holds no codes";
    EXPECT_EQ(runAdminOn(backend.dir(), {"nonsense", "x"}), 2);
}

TEST(Service, StoreFilesAreOwnerOnly) {
    Backend backend;
    namespace fs = std::filesystem;
    for (const char* f : {"backend.sqlite", "backend.key"}) {
        auto perms = fs::status(fs::path(backend.dir()) / f).permissions();
        EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << f;
    }
}

}  // namespace
}  // namespace quillo::server::test
