// The word list, the texts in both languages, and how the language is chosen.
#include "platform/l10n/L10n.h"

#include <gtest/gtest.h>

#include <set>

#include "common/ProcessFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"

using namespace qe;

namespace {

using L10nTest = quillo_test::ProcessFixture;

// Each id is looked up in both languages by name, so the result does not depend on the language
// that is currently chosen.
TEST_F(L10nTest, EveryWordHasItsOwnEnglishAndTurkishText) {
    std::set<std::string_view> seen;
    for (std::string_view id : kWordIds) {
        EXPECT_TRUE(seen.insert(id).second) << "listed twice: " << id;
        for (const char* lang : {"en", "tr"}) {
            std::string t = L10n::textIn(lang, id);
            EXPECT_FALSE(t.empty()) << lang << " " << id;
            // A missing text reads as its id; no id is a sentence of the game.
            if (id.size() > 12) {
                // Short ids may equal their English text, as Continue does, so only ids longer
                // than twelve characters are held to this.
                EXPECT_NE(t, id) << lang << " has no text for " << id;
            }
        }
        EXPECT_NE(L10n::textIn("tr", id), L10n::textIn("en", id)) << "untranslated: " << id;
    }
    // The size and both ends of the list are pinned, so adding or removing a word means changing
    // these lines as well.
    EXPECT_EQ(kWordIds.size(), 65u);
    EXPECT_EQ(kWordIds.front(), "Continue");
    EXPECT_EQ(kWordIds.back(), "BYOPENINGTHISBOXYOUCANHAVETHEFOLLOWINGCARDS");
    EXPECT_EQ(wordIdName(WordIDs::Hi), "Hi");
    EXPECT_EQ(wordIdName(WordIDs::Youmustlogin), "Youmustlogin");
}

TEST_F(L10nTest, TheGreetingLeavesRoomForTheNameThatFollowsIt) {
    // Code puts the first name straight after the greeting.
    for (const char* lang : {"en", "tr"}) {
        std::string hi = L10n::textIn(lang, "Hi");
        // back() on an empty string is undefined, so an empty text has to stop the test here.
        ASSERT_FALSE(hi.empty());
        EXPECT_EQ(hi.back(), ' ') << lang;
    }
}

TEST_F(L10nTest, TurkishTextsKeepTheirLetters) {
    EXPECT_EQ(L10n::textIn("tr", "BEST"), "EN İYİ");
    EXPECT_EQ(L10n::textIn("tr", "City"), "Şehir");
    EXPECT_EQ(L10n::textIn("tr", "GAMEOVER"), "OYUN BİTTİ");
}

TEST_F(L10nTest, LanguageComesFromTheSettingThenTheLocale) {
    Settings::set("Language", "tr");
    // The language is chosen anew after a reset, so each change of the setting is followed by one.
    L10n::reset();
    EXPECT_EQ(L10n::language(), "tr");
    EXPECT_EQ(L10n::text(WordIDs::Continue), "Devam Et");
    Settings::set("Language", "en");
    L10n::reset();
    EXPECT_EQ(L10n::text("Continue"), "Continue");

    struct Case {
        const char* locale;
        const char* lang;
    } cases[] = {
        {"tr_TR.UTF-8", "tr"}, {"tr", "tr"},    {"TR-tr", "tr"}, {"tr.UTF-8", "tr"},
        {"en_GB.UTF-8", "en"}, {"de_DE", "en"}, {"", "en"},      {"trk", "en"},
        {"C", "en"},           {"POSIX", "en"},
    };
    // Letter case does not matter, and the language part ends at an underscore, a hyphen or a dot.
    // It must match as a whole, so trk is not Turkish, and whatever is not Turkish reads as
    // English.
    for (const Case& c : cases) EXPECT_EQ(L10n::languageForLocale(c.locale), c.lang) << c.locale;
}

TEST_F(L10nTest, ChangesReachListenersAndUnknownLanguagesAreRefused) {
    Settings::set("Language", "en");
    L10n::reset();
    int calls = 0;
    int id = L10n::addListener([&] { ++calls; });
    uint64_t v = L10n::version();
    EXPECT_TRUE(L10n::setLanguage("tr"));
    EXPECT_TRUE(L10n::setLanguage("tr"));  // already: no news
    // A refused language returns false and leaves the current one in place, while choosing the
    // current one again returns true without calling the listeners. Of the three calls only the
    // first counts.
    EXPECT_FALSE(L10n::setLanguage("fr"));
    EXPECT_EQ(calls, 1);
    EXPECT_GT(L10n::version(), v);
    EXPECT_EQ(L10n::language(), "tr");
    // The listener holds a reference to the local counter, so it has to go before the test
    // returns.
    L10n::removeListener(id);
    L10n::setLanguage("en");
    EXPECT_EQ(calls, 1);
}

TEST_F(L10nTest, OurPagesOpenInTheGamesLanguage) {
    Settings::set("Language", "tr");
    L10n::reset();
    struct Case {
        const char* url;
        const char* opened;
    } cases[] = {
        {"http://127.0.0.1:8080/v1/privacy", "http://127.0.0.1:8080/v1/privacy?lang=tr"},
        {"https://q.example/app?from=game", "https://q.example/app?from=game&lang=tr"},
        // The browser's or the configured language gives way to the game's.
        {"https://q.example/privacy?lang=en&x=1", "https://q.example/privacy?x=1&lang=tr"},
        {"https://q.example/privacy?lang=en#terms", "https://q.example/privacy?lang=tr#terms"},
        {"", ""},
    };
    // An old lang value is dropped and the new one goes to the end of the query, before any
    // fragment: ?lang=en&x=1 becomes ?x=1&lang=tr. The joining sign is ? when no other parameter
    // is left and & otherwise. An empty address stays empty.
    for (auto& c : cases) EXPECT_EQ(L10n::withLanguage(c.url), c.opened) << c.url;
}

TEST_F(L10nTest, EachLanguagePutsTheValueWhereItsSentenceNeedsIt) {
    EXPECT_EQ(L10n::textIn("en", "Creditsshort"), "Not enough credits: {0} more needed.");
    Settings::set("Language", "tr");
    L10n::reset();
    // The value lands wherever the language's own text has {0}, so word order is up to the
    // translation and code must not append the number itself.
    EXPECT_EQ(L10n::format("Creditsshort", "40"), "Kredin yetmiyor: 40 kredi daha lazım.");
    EXPECT_EQ(L10n::format("Continue", "40"), "Devam Et");  // nothing to put in
}

TEST_F(L10nTest, MissingTextsFallBackAndSayWhy) {
    Settings::set("Language", "tr");
    Settings::set("AssetsDir", "/nonexistent-assets");
    L10n::reset();
    // Cleared after the reset and before the first lookup, so the line found below was written by
    // that lookup.
    Log::clear();
    EXPECT_EQ(L10n::text("Continue"), "Continue");  // the id itself
    bool logged = false;
    for (auto& line : Log::take())
        logged |= line.text.find("/nonexistent-assets/lang/") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(L10n::text("NotAWord"), "NotAWord");
}

}  // namespace
