// What the log may carry of a player's e-mail and phone number.
#include "kernel/Privacy.h"

#include <gtest/gtest.h>

using namespace quillo::kernel;

TEST(Privacy, EmailsKeepOnlyTheInitialsAndTheTopLevelDomain) {
    struct Case {
        const char* email;
        const char* logged;
    } cases[] = {
        {"ada.lovelace@example.org", "a***@e***.org"},
        {"x@mail.co.uk", "x***@m***.uk"},
        {"grace@localhost", "g***@l***"},
        {"çiğdem@örnek.com.tr", "ç***@ö***.tr"},
        {"not-an-address", "n***"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(maskedEmail(c.email), c.logged) << c.email;
}

// A number as short as 12345 is masked whole, since two digits at each end would leave only one of
// the five hidden.
TEST(Privacy, NumbersKeepTheirShapeAndTwoDigitsAtEachEnd) {
    struct Case {
        const char* number;
        const char* logged;
    } cases[] = {
        {"+905551234567", "+90********67"},
        {"+90 555 123 45 67", "+90 *** *** ** 67"},
        {"12345", "*****"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(maskedPhone(c.number), c.logged) << c.number;
}
