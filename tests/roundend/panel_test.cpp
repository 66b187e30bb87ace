// The lose and pause panels as laid out: every text readable inside its box, nothing overlapping,
// on the reference screen and on a tall phone. With QUILLO_SHOTS_DIR set, the frames are also
// written there as PNGs to look at.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "engine/render/Presenter.h"
#include "engine/render/Text.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Words.h"
#include "platform/l10n/L10n.h"
#include "tests/roundend/RoundEndFixture.h"

using namespace roundend;

namespace {

bool inside(const qe::Widget::Box& in, const qe::Widget::Box& out) {
    const float e = 0.5f;
    return in.x >= out.x - e && in.y >= out.y - e && in.x + in.w <= out.x + out.w + e &&
           in.y + in.h <= out.y + out.h + e;
}
// The comparisons are strict, so boxes that merely touch do not overlap: with one spanning 0 to
// 100 and the next starting at 100, the test 100 < 100 fails.
bool overlap(const qe::Widget::Box& a, const qe::Widget::Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
// Whether the text fits its box at 60 % of its size or more.
bool readable(const qe::Label& l, const qe::Widget::Box& box) {
    // Sizes are tried from the largest down in steps of a twentieth, so a 40 px label is laid out
    // at 40, 38, 36 and so on until one layout fits.
    for (float s = 1.0f; s >= 0.6f; s -= 0.05f) {
        qe::render::TextLook look;
        look.text = l.text;
        look.rich = l.rich;
        look.px = l.fontSize * s;
        look.bold = l.bold;
        // A wrapping label gets the box's width to break its lines at, so it is mostly the height
        // that decides; a label that does not wrap has to fit by its own width.
        look.wrapWidth = l.wrap ? box.w : 0;
        look.lineSpacing = l.lineSpacing;
        auto layout = qe::render::layoutText(look);
        if (layout.width <= box.w + 1 && layout.height <= box.h + 1) return true;
    }
    return false;
}

// The walk starts at the object itself, so `root` counts as under itself and its own widget is
// checked too.
bool under(const qe::Object* o, const qe::Object* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

class PanelLayout : public RoundEndTest {
  protected:
    // Checks the widgets under `root` on a screen of that size.
    void checkLayout(const qe::Object& root, int w, int h, const std::string& shot) {
        SCOPED_TRACE(shot);
        // Set before the canvas size is asked for and the widgets are placed, so that both answer
        // for the screen under test.
        qe::Screen::set(w, h);
        qe::Vec2 canvas = qe::Canvas::size();
        qe::Widget::Box screen{0, 0, canvas.x, canvas.y};
        std::vector<qe::ui::Placed> placed;
        // The whole active scene is placed and then narrowed to the panel, so the boxes are those
        // the panel gets within its real surroundings.
        for (auto& p : qe::ui::place(qe::SceneManager::active()))
            if (under(p.widget->objectPtr(), &root)) placed.push_back(p);
        // With nothing placed, the loops below would have nothing to check and the test would pass
        // on a hidden panel.
        ASSERT_FALSE(placed.empty());
        for (auto& p : placed) {
            const qe::Object& o = p.widget->object();
            // The checks here compare plain boxes, which tell where a widget stands only while no
            // transform is laid on top of them.
            EXPECT_TRUE(p.xf.identity()) << o.path();
            EXPECT_TRUE(inside(p.box, screen)) << o.path() << " leaves the screen";
            const qe::Object* parent = o.parent();
            // Direct children of `root` are measured against the screen alone, as is a widget
            // whose parent object has no widget.
            auto* pw = parent && parent != &root ? parent->getComponent<qe::Widget>() : nullptr;
            if (pw) {
                EXPECT_TRUE(inside(p.box, pw->box())) << o.path() << " leaves its box";
            }
            auto* l = dynamic_cast<qe::Label*>(p.widget);
            if (l && !l->text.empty()) {
                EXPECT_TRUE(readable(*l, p.box)) << o.path() << ": " << l->text;
            }
        }
        // Texts and buttons side by side in one box never cover each other.
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j) {
                auto* a = placed[i].widget;
                auto* b = placed[j].widget;
                bool content = [](qe::Widget* x) {
                    return dynamic_cast<qe::Label*>(x) || dynamic_cast<qe::Button*>(x);
                }(a) && (dynamic_cast<qe::Label*>(b) || dynamic_cast<qe::Button*>(b));
                // Only siblings are compared: a caption inside a button has the button as its
                // parent and lies over it on purpose.
                if (!content || a->objectPtr()->parent() != b->objectPtr()->parent()) continue;
                EXPECT_FALSE(overlap(placed[i].box, placed[j].box))
                    << a->object().path() << " and " << b->object().path();
            }
        // Drawn before the screen size is put back. The surface borrows the frame's pixels without
        // copying them, so `frame` has to outlive it.
        if (const char* dir = std::getenv("QUILLO_SHOTS_DIR")) {
            auto frame = presenter.renderOffscreen(qe::SceneManager::active(), w, h);
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
                frame.argb.data(), frame.w, frame.h, 32, frame.w * 4, SDL_PIXELFORMAT_ARGB8888);
            IMG_SavePNG(s, (std::string(dir) + "/" + shot + ".png").c_str());
            SDL_FreeSurface(s);
        }
        // The screen size is global; the reference size goes back for whatever runs next.
        qe::Screen::set(720, 1280);
    }
    qe::render::Presenter presenter;
};

}  // namespace

