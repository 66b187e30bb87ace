// How the crate and collection screens look. With QUILLO_CAPTURE_DIR set, writes each state (the
// choice, the reel mid-spin and stopping, the reveal, the won card turning and turned, the
// notices, a collection with a few cards) in English and Turkish at 720×1280 and 1080×2400.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "crates/CrateScreensFixture.h"
#include "engine/core/Screen.h"
#include "engine/render/Presenter.h"
#include "platform/l10n/L10n.h"

using namespace cratescreens;

namespace {

class CrateLook : public HomeTest {
  protected:
    void capture(const std::string& name) {
        for (auto [w, h] : {std::pair{720, 1280}, std::pair{1080, 2400}}) {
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
    if (!dir) GTEST_SKIP() << "set QUILLO_CAPTURE_DIR to write the screens";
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
