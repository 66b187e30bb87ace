// The layout check on small screens built for the purpose: each fault it must find, and the
// stacks it must accept (an opaque card over what lies beneath, a dialog over a menu).
#include <gtest/gtest.h>

#include <functional>

#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Screen.h"
#include "engine/render/LayoutCheck.h"
#include "engine/render/Text.h"
#include "engine/ui/Build.h"

using namespace qe;

namespace {

// Fixture that puts a screen built by a test through the real path, from registration and loading
// to one engine frame, before the layout check sees it. The engine lives as long as the fixture,
// so a single one serves every case in the table.
class LayoutCheck : public quillo_test::ProcessFixture {
  protected:
    // The same scene name is registered again on each call, so the newest builder has to be the
    // one that loads. The builder comes in by value because the table's copy is needed again for
    // the second screen size.
    std::vector<std::string> faultsOf(std::function<void(Scene&)> build) {
        SceneManager::registerScene("check", std::move(build));
        SceneManager::load("check");
        engine.frame();
        return render::layoutFaults(SceneManager::active());
    }
    Engine engine;
};

const Color kOpaque = Color::rgb(30, 30, 80);
// Same colour as the opaque one, so the alpha of 200 out of 255 is all that separates the two card
// cases.
const Color kSeeThrough = Color::rgb(30, 30, 80, 200);

TEST_F(LayoutCheck, FindsEachKindOfFaultAndAcceptsWhatAnOpaqueWidgetHides) {
    ASSERT_TRUE(render::Fonts::get().ok()) << render::Fonts::get().error();
    struct Case {
        const char* what;
        std::function<void(Scene&)> build;
        std::vector<std::string> faults;  // the start of each fault line, in order
    } cases[] = {
        {"a tidy screen",
         [](Scene& s) {
             ui::label(s, "title", ui::top(0, 40, 600, 80), {.text = "GAME OVER", .size = 60});
             // A button needs a component to refer to. This label has no text set and must not add
             // a fault of its own, since the expected list is empty.
             auto& t = s.create("t").addComponent<Label>();
             ui::button(s, "play", ui::centre(0, 0, 300, 100), t, "x", {.caption = "PLAY"});
         },
         {}},
        {"a word wider than its box",
         [](Scene& s) {
             // Twelve letters at size 40 share 120 units, 10 for each letter.
             ui::label(s, "narrow", ui::centre(0, 0, 120, 60),
                       {.text = "ACHIEVEMENTS", .size = 40});
         },
         {"text does not fit its box: narrow"}},
        {"two texts over each other",
         [](Scene& s) {
             ui::label(s, "a", ui::centre(0, 0, 400, 60), {.text = "Record holder"});
             // Both boxes are 60 high and 10 apart, so they share a strip 50 high. One line is
             // expected for the pair, and it starts with the earlier label's name.
             ui::label(s, "b", ui::centre(0, 10, 400, 60), {.text = "Leaderboard"});
         },
         {"texts overlap: a"}},
        {"the same, but the second on an opaque card over the first",
         [](Scene& s) {
             ui::label(s, "a", ui::centre(0, 0, 400, 60), {.text = "Record holder"});
             auto& card = ui::panel(s, "card", ui::centre(0, 0, 500, 300), {.color = kOpaque});
             // The label is a child of the card, so it is drawn with it, over the first text.
             ui::label(card, "b", ui::centre(0, 10, 400, 60), {.text = "Leaderboard"});
         },
         {}},
        {"the same on a see-through card",
         [](Scene& s) {
             ui::label(s, "a", ui::centre(0, 0, 400, 60), {.text = "Record holder"});
             auto& card = ui::panel(s, "card", ui::centre(0, 0, 500, 300), {.color = kSeeThrough});
             ui::label(card, "b", ui::centre(0, 10, 400, 60), {.text = "Leaderboard"});
         },
         {"texts overlap: a"}},
        {"a button past the edge",
         [](Scene& s) {
             auto& t = s.create("t").addComponent<Label>();
             ui::button(s, "off", ui::right(-60, 0, 200, 90), t, "x", {.caption = "GO"});
         },
         {"button off the screen: off"}},
        {"a button half under a panel",
         [](Scene& s) {
             auto& t = s.create("t").addComponent<Label>();
             ui::button(s, "half", ui::centre(0, 0, 300, 100), t, "x", {.caption = "GO"});
             // The button spans x from -150 to 150 and the panel from 50 to 250, so the right
             // third is covered. A see-through cover counts as well.
             ui::panel(s, "cover", ui::centre(150, 0, 200, 200), {.color = kSeeThrough});
         },
         {"button under cover: half"}},
        {"a menu button under a dialog's backdrop",
         [](Scene& s) {
             auto& t = s.create("t").addComponent<Label>();
             ui::button(s, "menu", ui::centre(0, -300, 300, 100), t, "x", {.caption = "SHOP"});
             // Unlike the panel above, this one fills the screen and covers the menu button
             // entirely, which is accepted as a dialog's backdrop.
             auto& dim = ui::panel(s, "dim", ui::fill(), {.color = Color::rgb(0, 0, 0, 150)});
             auto& card = ui::panel(dim, "card", ui::centre(0, 0, 500, 300), {.color = kOpaque});
             ui::button(card, "ok", ui::centre(0, 0, 200, 90), t, "x", {.caption = "OK"});
         },
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [w, h] : {std::pair{720, 1280}, std::pair{1080, 2400}}) {
            Screen::set(w, h);
            std::vector<std::string> got = faultsOf(c.build);
            // The sizes must match before the loop below, which indexes both lists with the same
            // i.
            ASSERT_EQ(got.size(), c.faults.size()) << ::testing::PrintToString(got);
            // A search backwards from position 0 can match only at the start, so this asks whether
            // the line begins with the expected words.
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(got[i].rfind(c.faults[i], 0), 0u) << got[i];
        }
    }
    Screen::set(720, 1280);
}

}  // namespace