// Long names, a six-figure-wide holder entry and a four-digit balance stretch the labels, so that
// ordinary data has room to spare.
TEST_F(PanelLayout, LosePanelIsReadableOnEveryScreen) {
    ASSERT_TRUE(qe::render::Fonts::get().ok()) << qe::render::Fonts::get().error();
    Player p = signedIn(playerRecord(1234));
    setHolder({{"Name", "Maximiliana"},
               {"Surname", "Oppenheimer-Castellanos"},
               {"Country", "United Kingdom"},
               {"City", "Newcastle upon Tyne"},
               {"Record", 98765}},
              p.token);
    startRound();
    lose(5432);
    framesToPanel();
    // Written once the panel is up, because the results routine fills this label itself on the way
    // there.
    gm().ActivitiesDesc->text =
        "Weekend cup: the three best scores until Sunday win a golden crate each. Good luck!";
    for (auto [w, h, name] :
         {std::tuple{720, 1280, "lose-720x1280"}, std::tuple{1080, 2400, "lose-1080x2400"},
          std::tuple{1440, 2560, "lose-1440x2560"}})
        checkLayout(*gm().loseMenu, w, h, name);

    // The rule for earning tickets, in the longer language, in place of the award.
    qe::L10n::setLanguage("tr");
    // The scene is already loaded, so its words have to be applied again after the change of
    // language.
    qe::ui::applyWords(qe::SceneManager::active());
    // A score of 5432 wins tickets, so the other state of the panel is switched on by hand, with
    // the revive button hidden as it is after a revive has been used.
    gm().EarnTicket->object().setActive(false);
    gm().NoTicket->object().setActive(true);
    gm().revivedb->setActive(false);
    checkLayout(*gm().loseMenu, 720, 1280, "lose-tr-720x1280");
    qe::L10n::setLanguage("en");
}

TEST_F(PanelLayout, PausePanelIsReadableOnEveryScreen) {
    startRound();
    qe::ui::findButtonByBinding("PauseMenu.Pause")->click();
    step();
    qe::Object* panel = find("pauseMenu");
    ASSERT_NE(panel, nullptr);
    checkLayout(*panel, 720, 1280, "pause-720x1280");
    checkLayout(*panel, 1080, 2400, "pause-1080x2400");
    // Pausing stops the game's time, so the test resumes before it ends.
    qe::ui::findButtonByBinding("PauseMenu.Resume")->click();
}
