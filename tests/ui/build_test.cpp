// Widgets built a line each: where anchored boxes land on the reference screen and on a tall
// phone, inside a parent and alone, and localized texts from the first frame on.
#include "engine/ui/Build.h"

#include "UiFixture.h"
#include "engine/core/Settings.h"
#include "platform/l10n/L10n.h"

using namespace qe;

namespace {

struct Box {
    float x, y, w, h;
};

struct Placement {
    const char* name;
    UiRect rect;
    Box onReference;  // on a 720×1280 view (canvas 720×1280)
    Box onTall;       // on a 1080×2400 view (canvas 720×1600)
};

// Boxes x, y of the bottom-left corner, y up, in canvas reference pixels.
const Placement kRootCases[] = {
    {"top", ui::top(10, 20, 100, 50), {320, 1210, 100, 50}, {320, 1530, 100, 50}},
    {"bottom", ui::bottom(-10, 20, 100, 50), {300, 20, 100, 50}, {300, 20, 100, 50}},
    {"left", ui::left(16, 30, 80, 60), {16, 640, 80, 60}, {16, 800, 80, 60}},
    {"right", ui::right(16, -30, 80, 60), {624, 580, 80, 60}, {624, 740, 80, 60}},
    {"centre", ui::centre(22, -160, 340, 96), {212, 432, 340, 96}, {212, 592, 340, 96}},
    {"topLeft", ui::topLeft(24, 24, 96, 96), {24, 1160, 96, 96}, {24, 1480, 96, 96}},
    {"topRight", ui::topRight(24, 24, 96, 96), {600, 1160, 96, 96}, {600, 1480, 96, 96}},
    {"bottomLeft", ui::bottomLeft(10, 20, 30, 40), {10, 20, 30, 40}, {10, 20, 30, 40}},
    {"bottomRight", ui::bottomRight(10, 20, 30, 40), {680, 20, 30, 40}, {680, 20, 30, 40}},
    {"fill", ui::fill(8), {8, 8, 704, 1264}, {8, 8, 704, 1584}},
};

// Inside a 600×1000 card in the middle of the screen, which a tall view moves up by 160.
const Placement kChildCases[] = {
    {"top", ui::top(-150, 14, 280, 34), {70, 1092, 280, 34}, {70, 1252, 280, 34}},
    {"bottomRight", ui::bottomRight(20, 10, 100, 40), {540, 150, 100, 40}, {540, 310, 100, 40}},
    {"fill", ui::fill(), {60, 140, 600, 1000}, {60, 300, 600, 1000}},
};

void expectBox(const Widget& w, const Box& want, const std::string& what) {
    Widget::Box b = w.box();
    EXPECT_FLOAT_EQ(b.x, want.x) << what;
    EXPECT_FLOAT_EQ(b.y, want.y) << what;
    EXPECT_FLOAT_EQ(b.w, want.w) << what;
    EXPECT_FLOAT_EQ(b.h, want.h) << what;
}

class BuildTest : public uitest::UiTest {};

TEST_F(BuildTest, AnchoredBoxesLandOnBothScreens) {
    std::vector<Panel*> roots, children;
    build([&](Scene& s) {
        for (auto& c : kRootCases) roots.push_back(&ui::panel(s, c.name, c.rect));
        auto& card = ui::panel(s, "card", ui::centre(0, 0, 600, 1000));
        for (auto& c : kChildCases) children.push_back(&ui::panel(card, c.name, c.rect));
    });
    for (auto [w, h, tall] : {std::tuple{720, 1280, false}, std::tuple{1080, 2400, true}}) {
        Screen::set(w, h);
        std::string size = std::to_string(w) + "x" + std::to_string(h) + " ";
        for (size_t i = 0; i < roots.size(); ++i)
            expectBox(*roots[i], tall ? kRootCases[i].onTall : kRootCases[i].onReference,
                      size + kRootCases[i].name);
        for (size_t i = 0; i < children.size(); ++i)
            expectBox(*children[i], tall ? kChildCases[i].onTall : kChildCases[i].onReference,
                      size + "card/" + kChildCases[i].name);
    }
}

// The button's face is where its box is, on a tall view too: a tap there runs the operation.
TEST_F(BuildTest, BoundButtonsRunTheirOperationWhereTheyAreDrawn) {
    Screen::set(1080, 2400);
    uitest::PressCounter* counter = nullptr;
    Button* poke = nullptr;
    build([&](Scene& s) {
        counter = &s.create("counter").addComponent<uitest::PressCounter>();
        auto& card = ui::panel(s, "card", ui::centre(0, 0, 600, 1000));
        poke = &ui::button(card, "poke", ui::bottomRight(20, 10, 100, 40), *counter, "poke");
    });
    EXPECT_EQ(poke->binding(), "PressCounter.poke");
    tapCanvas({540 + 50, 310 + 20});
    EXPECT_EQ(counter->clicks, 1);
    tapCanvas({540 + 50, 310 + 60});  // just above it
    EXPECT_EQ(counter->clicks, 1);
}

TEST_F(BuildTest, WordsShowFromTheStartAndFollowTheLanguage) {
    Settings::set("Language", "en");
    L10n::reset();
    Label* title = nullptr;
    Button* again = nullptr;
    TextInput* name = nullptr;
    Toggle* sound = nullptr;
    build([&](Scene& s) {
        title = &ui::label(s, "title", ui::top(0, 28, 600, 80), {.word = "GAMEOVER"});
        again = &ui::button(s, "again", ui::bottom(0, 40, 300, 100), *title, "none",
                            {.word = "RESTART"});
        name = &ui::input(s, "name", ui::centre(0, 0, 400, 80), {.hintWord = "Name"});
        sound = &ui::toggle(s, "sound", ui::centre(0, -100, 400, 80), {.word = "Later"});
        // Read while building, before any frame: the texts are already there.
        EXPECT_EQ(title->text, "GAME OVER");
        EXPECT_EQ(again->caption, "RESTART");
        EXPECT_EQ(name->placeholder, "Name");
        EXPECT_EQ(sound->caption, "Later");
    });
    ASSERT_TRUE(L10n::setLanguage("tr"));
    EXPECT_EQ(title->text, "OYUN BİTTİ");
    EXPECT_EQ(again->caption, "YENİDEN BAŞLA");
    EXPECT_EQ(name->placeholder, "Ad");
    EXPECT_EQ(sound->caption, "Sonra");
}

}  // namespace
