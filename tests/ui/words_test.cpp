// Widgets bound to word ids follow the language; radial fills; the scrolling log.
#include "UiFixture.h"
#include "engine/core/Settings.h"
#include "engine/ui/Words.h"
#include "platform/l10n/L10n.h"

using namespace qe;

namespace {

class WordsTest : public uitest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        Settings::set("Language", "en");
        L10n::reset();
    }
};

// Buttons' captions are drawn in capitals: Turkish words as Turkish writes them, a text the
// game writes itself (English) as English does.
TEST_F(WordsTest, CapitalsFollowTheLanguageOfTheText) {
    struct Case {
        const char* language;
        const char* text;
        bool inLanguage;
        const char* capitals;
    } cases[] = {
        {"tr", "Ana Menü", true, "ANA MENÜ"},
        {"tr", "Şifreyi değiştir", true, "ŞİFREYİ DEĞİŞTİR"},
        {"tr", "ılık çay", true, "ILIK ÇAY"},
        {"tr", "Resend Verification Code", false, "RESEND VERIFICATION CODE"},
        {"en", "Sign in with Google", true, "SIGN IN WITH GOOGLE"},
        {"en", "Crème brûlée ✕ 3", true, "CRÈME BRÛLÉE ✕ 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(L10n::setLanguage(c.language));
        EXPECT_EQ(ui::upperCase(c.text, c.inLanguage), c.capitals);
    }
    ASSERT_TRUE(L10n::setLanguage("tr"));
    EXPECT_TRUE(ui::isWordText(L10n::text("Home"), "Home"));
    EXPECT_FALSE(ui::isWordText("Home", "Home"));
    EXPECT_FALSE(ui::isWordText("", ""));
}

TEST_F(WordsTest, BoundLabelsAndCaptionsFollowTheLanguage) {
    Label* label = nullptr;
    Button* button = nullptr;
    TextInput* input = nullptr;
    Label* hint = nullptr;
    build([&](Scene& s) {
        label = &widget<Label>(s, "title", {0.5f, 1}, {0, -50}, {600, 80});
        label->wordId = "GAMEOVER";
        button = &widget<Button>(s, "restart", {0.5f, 0}, {0, 50}, {400, 100});
        button->captionWordId = "RESTART";
        input = &widget<TextInput>(s, "name", {0.5f, 0.5f}, {0, 0}, {400, 80});
        input->placeholderWordId = "Name";
        // Hidden widgets follow too, so they are right when shown.
        Object& hidden = s.create("hidden");
        hint = &widget<Label>(s, "hint", {0.5f, 0.5f}, {0, 0}, {400, 80}, &hidden);
        hint->wordId = "Later";
        hidden.setActive(false);
    });
    EXPECT_EQ(label->text, "GAME OVER");
    EXPECT_EQ(button->caption, "RESTART");
    EXPECT_EQ(input->placeholder, "Name");

    ASSERT_TRUE(L10n::setLanguage("tr"));
    // At once, without waiting for a frame.
    EXPECT_EQ(label->text, "OYUN BİTTİ");
    EXPECT_EQ(button->caption, "YENİDEN BAŞLA");
    EXPECT_EQ(input->placeholder, "Ad");
    EXPECT_EQ(hint->text, "Sonra");

    // Code may write over a bound text; it stays until the language changes again.
    label->text = "12 puan";
    engine.frame();
    EXPECT_EQ(label->text, "12 puan");
    L10n::setLanguage("en");
    EXPECT_EQ(label->text, "GAME OVER");
    EXPECT_FALSE(L10n::setLanguage("de"));
    EXPECT_EQ(L10n::language(), "en");
}

using RadialTest = uitest::UiTest;

TEST_F(RadialTest, FillCoversClockwiseFromTheTop) {
    Image* img = nullptr;
    build([&](Scene& s) {
        img = &widget<Image>(s, "progress", {0.5f, 0.5f}, {0, 0}, {200, 200});
        img->radial = true;
    });
    Vec2 c = Canvas::size() / 2;
    struct Case {
        float fill;
        bool topRight, bottomRight, bottomLeft, topLeft, centre;
    } cases[] = {
        {0, false, false, false, false, false},
        {0.25f, true, false, false, false, true},
        {1, true, true, true, true, true},
    };
    for (const Case& k : cases) {
        img->fillAmount = k.fill;
        EXPECT_EQ(img->fillCovers({c.x + 50, c.y + 50}), k.topRight) << k.fill;
        EXPECT_EQ(img->fillCovers({c.x + 50, c.y - 50}), k.bottomRight) << k.fill;
        EXPECT_EQ(img->fillCovers({c.x - 50, c.y - 50}), k.bottomLeft) << k.fill;
        EXPECT_EQ(img->fillCovers({c.x - 50, c.y + 50}), k.topLeft) << k.fill;
        EXPECT_EQ(img->fillCovers(c), k.centre) << k.fill;
    }
    // At a quarter the edges are the 12 and 3 o'clock lines.
    img->fillAmount = 0.25f;
    EXPECT_TRUE(img->fillCovers({c.x + 1, c.y + 90}));
    EXPECT_FALSE(img->fillCovers({c.x - 1, c.y + 90}));
    EXPECT_TRUE(img->fillCovers({c.x + 90, c.y + 1}));
    EXPECT_FALSE(img->fillCovers({c.x + 90, c.y - 1}));
    EXPECT_FALSE(img->fillCovers({c.x + 150, c.y + 50}));  // outside the box
    // A ring leaves its middle empty.
    img->fillAmount = 1;
    img->ringThickness = 20;
    EXPECT_FALSE(img->fillCovers(c));
    EXPECT_TRUE(img->fillCovers({c.x, c.y + 90}));
}

using ScrollTest = uitest::UiTest;

TEST_F(ScrollTest, FollowsTheEndUntilScrolledBack) {
    ScrollText* log = nullptr;
    build([&](Scene& s) {
        log = &widget<ScrollText>(s, "log", {0.5f, 0.5f}, {0, 0}, {600, 300});
        log->padding = 0;
    });
    log->setContentHeight(200);
    EXPECT_EQ(log->scroll, 0);
    log->setContentHeight(1000);
    EXPECT_FLOAT_EQ(log->scroll, 700);  // new lines keep the end in view
    log->scrollBy(-300);
    EXPECT_FLOAT_EQ(log->scroll, 400);
    log->setContentHeight(1200);
    EXPECT_FLOAT_EQ(log->scroll, 400);  // reading back: stays put
    log->scrollBy(-1000);
    EXPECT_FLOAT_EQ(log->scroll, 0);
    log->scrollToEnd();
    log->setContentHeight(1300);
    EXPECT_FLOAT_EQ(log->scroll, 1000);

    // Dragging the view up moves towards the end; the wheel over it scrolls too.
    log->scrollBy(-500);
    Vec2 c = Canvas::size() / 2;
    Input::queuePointerDown(px(c));
    engine.frame();
    Input::queuePointerMove(px({c.x, c.y + 100}));
    engine.frame();
    Input::queuePointerUp(px({c.x, c.y + 100}));
    engine.frame();
    EXPECT_FLOAT_EQ(log->scroll, 600);
    Input::queuePointerMove(px(c));
    ui::queueWheel(-1);
    engine.frame();
    EXPECT_LT(log->scroll, 600);
}

}  // namespace
