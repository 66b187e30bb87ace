/*
 * Checks the text form of integer arrays in the preference store: an array becomes a type byte and
 * its elements as raw bytes, all wrapped in Base64. A table pairs arrays with hand-written bytes,
 * and a local Base64 encoder turns those into the expected text, so encode and decode are held to
 * the layout and not merely to each other. Damaged texts and a value of another type must give an
 * empty array and one log entry, while a missing key gives an empty array silently.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ProcessFixture.h"
#include "engine/core/Log.h"
#include "platform/prefs/Prefs.h"

using qe::PrefsArray;

namespace {

// An independent Base64 encoder, so the expected texts follow from the byte layouts below.
std::string base64(const std::vector<unsigned char>& b) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < b.size(); i += 3) {
        unsigned v = unsigned(b[i]) << 16;
        if (i + 1 < b.size()) v |= unsigned(b[i + 1]) << 8;
        if (i + 2 < b.size()) v |= b[i + 2];
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += i + 1 < b.size() ? abc[v >> 6 & 63] : '=';
        out += i + 2 < b.size() ? abc[v & 63] : '=';
    }
    return out;
}

struct ArrayCase {
    std::vector<int32_t> values;
    std::vector<unsigned char> bytes;
};

// Each element takes four bytes, lowest byte first, after the leading 0x01: 300 is 0x012c and is
// stored as 2c 01 00 00. An empty array is still one byte, which is what sets it apart from an
// empty text.
const ArrayCase kCases[] = {
    {{}, {0x01}},
    {{1, 0, 0}, {0x01, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{-1}, {0x01, 0xff, 0xff, 0xff, 0xff}},
    {{0x12345678}, {0x01, 0x78, 0x56, 0x34, 0x12}},
    {{INT32_MIN, INT32_MAX}, {0x01, 0x00, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0x7f}},
    {{7, 300, 65536}, {0x01, 7, 0, 0, 0, 0x2c, 0x01, 0, 0, 0, 0, 0x01, 0}},
};

using PrefsArrayTest = quillo_test::ProcessFixture;

TEST(PrefsArray, EncodesAndDecodesTheByteLayout) {
    for (const auto& c : kCases) {
        std::string text = base64(c.bytes);
        EXPECT_EQ(PrefsArray::encode(c.values), text);
        EXPECT_EQ(PrefsArray::decode(text, "own"), c.values) << text;
    }
    // A literal check that does not rely on the local encoder: 13 bytes make four full groups and
    // one spare byte, so 20 characters ending in two padding signs.
    EXPECT_EQ(PrefsArray::encode({1, 0, 0}), "AQEAAAAAAAAAAAAAAA==");
}

TEST_F(PrefsArrayTest, BadTextsLogAnErrorAndGiveAnEmptyArray) {
    struct Bad {
        std::string text;
        std::string log;
    };
    // The first text has a valid length but another type byte, so it gets its own message. The
    // next two leave 2 and 5 bytes after the type byte, which are not whole elements.
    const Bad bad[] = {
        {base64({0x02, 0, 0, 0, 0}), "own is not a Int32 array"},
        {base64({0x01, 0, 0}), "Corrupt preference file for own"},
        {base64({0x01, 1, 0, 0, 0, 0}), "Corrupt preference file for own"},
        {"", "Corrupt preference file for own"},
        {"not base64!", "Corrupt preference file for own"},
        {"AQ", "Corrupt preference file for own"},  // padding missing
        {"AQ==AQ==", "Corrupt preference file for own"},
    };
    for (const auto& b : bad) {
        // Emptying the log on each pass makes the count of one belong to this text alone.
        qe::Log::clear();
        EXPECT_TRUE(PrefsArray::decode(b.text, "own").empty()) << b.text;
        auto lines = qe::Log::take();
        ASSERT_EQ(lines.size(), 1u) << b.text;
        EXPECT_EQ(lines[0].level, qe::LogLevel::Error);
        EXPECT_EQ(lines[0].text, b.log);
    }
}

TEST_F(PrefsArrayTest, ReadsAndWritesThroughTheStore) {
    EXPECT_TRUE(PrefsArray::get("own").empty());
    EXPECT_TRUE(qe::Log::take().empty());  // absent is not an error

    PrefsArray::set("own", {1, 0, 1, 1});
    EXPECT_EQ(qe::Prefs::getString("own"),
              base64({1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(PrefsArray::get("own"), (std::vector<int32_t>{1, 0, 1, 1}));

    qe::Prefs::setInt("own", 5);  // not a text at all
    EXPECT_TRUE(PrefsArray::get("own").empty());
    EXPECT_EQ(qe::Log::take().size(), 1u);
}

}  // namespace
