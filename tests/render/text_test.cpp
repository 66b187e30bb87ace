// Rich-text markup, word wrapping, and Turkish letters in the fonts.
#include "engine/render/Text.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <map>

#include "engine/render/RichText.h"
#include "engine/render/TextFit.h"

using namespace qe;
using namespace qe::render;

namespace {

TEST(RichText, SplitsRunsByTheSupportedTags) {
    auto runs = parseRichText("Best <b>57</b> <color=#ff8800>pts</color> <size=20>small</size>",
                              true, 36, false);
    // The single spaces between tagged words are runs of their own, at index 2 and 4: "Best ",
    // "57", " ", "pts", " ", "small".
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, "Best ");
    EXPECT_EQ(runs[1].text, "57");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[3].text, "pts");
    EXPECT_TRUE(runs[3].hasColor);
    EXPECT_EQ(runs[3].color, Color::rgb(255, 136, 0));
    // The run after a closing tag falls back to having no colour of its own, so the label's colour
    // can apply.
    EXPECT_FALSE(runs[4].hasColor);
    EXPECT_EQ(runs[5].text, "small");
    EXPECT_FLOAT_EQ(runs[5].size, 20);
    EXPECT_FLOAT_EQ(runs[0].size, 36);
}

// A tag that cannot be used stays visible as typed. That covers unknown names, bad values and a
// closing tag with nothing open. An opening tag that is never closed still works and runs to the
// end, so "open <b>bold" loses only its tag.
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
        // Only the text is joined, so the result does not depend on how many runs the parser
        // makes.
        for (auto& r : parseRichText(c.in, true, 30, false)) joined += r.text;
        EXPECT_EQ(joined, c.out) << c.in;
    }
    // Without rich text, tags are just letters.
    auto plain = parseRichText("<b>x</b>", false, 30, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "<b>x</b>");
}

// Eight digits carry the alpha last, so 80 in hex gives 128. Quotes around the value are accepted,
// while a wrong digit count, a letter that is not hex and an empty value are refused.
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
        // For refused input only the answer counts; the colour in those rows is a filler and is
        // not compared.
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.in;
        }
    }
}

TEST(Text, FontsCoverTheTurkishLetters) {
    ASSERT_TRUE(Fonts::get().ok()) << Fonts::get().error();
    // Regular and bold are separate font files, so each must have the letters.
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
    // Counts the more than half opaque pixels in the first rows of a rendered letter. Blended text
    // has 32-bit pixels with alpha in the top byte, and the pitch in bytes is divided by 4 to step
    // by pixels.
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
    // Each line's pieces are joined and followed by one space. Getting the text back shows that a
    // wrap drops just the space it breaks at and loses no letters; the extra space at the end
    // comes from the last line.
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
    // Zero turns wrapping by width off, leaving only the newlines. The empty line between them
    // still counts, which makes three.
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
    // The space after the closing tag belongs to the small run, so there are two pieces and not
    // three.
    ASSERT_EQ(lay.lines[0].pieces.size(), 2u);
    EXPECT_EQ(lay.lines[0].pieces[0].px, 60);
    EXPECT_EQ(lay.lines[0].pieces[1].px, 20);
    // Both sit on one baseline: the small piece starts lower than the big one.
    EXPECT_GT(lay.lines[0].pieces[1].y, lay.lines[0].pieces[0].y);
}

}  // namespace

