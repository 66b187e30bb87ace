/*
 * Drives the JSON tree under /v1/db over HTTP: who may read or write which path, which paths and
 * bodies are refused, and how stored values read back. The fixture starts a backend and signs up
 * two players, A and B, whose tokens and record path the tests share. Refusal tests mostly store a
 * known value first, send the bad request, and read the value again to prove that it didn't
 * change. The last test runs a backend of its own with small limits, to count bytes and members
 * exactly.
 */
#include <gtest/gtest.h>

#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// A player record with all 27 members, in the game's order.
const char* kRecord =
    R"({"KullaniciIsim":"","eposta":"a@example.com","Name":"Ada","Surname":"L","Country":"TR",)"
    R"("City":"Izmir","PhoneNumber":"","Twitter":"","Instagram":"","Telegram":"","OpenSea":"",)"
    R"("exp":0.0,"ticket":3,"level":1,"Age":30,"crateOne":0,"crateTwo":0,"crateThree":0,)"
    R"("crateFour":0,"crateFive":0,"crateSix":0,"crateSeven":0,"crateEight":0,"crateNine":0,)"
    R"("crateTen":0,"crateEleven":0,"crateTwelve":0})";

// Members are initialised in the order they are declared: the backend must run before the
// sign-ups, and their replies must exist before the tokens and the path are taken from them.
class DbTest : public ::testing::Test {
  protected:
    Backend backend;
    Json a = backend.signUp("a@example.com");
    Json b = backend.signUp("b@example.com");
    std::string tokenA = a["idToken"], tokenB = b["idToken"];
    std::string recordA = "/v1/db/OyunVerileri/" + a["uid"].get<std::string>();
};

// 401 means that no valid token came with the request, 403 that the player is known but has no
// right to the path. A bad token is refused with 401 even where a request without a token may
// read.
TEST_F(DbTest, AccessRules) {
    ASSERT_EQ(backend.put(recordA, kRecord, tokenA).status, 204);
    struct Case {
        std::string method, path, token;
        int status;
    } cases[] = {
        {"GET", recordA, tokenA, 200},
        {"GET", recordA + "/ticket", tokenA, 200},
        {"GET", recordA, tokenB, 403},
        {"PUT", recordA, tokenB, 403},
        {"PUT", recordA + "/ticket", tokenB, 403},
        {"GET", recordA, "", 401},
        {"PUT", recordA, "", 401},
        {"GET", "/v1/db/CurrentSuppley/Record", tokenB, 200},
        {"PUT", "/v1/db/CurrentSuppley/Record/Name", tokenB, 204},
        // The record holder is read by anyone, written only by players.
        {"GET", "/v1/db/CurrentSuppley/Record", "", 200},
        {"GET", "/v1/db/CurrentSuppley/Record/Record", "", 200},
        {"PUT", "/v1/db/CurrentSuppley/Record", "", 401},
        {"PUT", "/v1/db/CurrentSuppley/Record/Name", "", 401},
        {"GET", "/v1/db/CurrentSuppley/Record", "not-a-token", 401},
        {"GET", "/v1/db/CurrentSuppley/Other", "", 401},
        {"GET", "/v1/db/CurrentSuppley", "", 401},
        {"GET", "/v1/db/", tokenA, 403},
        {"GET", "/v1/db/OyunVerileri", tokenA, 403},
        {"PUT", "/v1/db/OyunVerileri", tokenA, 403},
        {"GET", "/v1/db/CurrentSuppley", tokenA, 403},
        {"GET", "/v1/db/CurrentSuppley/Other", tokenA, 403},
        {"GET", "/v1/db/Elsewhere/x", tokenA, 403},
    };
    for (auto& c : cases) {
        // The body of a PUT is the JSON text "x" with its quotes; a GET sends none.
        Reply r = backend.send(c.method, c.path, c.method == "PUT" ? "\"x\"" : "", c.token);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.body;
    }
    // Nothing of B's attempts reached A's record, and only B's write reached the holder's.
    EXPECT_EQ(backend.get(recordA, tokenA).body, kRecord);
    EXPECT_EQ(backend.get("/v1/db/CurrentSuppley/Record").body, R"({"Name":"x"})");
}

