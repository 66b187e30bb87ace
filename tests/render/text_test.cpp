// Rich-text markup, word wrapping, and Turkish letters in the fonts.
#include "engine/render/Text.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "engine/render/RichText.h"

using namespace qe;
using namespace qe::render;

namespace {

TEST(RichText, SplitsRunsByTheSupportedTags) {
    auto runs = parseRichText("Best <b>57</b> <color=#ff8800>pts</color> <size=20>small</size>",
                              true, 36, false);
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, "Best ");
    EXPECT_EQ(runs[1].text, "57");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[3].text, "pts");
    EXPECT_TRUE(runs[3].hasColor);
    EXPECT_EQ(runs[3].color, Color::rgb(255, 136, 0));
    EXPECT_FALSE(runs[4].hasColor);
    EXPECT_EQ(runs[5].text, "small");
    EXPECT_FLOAT_EQ(runs[5].size, 20);
    EXPECT_FLOAT_EQ(runs[0].size, 36);
}

TEST(RichText, LeavesUnknownOrUnbalancedMarkupAsText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a <i>b</i>", "a <i>b</i>"},
        {"a </b> b", "a </b> b"},
        {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
        {"<color=nonsense>x</color>", "<color=nonsense>x</color>"},
        {"<size=-4>x", "<size=-4>x"},
        {"open <b>bold", "open bold"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (auto& r : parseRichText(c.in, true, 30, false)) joined += r.text;
        EXPECT_EQ(joined, c.out) << c.in;
    }
    // Without rich text, tags are just letters.
    auto plain = parseRichText("<b>x</b>", false, 30, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "<b>x</b>");
}

TEST(RichText, ReadsColoursInTheirForms) {
    struct Case {
        const char* in;
        bool ok;
        Color want;
    } cases[] = {
        {"#ff0000", true, Color::rgb(255, 0, 0)},
        {"#00ff0080", true, Color::rgb(0, 255, 0, 128)},
        {"#fff", true, Color::rgb(255, 255, 255)},
        {"\"#0000ff\"", true, Color::rgb(0, 0, 255)},
        {"white", true, Color::rgb(255, 255, 255)},
        {"#12345", false, {}},
        {"#gg0000", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        Color got;
        EXPECT_EQ(parseColor(c.in, got), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.in;
        }
    }
}

TEST(Text, FontsCoverTheTurkishLetters) {
    ASSERT_TRUE(Fonts::get().ok()) << Fonts::get().error();
    for (bool bold : {false, true}) {
        TTF_Font* f = Fonts::get().font(bold, 32);
        ASSERT_NE(f, nullptr);
        for (char32_t c : {U'ı', U'İ', U'ş', U'Ş', U'ğ', U'Ğ', U'ü', U'Ü', U'ö', U'Ö', U'ç', U'Ç'})
            EXPECT_TRUE(TTF_GlyphIsProvided32(f, Uint32(c))) << uint32_t(c);
    }
    // The dotted capital and the dotless small letter are their own glyphs, not stand-ins.
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    TTF_Font* f = Fonts::get().font(false, 64);
    TTF_SizeUTF8(f, "ı", &w1, &h1);
    TTF_SizeUTF8(f, "i", &w2, &h2);
    EXPECT_GT(w1, 0);
    SDL_Surface* dotted = TTF_RenderUTF8_Blended(f, "İ", {255, 255, 255, 255});
    SDL_Surface* plain = TTF_RenderUTF8_Blended(f, "I", {255, 255, 255, 255});
    ASSERT_TRUE(dotted && plain);
    auto ink = [](SDL_Surface* s, int rows) {
        int n = 0;
        SDL_LockSurface(s);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < s->w; ++x)
                n += (static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] >> 24) > 128;
        SDL_UnlockSurface(s);
        return n;
    };
    // The dot sits above the capital's top, where plain I has no ink.
    int top = TTF_FontAscent(f) - 46;
    EXPECT_GT(ink(dotted, std::max(top, 8)), ink(plain, std::max(top, 8)));
    SDL_FreeSurface(dotted);
    SDL_FreeSurface(plain);
}

TEST(Text, WrapsWordsToTheWidthAndBreaksLongOnes) {
    TextLook look;
    look.text = "Bilet kazanmak için en az elli puan yapmalısın";
    look.px = 30;
    look.wrapWidth = 260;
    TextLayout lay = layoutText(look);
    ASSERT_GT(lay.lines.size(), 1u);
    std::string joined;
    for (auto& line : lay.lines) {
        EXPECT_LE(line.width, 260.f);
        for (auto& p : line.pieces) joined += p.text;
        joined += ' ';
    }
    EXPECT_EQ(joined, look.text + " ");
    EXPECT_FALSE(lay.brokeWord);

    // Said, so a label that may shrink takes a smaller size instead.
    look.text = "averyveryverylongaddress@example.com";
    look.wrapWidth = 120;
    lay = layoutText(look);
    EXPECT_GT(lay.lines.size(), 2u);
    EXPECT_TRUE(lay.brokeWord);
    for (auto& line : lay.lines) EXPECT_LE(line.width, 120.f);

    look.text = "one\n\nthree";
    look.wrapWidth = 0;
    lay = layoutText(look);
    EXPECT_EQ(lay.lines.size(), 3u);
}

TEST(Text, RichRunsKeepTheirSizesOnOneLine) {
    TextLook look;
    look.text = "<size=60>BIG</size> small";
    look.rich = true;
    look.px = 20;
    TextLayout lay = layoutText(look);
    ASSERT_EQ(lay.lines.size(), 1u);
    ASSERT_EQ(lay.lines[0].pieces.size(), 2u);
    EXPECT_EQ(lay.lines[0].pieces[0].px, 60);
    EXPECT_EQ(lay.lines[0].pieces[1].px, 20);
    // Both sit on one baseline: the small piece starts lower than the big one.
    EXPECT_GT(lay.lines[0].pieces[1].y, lay.lines[0].pieces[0].y);
}

}  // namespace
