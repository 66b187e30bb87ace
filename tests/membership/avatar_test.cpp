// The letters an account without a photo shows on its avatar.
#include <gtest/gtest.h>

#include "accounts/AvatarFace.h"

using quillo::accounts::AvatarFace;

TEST(AvatarFace, InitialsAreTheFirstLettersOfTheFirstAndLastWord) {
    struct Case {
        const char* name;
        const char* initials;
    } cases[] = {
        {"Ada King", "AK"},
        {"Ada Byron King", "AK"},
        {"  grace   hopper ", "GH"},
        {"Ada", "A"},
        {"ada.lovelace@example.org", "A"},  // an e-mail stands for a missing name
        {"çağrı yılmaz", "ÇY"},
        {"ılgaz", "I"},
        {"", ""},
        {"   ", ""},
    };
    for (auto& c : cases) EXPECT_EQ(AvatarFace::initialsOf(c.name), c.initials) << c.name;
}
