// Floats as text in the "C" format: what the settings, the logs and the remote version check
// read and write, the same in the browser build (which lacks float to_chars/from_chars).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/core/FloatText.h"

namespace {

TEST(FloatText, ShortestTextReadsBackAsTheSameFloat) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{0.1f, "0.1"},       {2.f, "2"},      {1.9f, "1.9"},      {960.f, "960"},
                 {540.75f, "540.75"}, {-0.5f, "-0.5"}, {1e10f, "1e+10"},   {1e-7f, "1e-07"},
                 {0.f, "0"},          {100.f, "100"},  {1234.5f, "1234.5"}};
    for (auto& c : cases) EXPECT_EQ(qe::shortestText(c.value), c.text) << c.text;

    // Every float read back exactly, and never longer than nine significant digits need.
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        uint32_t b = bits(random);
        float v;
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        std::string text = qe::shortestText(v);
        float back = 0;
        ASSERT_TRUE(qe::parseFloat(text, back)) << text;
        ASSERT_EQ(back, v) << text;
        ASSERT_LE(text.size(), 15u) << text;
    }
}

TEST(FloatText, ParseTakesTheWholeTextInTheCFormatOnly) {
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {{"1.9", true, 1.9f}, {"-2", true, -2.f}, {".5", true, 0.5f}, {"1e3", true, 1000.f},
                 {"", false, 0},      {"-", false, 0},    {" 1", false, 0},   {"1 ", false, 0},
                 {"+1", false, 0},    {"0x10", false, 0}, {"1,5", false, 0},  {"1.5x", false, 0},
                 {"1e999", false, 0}, {"nan", false, 0},  {"inf", false, 0}};
    for (auto& c : cases) {
        float out = 42;
        EXPECT_EQ(qe::parseFloat(c.text, out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.ok ? c.value : 42.f) << '"' << c.text << '"' << " left alone when refused";
    }
}

}  // namespace
