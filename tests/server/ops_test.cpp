// What the operator's tools see: health and readiness, the metrics page and who may read it,
// and the access log.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/common/Eventually.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// The value of one sample line of the metrics text ("name{labels} value"), or -1.
double sample(const std::string& text, const std::string& series) {
    std::istringstream lines(text);
    // A line matches only if it starts with the series followed by a space. That space keeps
    // quillomar_store_connections from matching the line of quillomar_store_connections_max.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
    // A count or gauge is not expected below zero, so -1 tells a missing series from one that
    // stands at 0.
    return -1;
}

TEST(Ops, HealthAndReadinessNeedNoAccount) {
    Backend backend;
    Reply health = backend.get("/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json()["status"], "ok");
    Reply ready = backend.get("/readyz");
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.json()["status"], "ready");
}

TEST(Ops, MetricsCountRequestsByRouteAndStatus) {
    ServerConfig c = cheapConfig(nullptr);
    // The metrics page is closed to everybody by default; without this entry the scrape below
    // would be answered 403.
    c.metricsAddresses = {"127.0.0.1"};
    Backend backend(c);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(backend.get("/v1/ping").status, 204);
    Json user = backend.signUp("m@example.com");
    std::string uid = user["uid"], token = user["idToken"];
    // This request and the two after it each give one count for a different pair of route and
    // status: a write to the own record, a read of somebody else's, and a path no route serves.
    ASSERT_EQ(backend.put("/v1/db/OyunVerileri/" + uid, R"({"ticket":3})", token).status, 204);
    ASSERT_EQ(backend.get("/v1/db/OyunVerileri/someone-else", token).status, 403);
    ASSERT_EQ(backend.get("/v1/nothing-here").status, 404);

    // All checks read this one copy of the page, so the requests they count are fixed and the
    // scrape itself cannot shift the numbers between checks.
    Reply m = backend.get("/metrics");
    ASSERT_EQ(m.status, 200) << m.body;
    // The series is matched as text, so the labels must come in the order the page writes them,
    // route first and status second.
    auto count = [&](const std::string& route, const std::string& status) {
        return sample(m.body, "quillomar_http_requests_total{route=\"" + route + "\",status=\"" +
                                  status + "\"}");
    };
    EXPECT_EQ(count("GET /v1/ping", "204"), 3) << m.body;
    EXPECT_EQ(count("POST /v1/auth/signUp", "200"), 1);
    EXPECT_EQ(count("PUT /v1/db/*", "204"), 1) << "a deferred reply counts once answered";
    // Record paths are counted under the route's pattern. The user's id never becomes a label, so
    // the number of series does not grow with the number of users.
    EXPECT_EQ(count("GET /v1/db/*", "403"), 1);
    EXPECT_EQ(count("unmatched", "404"), 1);
    // The histogram's buckets add up to its count.
    std::string ping = "{route=\"GET /v1/ping\"";
    EXPECT_EQ(
        sample(m.body, "quillomar_http_request_duration_seconds_bucket" + ping + ",le=\"+Inf\"}"),
        3);
    EXPECT_EQ(sample(m.body, "quillomar_http_request_duration_seconds_count" + ping + "}"), 3);
    // Buckets are cumulative: each holds the requests that took at most its bound. The bucket of
    // 10 seconds therefore includes whatever the one of 0.5 ms counted, and +Inf includes all
    // three pings.
    EXPECT_GE(
        sample(m.body, "quillomar_http_request_duration_seconds_bucket" + ping + ",le=\"10\"}"),
        sample(m.body,
               "quillomar_http_request_duration_seconds_bucket" + ping + ",le=\"0.0005\"}"));
    // Zero is a fair value for an idle server; the check fails on a series that is absent, for
    // which sample returns -1.
    for (const char* gauge :
         {"quillomar_http_connections", "quillomar_worker_queue", "quillomar_password_hash_queue",
          "quillomar_store_connections", "quillomar_store_connections_max",
          "quillomar_store_unavailable_total", "quillomar_push_messages_streamed_total"})
        EXPECT_GE(sample(m.body, gauge), 0) << gauge << "\n" << m.body;
    EXPECT_GE(sample(m.body, "quillomar_http_connections"), 1) << "this one";
}