// Besides dots, empty segments, control characters and a name of 300 bytes, the list holds
// malformed UTF-8: bytes that can't occur (FF, FE), a cut-off sequence (C3), an overlong slash (C0
// AF), a surrogate (ED A0 80) and a code point above U+10FFFF (F4 90 80 80).
TEST_F(DbTest, BadSegmentsAreRefused) {
    std::string base = "/v1/db/OyunVerileri/" + a["uid"].get<std::string>();
    for (const std::string& path :
         {base + "/..", base + "/%2E%2E", base + "/.", std::string("/v1/db/OyunVerileri//x"),
          base + "/", base + "/a%01b", base + "/a%7Fb", base + "/%00",
          base + "/" + std::string(300, 'x'), base + "/%FF", base + "/%FE", base + "/a%C3",
          base + "/%C0%AF", base + "/%ED%A0%80", base + "/%F4%90%80%80"}) {
        for (const char* method : {"GET", "PUT"}) {
            // The token is valid and the body is good JSON, so the path alone can cause the
            // refusal.
            Reply r = backend.send(method, path, "1", tokenA);
            EXPECT_EQ(r.status, 400) << method << " " << path;
            EXPECT_EQ(r.code(), "INVALID_PATH") << path;
        }
    }
}

TEST_F(DbTest, MemberNamesMustBeUtf8) {
    // Two different invalid names must not both land as the same replacement character.
    for (std::string body : {std::string("{\"\xff\":1}"), std::string("{\"a\xfe\":1}"),
                             std::string(R"({"\ud800":1})")}) {
        Reply r = backend.put(recordA, body, tokenA);
        EXPECT_EQ(r.status, 400) << body;
    }
    // The record was not there before, so null shows that none of the three bodies stored
    // anything.
    EXPECT_EQ(backend.get(recordA, tokenA).body, "null");
    ASSERT_EQ(backend.put(recordA, R"({"şğü":1})", tokenA).status, 204);
    // The same name as percent-encoded UTF-8: C5 9F, C4 9F and C3 BC are the three letters written
    // above.
    EXPECT_EQ(backend.get(recordA + "/%C5%9F%C4%9F%C3%BC", tokenA).body, "1");
}

TEST_F(DbTest, RecordRoundTripKeepsMemberOrder) {
    ASSERT_EQ(backend.put(recordA, kRecord, tokenA).status, 204);
    Reply r = backend.get(recordA, tokenA);
    ASSERT_EQ(r.status, 200);
    // Compared as text, so member order counts, and so does the form of a number: 0.0 must not
    // come back as 0.
    EXPECT_EQ(r.body, kRecord);
    Json j = r.json();
    ASSERT_EQ(j.size(), 27u);
    EXPECT_EQ(j.begin().key(), "KullaniciIsim");
    EXPECT_EQ((--j.end()).key(), "crateTwelve");
}

TEST_F(DbTest, TextValuesAndNumbersReadBackAsWritten) {
    ASSERT_EQ(backend.put(recordA, kRecord, tokenA).status, 204);
    ASSERT_EQ(backend.put(recordA + "/ticket", "\"7\"", tokenA).status, 204);
    EXPECT_EQ(backend.get(recordA + "/ticket", tokenA).body, "\"7\"");
    Json j = backend.get(recordA, tokenA).json();
    EXPECT_EQ(j["ticket"], "7");
    // Counting from zero, ticket is member 12, right after exp; a changed value must not move to
    // the end.
    EXPECT_EQ(std::next(j.begin(), 12).key(), "ticket");  // kept its place

    ASSERT_EQ(backend.put(recordA + "/ticket", "7", tokenA).status, 204);
    EXPECT_EQ(backend.get(recordA + "/ticket", tokenA).body, "7");
    // A field of a record not yet there creates it.
    std::string recordB = "/v1/db/OyunVerileri/" + b["uid"].get<std::string>();
    ASSERT_EQ(backend.put(recordB + "/crateOne", "\"12\"", tokenB).status, 204);
    EXPECT_EQ(backend.get(recordB, tokenB).body, R"({"crateOne":"12"})");
}

