// How the screens look. The lose panel, at the reference size and on a tall phone, matches the
// pictures in tests/roundend/looks (compared at a quarter of the size, with a little room for
// anti-aliasing); QUILLO_UPDATE_LOOKS=1 writes them anew after a wanted change of look.
// Every screen state below passes the layout check; with QUILLO_CAPTURE_DIR set, each is also
// written there as PNGs at both sizes, to compare the look before and after a change (for
// example with `compare -metric AE`).
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/Sandbox.h"
#include "common/LayoutCheck.h"
#include "engine/render/Presenter.h"
#include "engine/render/Text.h"
#include "platform/games/GamesScreens.h"
#include "platform/l10n/L10n.h"
#include "tests/roundend/RoundEndFixture.h"

using namespace roundend;

namespace {

using quillo::games::GamesScreen;
using quillo::games::PlayGamesPlatform;

// Divides both compared sizes evenly: 720x1280 becomes 180x320 and 1080x2400 becomes 270x600.
constexpr int kShrink = 4;

// Each kShrink × kShrink block of pixels becomes their average.
qe::render::Frame shrink(const qe::render::Frame& f) {
    qe::render::Frame out;
    out.w = f.w / kShrink;
    out.h = f.h / kShrink;
    out.argb.resize(size_t(out.w) * size_t(out.h));
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            // Sums for red, green and blue. Alpha is left out, as the result is made opaque.
            uint32_t sum[3] = {0, 0, 0};
            for (int dy = 0; dy < kShrink; ++dy)
                for (int dx = 0; dx < kShrink; ++dx) {
                    uint32_t p = f.at(x * kShrink + dx, y * kShrink + dy);
                    // For c = 0, 1, 2 the shift is 16, 8, 0, which picks red, green and blue out
                    // of an ARGB pixel.
                    for (int c = 0; c < 3; ++c) sum[c] += (p >> (16 - 8 * c)) & 0xFF;
                }
            uint32_t n = kShrink * kShrink, px = 0xFF000000u;
            // Adding half of n rounds the average to the nearest value: with n = 16, a sum of 24
            // gives 2 and a sum of 23 gives 1.
            for (int c = 0; c < 3; ++c) px |= ((sum[c] + n / 2) / n) << (16 - 8 * c);
            out.argb[size_t(y) * size_t(out.w) + size_t(x)] = px;
        }
    return out;
}

// Takes the frame by value, because alpha is forced to opaque before writing and the caller's
// pixels must stay as they are.
bool savePng(qe::render::Frame f, const std::string& path) {
    for (auto& px : f.argb) px |= 0xFF000000u;
    // The surface borrows the pixels of f and does not copy them, so f has to live until the
    // surface is freed. Freeing it leaves the pixels alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(f.argb.data(), f.w, f.h, 32, f.w * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// Gives nullopt when the file is missing, is not a readable image or cannot be converted;
// matchesLook turns that into a failure that names the file.
std::optional<qe::render::Frame> loadPng(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return std::nullopt;
    // A PNG may load in another pixel layout. Converting it to ARGB8888 makes the shifts in
    // differing() pick the right channels.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return std::nullopt;
    qe::render::Frame f;
    f.w = s->w;
    f.h = s->h;
    f.argb.resize(size_t(f.w) * size_t(f.h));
    // Copies row by row because a surface's rows may be padded: pitch can be more than w * 4, and
    // one copy of the whole block would then skew the picture.
    for (int y = 0; y < f.h; ++y)
        std::memcpy(&f.argb[size_t(y) * size_t(f.w)],
                    static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch),
                    size_t(f.w) * 4);
    SDL_FreeSurface(s);
    return f;
}

// Pixels whose colour differs by more than `tolerance` in some channel.
int differing(const qe::render::Frame& a, const qe::render::Frame& b, int tolerance) {
    // Both frames must be the same size, since b is indexed by the length of a; matchesLook checks
    // width and height first. Alpha is not compared.
    int n = 0;
    for (size_t i = 0; i < a.argb.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            int pa = int((a.argb[i] >> (8 * c)) & 0xFF), pb = int((b.argb[i] >> (8 * c)) & 0xFF);
            // A difference equal to the tolerance still passes: with 24, a channel off by 24 is
            // fine and one off by 25 counts. The break keeps a pixel that differs in several
            // channels from counting more than once.
            if (std::abs(pa - pb) > tolerance) {
                ++n;
                break;
            }
        }
    return n;
}