TEST(Ops, MetricsAreForConfiguredAddressesOrTheToken) {
    // A configured address or the right token is enough by itself. The fifth row differs from the
    // token only in the case of its last letter, so the comparison must be exact.
    struct Case {
        std::vector<std::string> addresses;
        std::string token, sent;
        int status;
    } cases[] = {
        {{}, "", "", 403},                // nobody by default
        {{"10.1.2.3"}, "", "", 403},      // another address
        {{"127.0.0.1"}, "", "", 200},     // this one
        {{}, "metrics-secret", "", 403},  // the token is needed
        {{}, "metrics-secret", "metrics-secreT", 403},
        {{}, "metrics-secret", "metrics-secret", 200},
    };
    // The settings are given to the server when it is built, so each row needs a backend of its
    // own.
    for (auto& k : cases) {
        ServerConfig c = cheapConfig(nullptr);
        c.metricsAddresses = k.addresses;
        c.metricsToken = k.token;
        Backend backend(c);
        Reply r = backend.get("/metrics", k.sent);
        EXPECT_EQ(r.status, k.status) << k.token << " " << k.sent;
        if (r.status == 403) {
            EXPECT_EQ(r.code(), "PERMISSION_DENIED");
        }
    }
}

TEST(Ops, AccessLogHasOneLinePerRequestAndNoSecret) {
    ServerConfig c = cheapConfig(nullptr);
    std::string dir = tempDir("access");
    c.accessLog = dir + "/access.log";
    Backend backend(c);
    Json user = backend.signUp("log@example.com", "password-in-body");
    std::string token = user["idToken"], uid = user["uid"];
    ASSERT_EQ(backend.get("/v1/db/OyunVerileri/" + uid, token).status, 200);
    ASSERT_EQ(backend.get("/v1/auth/action?mode=resetPassword&oobCode=code-in-query").status, 400);
    httplib::Client client("127.0.0.1", backend.port());
    auto given = client.Get("/v1/ping", {{"X-Request-Id", "trace-42"}});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->get_header_value("X-Request-Id"), "trace-42");
    // This id holds a space, a quote and a brace, which do not belong in a field of a JSON line.
    // The server replaces it with one of its own, two numbers joined by a dash.
    auto made = client.Get("/v1/ping", {{"X-Request-Id", "bad id\"}"}});
    ASSERT_TRUE(made);
    std::string madeId = made->get_header_value("X-Request-Id");
    EXPECT_TRUE(std::regex_match(madeId, std::regex("[0-9]+-[0-9]+"))) << madeId;

    std::vector<Json> lines;
    // A reply can reach the client before its log line reaches the file, so the file is read again
    // from the start until it has enough lines. The list is cleared each time, or earlier rounds
    // would be counted twice.
    quillo_test::eventually("five access log lines", [&] {
        std::ifstream in(c.accessLog);
        lines.clear();
        for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
        return lines.size() >= 5;
    });
    // The wait ends at five or more; this catches a request that was logged twice.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["method"], "POST");
    EXPECT_EQ(lines[0]["route"], "/v1/auth/signUp");
    EXPECT_EQ(lines[0]["status"], 200);
    EXPECT_GT(lines[0]["bytes"].get<int>(), 0);
    EXPECT_EQ(lines[1]["route"], "/v1/db/*");
    EXPECT_EQ(lines[2]["route"], "/v1/auth/action");
    EXPECT_EQ(lines[3]["id"], "trace-42");
    EXPECT_EQ(lines[4]["id"], madeId);
    for (auto& l : lines) {
        for (const char* key : {"time", "id", "method", "route", "status", "ms", "bytes"})
            EXPECT_TRUE(l.contains(key)) << key << " in " << l.dump();
        EXPECT_TRUE(std::regex_match(l["time"].get<std::string>(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    }
    std::ifstream in(c.accessLog);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The whole file is searched, not just known fields, so a secret in any place is found. The
    // uid was part of a request path, the code part of a query, and the password and address part
    // of a body.
    for (const std::string& secret : {std::string("password-in-body"), std::string("code-in-query"),
                                      token, uid, std::string("log@example.com")})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