TEST_F(DbTest, AbsentNodesReadAsNull) {
    EXPECT_EQ(backend.get(recordA, tokenA).body, "null");
    EXPECT_EQ(backend.get(recordA + "/ticket", tokenA).body, "null");
    ASSERT_EQ(backend.put(recordA, R"({"x":{"y":1}})", tokenA).status, 204);
    EXPECT_EQ(backend.get(recordA + "/x/z", tokenA).body, "null");
    // y holds the number 1, so there is nothing below it; that reads as null and is no error.
    EXPECT_EQ(backend.get(recordA + "/x/y/deeper", tokenA).body, "null");
    // Writing null removes; an object left empty goes too.
    ASSERT_EQ(backend.put(recordA + "/x/y", "null", tokenA).status, 204);
    EXPECT_EQ(backend.get(recordA, tokenA).body, "null");
}

TEST_F(DbTest, LaterWriteWins) {
    std::string field = "/v1/db/CurrentSuppley/Record/Record";
    ASSERT_EQ(backend.put(field, "\"57\"", tokenA).status, 204);
    ASSERT_EQ(backend.put(field, "\"58\"", tokenB).status, 204);
    EXPECT_EQ(backend.get(field, tokenA).body, "\"58\"");
}

// The holder takes an object of known members, or null to remove it. Texts run to 100 characters
// without control characters; Record is a whole number from 0 to 2147483647 or text of digits.
// Anything else must be refused with 400 and leave the entry untouched.
TEST_F(DbTest, TheSharedRecordHolderKeepsItsShape) {
    const std::string holder = "/v1/db/CurrentSuppley/Record";
    const std::string kept =
        R"({"Name":"Ada","Surname":"Lovelace","Country":"Türkiye","City":"İzmir","Record":"120"})";
    ASSERT_EQ(backend.put(holder, kept, tokenA).status, 204);
    // Grows to just over 200 KiB: far too long for a name, yet small enough to be refused for its
    // shape with 400, not for its size with 413.
    std::string markup = "<script>";
    while (markup.size() < 200 * 1024) markup += "<img src=x onerror=alert(1)>";
    std::string longName(101, 'n');
    struct Case {
        std::string path, body;
        bool stored;
    } cases[] = {
        {"", R"({"Name":"","Surname":"","Country":"","City":"","Record":0})", true},
        {"", R"({"Name":"Bo","Record":40,"uid":"u-1"})", true},
        {"/Name", R"("Ayşe")", true},
        {"/Record", R"("57")", true},
        {"/Record", "2147483647", true},
        {"/Name", Json(std::string(100, 'n')).dump(), true},
        {"", Json{{"Name", markup}}.dump(), false},
        {"", R"({"Name":"Bo","Note":"x"})", false},
        {"", R"({"Name":{"nested":"x"}})", false},
        {"", R"(["Bo",40])", false},
        {"", R"("Bo")", false},
        {"/Name", "null", true},
        {"", "null", true},
        {"/Name", Json(longName).dump(), false},
        {"/Name", R"("a\u001b[2Jb")", false},
        {"/Name", "7", false},
        {"/Record", R"("57 points")", false},
        {"/Record", "-1", false},
        {"/Record", "2147483648", false},
        {"/Record", "1.5", false},
        {"/Record/deeper", "1", false},
        {"/Other", R"("x")", false},
    };
    for (auto& c : cases) {
        // Put back before each case, so that a stored case doesn't change what the next one starts
        // from.
        ASSERT_EQ(backend.put(holder, kept, tokenA).status, 204);
        Reply r = backend.put(holder + c.path, c.body, tokenB);
        EXPECT_EQ(r.status, c.stored ? 204 : 400) << c.path << " " << c.body.substr(0, 60);
        if (!c.stored) {
            EXPECT_EQ(r.code(), "INVALID_RECORD_HOLDER") << c.path << " " << c.body.substr(0, 60);
            EXPECT_EQ(backend.get(holder, tokenA).body, kept) << c.path;
        }
    }
}

TEST_F(DbTest, BadBodiesChangeNothing) {
    ASSERT_EQ(backend.put(recordA, kRecord, tokenA).status, 204);
    // Forty arrays, each properly closed, so that the depth is the one thing wrong with the body.
    std::string deep(40, '[');
    deep += std::string(40, ']');
    // Member names follow the rules of path segments, at any level: a slash, a control character
    // or two dots would make a member that no path could name.
    struct Case {
        std::string body;
        int status;
        const char* code;
    } cases[] = {
        {"{\"a\":", 400, "INVALID_JSON"},
        {"", 400, "INVALID_JSON"},
        {deep, 400, "JSON_TOO_DEEP"},
        {R"({"a/b":1})", 400, "INVALID_KEY"},
        {R"({"ok":{"bad\u0001":1}})", 400, "INVALID_KEY"},
        {R"({"..":1})", 400, "INVALID_KEY"},
        {Json(std::string(300 * 1024, 'x')).dump(), 413, "BODY_TOO_LARGE"},
    };
    for (auto& c : cases) {
        Reply r = backend.put(recordA, c.body, tokenA);
        EXPECT_EQ(r.status, c.status) << c.body.substr(0, 30);
        EXPECT_EQ(r.code(), c.code) << c.body.substr(0, 30);
    }
    EXPECT_EQ(backend.get(recordA, tokenA).body, kRecord);
}

// A player's record holds at most so many bytes and so many members and values; a write that
// would go past either is refused whole, saying which, and what is there may still change.
TEST(DbLimits, WhatARecordHoldsIsBounded) {
    ServerConfig c = cheapConfig(nullptr);
    c.maxNodeBytes = 1000;
    c.maxDocumentNodes = 6;  // the record and five values
    Backend backend(c);
    Json a = backend.signUp("a@example.com");
    std::string token = a["idToken"];
    std::string record = "/v1/db/OyunVerileri/" + a["uid"].get<std::string>();
    // 602 bytes with its quotes: one fits into the 1000 allowed, two do not.
    std::string half = Json(std::string(600, 'x')).dump();
    // The steps build on one another, so their order matters. The record itself counts as one:
    // with a to e it stands at six, and f would be the seventh. Turning a into an object with one
    // member also adds one. Changing e adds nothing, and removing d makes room for f. An empty
    // after means that the record isn't read back.
    struct Step {
        std::string below, body;
        int status;
        const char* says;  // in the refusal's message
        std::string after;
    } steps[] = {
        {"/one", half, 204, "", ""},
        {"/two", half, 413, "bytes", ""},
        {"", R"({"a":1,"b":2,"c":3,"d":4})", 204, "", R"({"a":1,"b":2,"c":3,"d":4})"},
        {"/e", "5", 204, "", R"({"a":1,"b":2,"c":3,"d":4,"e":5})"},
        {"/f", "6", 413, "members and values", R"({"a":1,"b":2,"c":3,"d":4,"e":5})"},
        {"/a", R"({"x":1})", 413, "members and values", R"({"a":1,"b":2,"c":3,"d":4,"e":5})"},
        {"", R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6})", 413, "members and values",
         R"({"a":1,"b":2,"c":3,"d":4,"e":5})"},
        {"/e", "50", 204, "", R"({"a":1,"b":2,"c":3,"d":4,"e":50})"},
        {"/d", "null", 204, "", R"({"a":1,"b":2,"c":3,"e":50})"},
        {"/f", "6", 204, "", R"({"a":1,"b":2,"c":3,"e":50,"f":6})"},
    };
    for (auto& s : steps) {
        SCOPED_TRACE(s.below + " " + s.body);
        Reply r = backend.put(record + s.below, s.body, token);
        EXPECT_EQ(r.status, s.status);
        if (s.status == 413) {
            EXPECT_EQ(r.code(), "NODE_TOO_LARGE");
            // Both limits answer with the same code, so the message has to say which one was
            // reached.
            EXPECT_NE(r.body.find(s.says), std::string::npos) << r.body;
        }
        if (!s.after.empty()) {
            EXPECT_EQ(backend.get(record, token).body, s.after);
        }
    }
}

}  // namespace
}  // namespace quillo::server::test
