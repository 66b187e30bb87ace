// Version texts read as one decimal number with a point, whatever the locale says.
#include <gtest/gtest.h>

#include <clocale>

#include "frontend/HomeMenu.h"

using quillo::frontend::HOME;

TEST(Version, ReadsAsOneDecimalNumberWithAPoint) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"1.9", 1.9f}, {"1.10", 1.1f}, {"2", 2.f}, {" 2.5 ", 2.5f}, {"+3", 3.f},
        {"1.2.3", 0},  {"1,5", 0},     {"", 0},    {"v2", 0},       {"2a", 0},
    };
    // A locale whose decimal separator is a comma must not change the reading.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    for (auto& c : cases) EXPECT_FLOAT_EQ(HOME::parseVersion(c.text), c.value) << c.text;
    EXPECT_LT(HOME::parseVersion("1.10"), HOME::parseVersion("1.9"));
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) GTEST_LOG_(INFO) << "no de_DE locale here; read in the C locale only";
}