namespace {

// Emoji and symbols DejaVu lacks come from the fallback chain, as pieces of their own on the
// line's baseline; DejaVu's own characters stay with it.
TEST(Text, CharactersDejaVuLacksComeFromTheFallbackFont) {
    ASSERT_TRUE(Fonts::get().ok()) << Fonts::get().error();
    ASSERT_GT(Fonts::get().fallbackCount(), 0) << "install fonts-symbola";
    for (char32_t c : {U'🎉', U'🏆', U'🎫'}) {
        // Face 0 is the main font and higher numbers are fallbacks. The number found for a
        // character must lead to a font that really has it, which the next check asks directly.
        int face = Fonts::get().faceFor(c, false, 32);
        ASSERT_GT(face, 0) << uint32_t(c);
        EXPECT_TRUE(TTF_GlyphIsProvided32(Fonts::get().face(face, false, 32), Uint32(c)));
    }
    EXPECT_EQ(Fonts::get().faceFor(U'★', true, 32), 0);
    EXPECT_EQ(Fonts::get().faceFor(U'ş', true, 32), 0);

    TextLook look;
    look.text = "Tebrikler 🎉 kazandın";
    look.px = 32;
    TextLayout lay = layoutText(look);
    ASSERT_EQ(lay.lines.size(), 1u);
    const auto& pieces = lay.lines[0].pieces;
    // The space after the emoji stays in the emoji's piece, so the line changes font only twice:
    // the first word, the emoji with its space, then the last word.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].face, 0);
    EXPECT_GT(pieces[1].face, 0);
    EXPECT_EQ(pieces[1].text, "🎉 ");
    EXPECT_EQ(pieces[2].face, 0);
    EXPECT_GT(pieces[1].w, 10);
    EXPECT_FLOAT_EQ(lay.width, pieces[0].w + pieces[1].w + pieces[2].w);
    // Measuring must take the fallback glyphs into account in the same way as layout does, or
    // boxes sized by one would not suit the other.
    EXPECT_FLOAT_EQ(measureText(look.text, 32, false), lay.width);
}

// How a text is fitted into a box: shrunk while it overflows, flagged when even the smallest
// size breaks a word, and an ellipsized text cut with "…" at a readable size.
TEST(TextFit, ShrinksCutsOrFlagsWhatDoesNotFit) {
    ASSERT_TRUE(Fonts::get().ok()) << Fonts::get().error();
    // Owns the layouts that the fitted results point to, so it must outlive them. A map never
    // moves its entries when others are added, which keeps references handed out earlier valid.
    std::map<std::string, TextLayout> cache;
    LayoutFn layout = [&](const TextLook& l) -> const TextLayout& {
        // Only text, size and wrap width tell entries apart. Cases that differ in anything else,
        // such as line spacing, need different texts or they would share a layout.
        std::string key = l.text + "|" + std::to_string(l.px) + "|" + std::to_string(l.wrapWidth);
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.emplace(key, layoutText(l)).first;
        return it->second;
    };
    auto text = [](std::string t, float w, float h, bool wrap, bool ellipsize) {
        WidgetText x;
        x.text = std::move(t);
        x.box = {0, 0, w, h};
        x.size = 32;
        x.wrap = wrap;
        x.ellipsize = ellipsize;
        return x;
    };
    // A button caption: size 34, not wrapping at first, but allowed to wrap once one line would
    // need less than 0.7 of its size, 23.8. That is the lower bound in the short caption's row,
    // while the long one may go below it because it takes two lines.
    auto caption = [&](std::string t, float w, float h) {
        WidgetText x = text(std::move(t), w, h, false, false);
        x.size = 34;
        x.lineSpacing = 1;
        x.oneLineAtLeast = 0.7f;
        return x;
    };
    const std::string mail = "a.very.long.address.of.someone@subdomain.example.com";
    struct Case {
        const char* what;
        WidgetText t;
        bool fits;
        float minPx, maxPx;
        bool cut;
        size_t lines = 0;  // 0: any
    } cases[] = {
        {"short, as it is", text("PLAY", 300, 60, true, false), true, 32, 32, false},
        {"two words wrap onto two lines", text("Ana Menü", 150, 90, true, false), true, 20, 32,
         false},
        {"a caption that must stay on one line shrinks", text("Ana Menü", 110, 60, false, false),
         true, 12.8f, 31, false},
        {"a word wider than the box at its smallest", text("ACHIEVEMENTS", 80, 60, true, false),
         false, 12.8f, 12.8f, false},
        {"a long address is cut, not shrunk away", text(mail, 272, 40, false, true), true, 24, 32,
         true},
        {"a short address is left whole", text("ada@example.com", 272, 40, false, true), true, 24,
         32, false},
        {"a button's short caption stays on one line", caption("ANA MENÜ", 268, 92), true, 23.8f,
         34, false, 1},
        {"a caption too long for one line wraps rather than shrink away",
         caption("GOOGLE PLAY İLE GİRİŞ YAP", 272, 80), true, 13.6f, 34, false, 2},
    };
    // Equal bounds pin the size, as in the row where a word is too wide even at 12.8, which is 0.4
    // of 32. An upper bound of 31 demands that the text really shrank from 32.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FittedText f = fitText(c.t, c.t.box.w, c.t.box.h, 1, layout);
        EXPECT_EQ(f.fits, c.fits);
        // The small margin absorbs float rounding in products such as 32 times 0.4.
        EXPECT_GE(f.px, c.minPx - 0.01f);
        EXPECT_LE(f.px, c.maxPx + 0.01f);
        // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared, after
        // making sure there are that many.
        bool cut = f.text.size() >= 3 && f.text.compare(f.text.size() - 3, 3, "…") == 0;
        EXPECT_EQ(cut, c.cut) << f.text;
        if (c.lines) {
            EXPECT_EQ(f.layout->lines.size(), c.lines);
        }
        // A text flagged as not fitting may stick out of its box, so the bounds are checked only
        // for those that fit, with one unit to spare for rounding.
        if (c.fits) {
            EXPECT_LE(f.layout->width, c.t.box.w + 1);
            EXPECT_LE(f.layout->height, c.t.box.h + 1);
        }
        if (cut) {
            // Whatever stands before the ellipsis must be the unchanged beginning of the original,
            // so the cut takes letters from the end only.
            EXPECT_EQ(c.t.text.rfind(f.text.substr(0, f.text.size() - 3), 0), 0u);
        }
    }
}

}  // namespace
