// The window module: the game view's place in a window, and the feed every platform's input
// enters through (keys to the game, edits to the focused field only, taps to buttons).
#include "engine/window/Window.h"

#include "engine/window/InputFeed.h"
#include "ui/UiFixture.h"

using namespace qe;

namespace {

TEST(FitView, PortraitFillsWideGetsSideBars) {
    struct Case {
        int w, h;
        window::ViewRect want;
    } cases[] = {
        {720, 1280, {0, 0, 720, 1280}},     // the reference
        {1080, 2340, {0, 0, 1080, 2340}},   // a tall phone
        {960, 1280, {0, 0, 960, 1280}},     // 3:4 still fills
        {1920, 1080, {555, 0, 810, 1080}},  // a desktop screen: 3:4 in the middle
        {1000, 1000, {125, 0, 750, 1000}},
    };
    for (const Case& c : cases) {
        window::ViewRect v = window::fitView(c.w, c.h);
        EXPECT_EQ(v.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(v.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(v.h, c.want.h) << c.w << "x" << c.h;
    }
}

TEST(WindowHeadless, NoDisplayIsRefusedAndPumpingDoesNothing) {
    window::Window w;
    EXPECT_FALSE(w.open("test"));  // the dummy video driver has no display
    EXPECT_FALSE(w.isOpen());
    EXPECT_NE(w.error().find("no display"), std::string::npos) << w.error();
    EXPECT_TRUE(w.pumpEvents());
    EXPECT_EQ(w.canvas(), nullptr);
}

class InputFeedTest : public uitest::UiTest {
  protected:
    TextInput* field = nullptr;
    uitest::PressCounter* counter = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        build([this](Scene& s) {
            field = &widget<TextInput>(s, "field", {0.5f, 0.5f}, {0, 300}, {400, 80});
            counter = &s.create("counter").addComponent<uitest::PressCounter>();
            auto& b = widget<Button>(s, "poke", {0.5f, 0.5f}, {0, -300}, {300, 100});
            b.bind(*counter, "poke");
        });
    }
};

TEST_F(InputFeedTest, KeysReachTheGameAndEditOnlyTheFocusedField) {
    struct Case {
        const char* name;
        bool focused;
        bool repeat;
        bool gameSeesPress;
        const char* text;
    } cases[] = {
        {"focused: an edit and a press", true, false, true, "ab"},
        {"focused repeat: edits again, no new press", true, true, false, "ab"},
        {"unfocused: a press, the field untouched", false, false, true, "abc"},
        {"unfocused repeat: nothing", false, true, false, "abc"},
    };
    for (const Case& c : cases) {
        ui::focus(nullptr);
        field->setTextWithoutNotify("abc");
        if (c.focused) ui::focus(field);
        window::keyDown(Key::Backspace, ui::Edit::Backspace, c.repeat);
        engine.frame();
        EXPECT_EQ(Input::getKeyDown(Key::Backspace), c.gameSeesPress) << c.name;
        EXPECT_EQ(field->text(), c.text) << c.name;
        window::keyUp(Key::Backspace);
        engine.frame();
    }
}

TEST_F(InputFeedTest, TypingGoesToTheFocusedFieldAndFollowsFocus) {
    EXPECT_FALSE(window::wantsText());
    ui::focus(field);
    EXPECT_TRUE(window::wantsText());
    window::typed("şu");
    window::typed("");
    engine.frame();
    EXPECT_EQ(field->text(), "şu");
    ui::focus(nullptr);
    EXPECT_FALSE(window::wantsText());
}

TEST_F(InputFeedTest, APointerPressAndReleaseOverAButtonPressesItAndNotTheGame) {
    Vec2 at = px(Canvas::size() * 0.5f + Vec2{0, -300});
    window::pointerMove(at);
    window::pointerDown(at);
    engine.frame();
    window::pointerUp(at);
    engine.frame();
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_EQ(counter->presses, 0);
    // Beside the button the press is the game's.
    Vec2 beside = px(Canvas::size() * 0.5f + Vec2{0, 520});
    window::pointerDown(beside);
    window::pointerUp(beside);
    engine.frame();
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_EQ(counter->presses, 1);
}

}  // namespace
