// Player record and record-holder entry: JSON form, member order, and lenient reading.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "common/ProcessFixture.h"
#include "kernel/PrefKeys.h"

using namespace quillo::kernel;
using Json = nlohmann::ordered_json;

TEST(Records, WholePlayerRecordHasAll27MembersInDeclarationOrder) {
    OyunData r;
    r.eposta = "ada@example.org";
    r.ticket = 3;
    r.level = 1;
    // Json is ordered_json here, which keeps members in the order of the text. Plain
    // nlohmann::json sorts its keys and would hide a wrong order.
    Json j = Json::parse(toJson(r));
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    const std::vector<std::string> expected = {
        "KullaniciIsim", "eposta",      "Name",       "Surname",    "Country",    "City",
        "PhoneNumber",   "Twitter",     "Instagram",  "Telegram",   "OpenSea",    "exp",
        "ticket",        "level",       "Age",        "crateOne",   "crateTwo",   "crateThree",
        "crateFour",     "crateFive",   "crateSix",   "crateSeven", "crateEight", "crateNine",
        "crateTen",      "crateEleven", "crateTwelve"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(j["PhoneNumber"].is_string());
    EXPECT_TRUE(j["ticket"].is_number_integer());

    OyunData back;
    ASSERT_TRUE(fromJson(toJson(r), back));
    EXPECT_EQ(back.ticket, 3);
    EXPECT_EQ(back.level, 1);
    EXPECT_EQ(back.eposta, "ada@example.org");
    EXPECT_EQ(back.crateTwelve, 0);
}

// A bad value does not fail the read: the field becomes 0 and fromJson still returns true.
// 99999999999 is beyond the int32_t maximum of 2147483647 and also gives 0, neither wrapped nor
// clamped. A leading space is accepted, so " 12" reads as 12.
TEST(Records, IntegerFieldsReadFromNumbersOrDecimalText) {
    struct Case {
        const char* json;
        int32_t ticket;
    } cases[] = {
        {R"({"ticket":"7"})", 7},
        {R"({"ticket":7})", 7},
        {R"({"ticket":" 12"})", 12},
        {R"({"ticket":"abc"})", 0},
        {R"({"ticket":"99999999999"})", 0},
        {R"({"ticket":null})", 0},
        {R"({})", 0},
    };
    for (auto& c : cases) {
        OyunData r;
        ASSERT_TRUE(fromJson(c.json, r)) << c.json;
        EXPECT_EQ(r.ticket, c.ticket) << c.json;
    }
}

TEST(Records, MissingTextsReadEmptyAndUnknownMembersAreIgnored) {
    OyunData r;
    ASSERT_TRUE(fromJson(R"({"Name":"Ada","extra":{"x":1},"crateThree":"4"})", r));
    EXPECT_EQ(r.Name, "Ada");
    EXPECT_EQ(r.PhoneNumber, "");
    EXPECT_EQ(r.Twitter, "");
    EXPECT_EQ(r.crateThree, 4);
    // The lookup goes by member name and yields a pointer to the counter. It is null for a name
    // that is no crate, even for another integer field such as ticket.
    ASSERT_NE(r.crateCounter("crateThree"), nullptr);
    EXPECT_EQ(*r.crateCounter("crateThree"), 4);
    EXPECT_EQ(r.crateCounter("ticket"), nullptr);
    // Leniency ends at the outer value: it must be a JSON object, so a valid array is refused like
    // broken text.
    EXPECT_FALSE(fromJson("[1,2]", r));
    EXPECT_FALSE(fromJson("not json", r));
}

TEST(Records, RecordHolderRoundTripAndScoreWrittenAsText) {
    GameRecord empty;
    // Record goes out as a number, though reading also takes it as text, as "57" below shows.
    EXPECT_EQ(toJson(empty), R"({"Name":"","Surname":"","Country":"","City":"","Record":0})");
    GameRecord g;
    ASSERT_TRUE(
        fromJson(R"({"Name":"Ada","Surname":"L","Country":"TR","City":"Izmir","Record":"57"})", g));
    EXPECT_EQ(g.Record, 57);
    EXPECT_EQ(g.City, "Izmir");
}

TEST(Records, ParseDecimal) {
    int32_t v = 0;
    EXPECT_TRUE(parseDecimal("120", v));
    EXPECT_EQ(v, 120);
    EXPECT_TRUE(parseDecimal("-3", v));
    EXPECT_EQ(v, -3);
    // The whole text must be a number, so "12a" fails rather than giving 12, and a lone sign or
    // space is not enough. 2147483648 is one more than an int32_t can hold.
    for (const char* bad : {"", " ", "12a", "1.5", "+", "2147483648"})
        EXPECT_FALSE(parseDecimal(bad, v)) << bad;
}

class PreferenceKeys : public quillo_test::ProcessFixture {};

// Defaults belong to the key, not to the type: an absent npa reads -1 where Age reads 0, and
// CountryCode reads "Empty" where Name reads an empty text.
TEST_F(PreferenceKeys, AbsentKeysReadTheirOwnDefault) {
    struct Case {
        const char* key;
        int integer;
        const char* text;
    } cases[] = {
        {"Age", 0, ""},
        {"Name", 0, ""},
        {"CountryCode", 0, "Empty"},
        {"Token_Messaging", 0, "Empty"},
        {"npa", -1, ""},
        {"internetkontrol", 0, ""},
        {"LOGGED", Utils::NONE, ""},
        {"watch3", 0, ""},
        {"watch12", 0, ""},
    };
    // This has to run before the writes below, because Age and CountryCode are in the table and
    // must still be absent.
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(prefInt(c.key), c.integer);
        EXPECT_EQ(prefText(c.key), c.text);
    }
    setPrefInt(pref::Age, 31);
    setPrefText(pref::CountryCode, "TR");
    // Written through the pref constants but read by literal name, which pins the stored names as
    // well as the values.
    EXPECT_EQ(prefInt("Age"), 31);
    EXPECT_EQ(prefText("CountryCode"), "TR");
    EXPECT_EQ(pref::watch(7), "watch7");
    EXPECT_EQ(pref::kNpaForAds, 0);

    std::set<std::string> names;
    // The insert reports false for a name already present, so two keys sharing one name fail with
    // that name shown. Adding or removing a key means changing the count below.
    for (auto& k : pref::keys()) EXPECT_TRUE(names.insert(k.name).second) << k.name;
    EXPECT_EQ(names.size(), 24u);
}
