// How the crate and collection screens look. Each state (the choice, the reel mid-spin and
// stopping, the reveal, the won card turning and turned, the notices, a collection with a few
// cards), in English and Turkish, passes the layout check at 720×1280 and 1080×2400; with
// QUILLO_CAPTURE_DIR set, each is written there too.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "common/LayoutCheck.h"
#include "crates/CrateScreensFixture.h"
#include "engine/core/Screen.h"
#include "engine/render/Presenter.h"
#include "platform/l10n/L10n.h"

using namespace cratescreens;

namespace {

class CrateLook : public HomeTest {
  protected:
    // Every state checks its layout; with QUILLO_CAPTURE_DIR set it is written there too.
    void capture(const std::string& name) {
        quillo_test::expectLayoutFits(name);
        if (!dir) return;
        for (auto [w, h] : quillo_test::kPhoneSizes) {
            qe::Screen::set(w, h);
            qe::render::Frame f = presenter.renderOffscreen(qe::SceneManager::active(), w, h);
            qe::Screen::set(720, 1280);
            for (auto& px : f.argb) px |= 0xFF000000u;
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(f.argb.data(), f.w, f.h, 32,
                                                                f.w * 4, SDL_PIXELFORMAT_ARGB8888);
            std::string path = std::string(dir) + "/" + qe::L10n::language() + "-" + name + "-" +
                               std::to_string(w) + "x" + std::to_string(h) + ".png";
            ASSERT_TRUE(s && IMG_SavePNG(s, path.c_str()) == 0) << path;
            SDL_FreeSurface(s);
        }
    }
    const char* dir = std::getenv("QUILLO_CAPTURE_DIR");
    qe::render::Presenter presenter;
};

TEST_F(CrateLook, EveryState) {
    for (const char* language : {"en", "tr"}) {
        fresh();
        ASSERT_TRUE(qe::L10n::setLanguage(language));
        step();
        signedIn({{"Name", "Ada"},
                  {"ticket", 2},
                  {"crateOne", 3},
                  {"crateTwo", 1},
                  {"crateSix", 2},
                  {"crateNine", 1},
                  {"crateTwelve", 1}});
        crateScreen().Open();
        step();
        capture("crates");
        // The balance the crates are paid from, as loaded and then as paid down.
        auto balance = [] {
            qe::Object* pill = qe::SceneManager::active().find("UIChoose")->child("balance");
            return pill->activeSelf() ? pill->child("tickets")->getComponent<qe::Label>()->text
                                      : std::string("(hidden)");
        };
        EXPECT_EQ(balance(), "2");
        press("CrateOpenerManager.OpenCrate1");
        steps(framesOf(1));
        capture("loading");
        steps(framesOf(2.5) + framesOf(0.4));
        capture("reel-spinning");
        steps(framesOf(0.9));
        capture("reel-slowing");
        steps(framesOf(1.0));
        capture("reel-reveal");
        steps(framesOf(1.5) + 8);
        capture("won-turning");
        steps(framesOf(1));
        capture("won");
        press("CrateOpenerManager.takeIt");
        press("CrateOpenerManager.OpenCrate3");
        framesUntil([&] { return !opener().busy(); });
        step();
        capture("no-ticket");
        EXPECT_EQ(balance(), "1");
        press("CrateScreen.CloseNotice");
        press("CrateScreen.Close");
        step();

        collection().OpenCollection();
        framesUntil([&] { return !shown(collection().Loading); });
        capture("collection");
        press("CopyPaste.CopyToClipboard");
        steps(framesOf(0.2));
        capture("collection-copied");
        press("Collections.CloseCollection");

        online(false);
        crateScreen().Open();
        press("CrateOpenerManager.OpenCrate1");
        steps(framesOf(2) + 2);
        capture("no-internet");
    }
}

}  // namespace
