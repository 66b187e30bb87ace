/*
 * Checks how records declared with QE_JSON_RECORD are turned into JSON text and read back. Two
 * sample records, one held by the other both as a member and as list elements, go through
 * qe::toJsonText and qe::fromJsonText. The cases fix the member order, the defaults for absent
 * members, the error text for wrongly typed input and the handling of invalid UTF-8. Each test
 * builds its own records, so they can run in any order.
 */
#include "engine/core/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace demo {

struct Inner {
    int count = 2;
    std::string label = "none";
};
QE_JSON_RECORD(Inner, count, label)

// Members declared out of alphabetical order, several with non-zero defaults.
struct Profile {
    std::string zName;
    int ticket = 3;
    float exp = 0.0f;
    bool active = true;
    std::string aCity;
    std::vector<int> owned;
    Inner inner;
    std::vector<Inner> history;
    int level = 1;
};
QE_JSON_RECORD(Profile, zName, ticket, exp, active, aCity, owned, inner, history, level)

}  // namespace demo

namespace {

using demo::Profile;

// A writer that sorted its keys would put aCity and active before zName and fail here. The float
// matters too: 0.1f widened to double prints as 0.10000000149011612, while the text must say 0.1.
TEST(Json, MembersGoOutInDeclarationOrder) {
    Profile p;
    p.zName = "Ayşe";
    p.ticket = 12;
    p.exp = 0.1f;
    p.owned = {1, 0};
    p.history = {{5, "a"}};
    EXPECT_EQ(
        qe::toJsonText(p),
        R"({"zName":"Ayşe","ticket":12,"exp":0.1,"active":true,"aCity":"","owned":[1,0],)"
        R"("inner":{"count":2,"label":"none"},"history":[{"count":5,"label":"a"}],"level":1})");
}

TEST(Json, RoundTripKeepsEveryValue) {
    Profile p;
    p.zName = "ığüşöç \"quoted\"";
    p.ticket = -7;
    // The largest finite float: rounding it up on the way out or in would overflow it.
    p.exp = 3.4028235e38f;
    p.active = false;
    p.owned = {1, 2, 3};
    p.inner = {9, "x"};
    p.history = {{1, "one"}, {2, "two"}};
    p.level = 40;
    Profile back;
    std::string error;
    ASSERT_TRUE(qe::fromJsonText(qe::toJsonText(p), back, &error)) << error;
    // Equal texts alone would miss a loss in writing, since both sides would share it, so exp and
    // zName are also compared directly.
    EXPECT_EQ(qe::toJsonText(back), qe::toJsonText(p));
    EXPECT_EQ(back.exp, p.exp);
    EXPECT_EQ(back.zName, p.zName);
}

TEST(Json, MissingMembersKeepDefaultsAndUnknownOnesAreIgnored) {
    Profile p;
    p.zName = "stale";
    p.level = 99;
    // The reset reaches nested records: the input's inner has only a label, yet count goes from 50
    // back to 2.
    p.inner.count = 50;
    ASSERT_TRUE(qe::fromJsonText(R"({"ticket":7,"unknown":[1],"inner":{"label":"l"}})", p));
    EXPECT_EQ(p.ticket, 7);
    EXPECT_EQ(p.zName, "");  // a read fills a fresh record
    EXPECT_EQ(p.level, 1);
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.inner.count, 2);
    EXPECT_EQ(p.inner.label, "l");

    ASSERT_TRUE(qe::fromJsonText("{}", p));
    EXPECT_EQ(qe::toJsonText(p), qe::toJsonText(Profile{}));
}

TEST(Json, BadInputIsAReportedErrorAndLeavesTheRecord) {
    struct Case {
        const char* text;
        const char* error;  // expected start of the error text
    };
    const Case cases[] = {
        {R"({"ticket":"7"})", "ticket: type must be number, but is string"},
        {R"({"ticket":true})", "ticket: type must be number, but is boolean"},
        {R"({"active":1})", "active: type must be boolean, but is number"},
        {R"({"zName":5})", "zName: type must be string, but is number"},
        {R"({"zName":null})", "zName: type must be string, but is null"},
        {R"({"owned":[1,"x"]})", "owned: type must be number, but is string"},
        {R"({"inner":{"count":true}})", "inner.count: type must be number, but is boolean"},
        {R"({"inner":5})", "inner: expected an object, got number"},
        {R"({"history":[{"label":1}]})", "history.label: type must be string"},
        {R"([1,2])", "expected an object, got array"},
        {"null", "expected an object, got null"},
        {R"({"ticket":)", "parse error"},
        {"", "parse error"},
    };
    for (const auto& c : cases) {
        Profile p;
        p.zName = "kept";
        std::string error;
        EXPECT_FALSE(qe::fromJsonText(c.text, p, &error)) << c.text;
        // Only the start is compared, which leaves the parser's own details after "parse error"
        // free. Paths join member names with dots and carry no list index, as in history.label.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
        EXPECT_EQ(p.zName, "kept") << c.text;
    }
}

TEST(Json, InvalidUtf8InATextIsReplacedOnOutput) {
    Profile p;
    // The byte 0xff never occurs in UTF-8. It comes back as U+FFFD, the bytes EF BF BD, so such a
    // text does not survive a round trip unchanged.
    p.zName = "bad \xff byte";
    std::string text;
    ASSERT_NO_THROW(text = qe::toJsonText(p));
    Profile back;
    EXPECT_TRUE(qe::fromJsonText(text, back));
    EXPECT_EQ(back.zName, "bad \xEF\xBF\xBD byte");
}

}  // namespace