class Look : public RoundEndTest {
  protected:
    qe::render::Frame render(int w, int h) {
        qe::Screen::set(w, h);
        auto f = presenter.renderOffscreen(qe::SceneManager::active(), w, h);
        qe::Screen::set(720, 1280);
        return f;
    }
    std::string sized(const std::string& name, int w, int h) {
        return name + "-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    }
    void matchesLook(const std::string& name) {
        const std::string dir = QUILLO_SOURCE_DIR "/tests/roundend/looks/";
        for (auto [w, h] : {std::pair{720, 1280}, std::pair{1080, 2400}}) {
            std::string file = sized(name, w, h);
            SCOPED_TRACE(file);
            qe::render::Frame got = shrink(render(w, h));
            if (std::getenv("QUILLO_UPDATE_LOOKS")) {
                ASSERT_TRUE(savePng(got, dir + file));
                continue;
            }
            auto want = loadPng(dir + file);
            ASSERT_TRUE(want) << "no picture " << dir + file;
            ASSERT_EQ(want->w, got.w);
            ASSERT_EQ(want->h, got.h);
            int off = differing(got, *want, 24);
            // Anti-aliased edges may move a little between builds; a widget cannot.
            if (off > got.w * got.h / 500) {
                std::string kept = (std::filesystem::temp_directory_path() / file).string();
                savePng(got, kept);
                ADD_FAILURE() << off << " of " << got.w * got.h
                              << " pixels look different; this run drew " << kept;
            }
        }
    }
    // Every state checks its layout; with QUILLO_CAPTURE_DIR set it is written there too.
    void capture(const std::string& name) {
        std::string state = name + "-" + qe::L10n::language();
        quillo_test::expectLayoutFits(state);
        if (!captureDir) return;
        for (auto [w, h] : quillo_test::kPhoneSizes)
            ASSERT_TRUE(savePng(render(w, h), std::string(captureDir) + "/" + sized(state, w, h)));
    }
    template <class P>
    void framesUntil(P done) {
        for (int i = 0; i < 600 && !done(); ++i) step();
    }
    // A games player of a fixed name, so the leaderboard reads the same every run.
    void gamesPlayer() {
        PlayGamesPlatform::resetInstance();
        quillo::games::PlayGamesClientConfiguration config;
        config.displayName = "Ana";
        config.credentials = std::make_shared<quillo::credentials::MemoryCredentialStore>();
        PlayGamesPlatform::initializeInstance(config);
        auto done = PlayGamesPlatform::activate().localUser().authenticate();
        pumpUntil([&] { return done.ready(); });
    }
    // A lost round of 120 by a signed-in player with 7 tickets, against a record of 412.
    void loseARound(bool shots) {
        Player p = signedIn(playerRecord(7));
        setHolder(holder("Maximiliana", 412), p.token);
        qe::SceneManager::load("main");
        step();
        step();
        if (shots) capture("round-start");
        qe::Input::queuePointerDown({360, 640});
        step();
        qe::Input::queuePointerUp({360, 640});
        steps(20);
        if (shots) {
            gameManager::score = 57;
            gm().scr->text = "57";
            gm().cmb->text = "x3";
            capture("round-hud");
            qe::ui::findButtonByBinding("PauseMenu.Pause")->click();
            step();
            capture("pause");
            qe::ui::findButtonByBinding("PauseMenu.Resume")->click();
            step();
        }
        lose(120);
        framesUntil([&] { return gm().Loading->activeSelf(); });
        steps(3);
        if (shots) capture("loading");
        framesToPanel();
    }
    const char* captureDir = std::getenv("QUILLO_CAPTURE_DIR");
    qe::render::Presenter presenter;
};

}  // namespace

TEST_F(Look, LosePanelLooksAsItDid) {
    // Without fonts the texts could not be drawn as in the stored pictures, so the test stops here
    // with the font error and not with a count of pixels.
    ASSERT_TRUE(qe::render::Fonts::get().ok()) << qe::render::Fonts::get().error();
    gamesPlayer();
    loseARound(false);
    // framesToPanel gives up after 2000 frames without failing, so the panel is checked before its
    // look is.
    ASSERT_TRUE(panelShown());
    matchesLook("lose");
}

TEST_F(Look, EveryScreen) {
    for (const char* lang : {"en", "tr"}) {
        SCOPED_TRACE(lang);
        fresh();
        qe::SceneManager::registerScene("sandbox", quillo::app::buildSandbox);
        ASSERT_TRUE(qe::L10n::setLanguage(lang));
        qe::SceneManager::load("startup");
        step();
        capture("startup");
        qe::SceneManager::load("home");
        step();
        capture("home");

        gamesPlayer();
        loseARound(true);
        capture("lose");

        auto shown = [&](const char* kind) {
            auto* screen = qe::SceneManager::active().findComponent<GamesScreen>();
            ASSERT_NE(screen, nullptr);
            framesUntil([&] { return screen->status != "loading"; });
            step();
            capture(kind);
        };
        PlayGamesPlatform::instance().showLeaderboardUI();
        shown("leaderboard");
        PlayGamesPlatform::instance().showAchievementsUI();
        step();  // the leaderboard screen goes at the end of the frame
        shown("achievements");

        qe::SceneManager::load("sandbox");
        steps(31);
        capture("sandbox");
    }
    qe::L10n::setLanguage("en");
}

// The shop (owned, priced and video skins), a rewarded video mid-play and the lose panel's
// interstitial countdown, in both languages.
TEST_F(Look, ShopAndAds) {
    auto click = [&](const char* binding) {
        auto* b = qe::ui::findButtonByBinding(binding);
        ASSERT_NE(b, nullptr) << binding;
        b->click();
        step();
    };
    for (const char* lang : {"en", "tr"}) {
        SCOPED_TRACE(lang);
        ASSERT_TRUE(qe::L10n::setLanguage(lang));
        qe::Prefs::setInt("credit", 420);
        qe::Prefs::setInt("watch5", 2);
        qe::SceneManager::load("shop");
        steps(20);
        capture("shop-owned");
        click("shop.next");
        steps(20);
        capture("shop-priced");
        for (int i = 0; i < 4; ++i) click("shop.next");
        steps(20);
        capture("shop-video");
        click("adsshop.ShowRewardedVideo");
        seconds(3.5);
        capture("video");
        seconds(7);
        capture("video-rewarded");
        click("AdOverlay.Close");

        Player p = signedIn(playerRecord(7));
        setHolder(holder("Maximiliana", 412), p.token);
        qe::SceneManager::load("main");
        steps(2);
        qe::Prefs::setInt("ReviveButton", 1);  // the video revive is used up: the offer shows
        qe::Input::queuePointerDown({360, 640});
        step();
        qe::Input::queuePointerUp({360, 640});
        steps(20);
        lose(120);
        framesToPanel();
        seconds(1.2);
        capture("offer");
        click("Rewardedinterstitial.NoThanksButton");
        steps(2);
        capture("offer-declined");  // the card closes up where the offer was
    }
    qe::L10n::setLanguage("en");
}
