// Offscreen frames: what lands at known pixels, draw order, and the PNG a screenshot writes.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "common/ProcessFixture.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Presenter.h"
#include "engine/render/Shape.h"
#include "engine/render/Showcase.h"
#include "engine/render/Sprite.h"
#include "engine/render/Textures.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"

using namespace qe;

namespace {

// Serves both as the camera's background and as the expected value of probes where nothing should
// be drawn.
constexpr Color kBg = Color::rgb(10, 20, 30);

// Adds an object holding one filled rectangle, centred on a position in world units. The z
// argument goes to the renderer for sorting, while the object itself stays at depth 0. The
// renderer is returned so callers can reach its object and hide or fade it.
ShapeRenderer& rect(Scene& s, const char* name, Vec2 at, Vec2 size, Color c, int layer = 0,
                    float z = 0) {
    Object& o = s.create(name);
    o.setPosition({at.x, at.y, 0});
    auto& r = o.addComponent<ShapeRenderer>();
    r.kind = ShapeKind::Rect;
    r.size = size;
    r.color = c;
    r.sortingLayer = layer;
    r.z = z;
    return r;
}

// Camera at the origin with 128 pixels per unit on a 720×1280 frame: world (x, y) lands at
// pixel (360 + 128x, 640 − 128y) from the top-left.
void buildTestScene(Scene& s) {
    Object& cam = s.create("Main Camera");
    cam.setPosition({0, 0, -10});
    auto& c = cam.addComponent<Camera>();
    // Half the visible height: 10 units over 1280 pixels gives the 128 pixels per unit that every
    // world probe relies on.
    c.orthographicSize = 5;
    c.background = kBg;

    // Two units wide around the origin, so it covers pixels 232 to 488 across and 512 to 768 down.
    // The corner probes at (235, 515) and (228, 508) fall on either side of that corner.
    rect(s, "red", {0, 0}, {2, 2}, Color::rgb(255, 0, 0));
    // Layers: yellow under green; within a layer the higher z wins whatever the scene order.
    rect(s, "green", {2, 2}, {1, 1}, Color::rgb(0, 255, 0), 2);
    // Made after the green square in the same place, so plain creation order would wrongly put it
    // on top. The white and black pair tests the same with z.
    rect(s, "yellow", {2, 2}, {1, 1}, Color::rgb(255, 255, 0), 1);
    rect(s, "front", {-2, 2}, {1, 1}, Color::rgb(255, 255, 255), 0, 1);
    rect(s, "back", {-2, 2}, {1, 1}, Color::rgb(0, 0, 0), 0, 0);
    rect(s, "hidden", {-2, -2}, {1, 1}, Color::rgb(255, 0, 255)).object().setActive(false);
    // A faded-out group draws nothing.
    auto& faded = rect(s, "faded", {2, -2}, {1, 1}, Color::rgb(255, 0, 255));
    faded.object().addComponent<Animator>().addFade("open", 0, 1);

    Object& ballObj = s.create("ball");
    ballObj.setPosition({0, 3, 0});
    auto& ball = ballObj.addComponent<ShapeRenderer>();
    ball.kind = ShapeKind::Circle;
    // 64 pixels on screen, centred at (360, 256). A probe 60 below the centre is inside, while one
    // 50 across and 50 down is about 71 away, outside the circle but still in its square.
    ball.radius = 0.5f;
    ball.color = Color::rgb(0, 0, 255);

    Object& spriteObj = s.create("sprite");
    spriteObj.setPosition({-2, -3.5f, 0});
    auto& sprite = spriteObj.addComponent<SpriteRenderer>();
    // The sprite refers to its texture by name only. The fixture registers that name before the
    // scene loads, and a later test puts another image under it.
    sprite.texture = "test.cyan";
    sprite.size = {1, 1};

    // UI: a white panel in the bottom-left corner and a button in the top-right one.
    Object& panelObj = s.create("panel");
    auto& panel = panelObj.addComponent<Panel>();
    // Anchor and pivot at the same corner make the position a margin from that corner. The panel
    // then covers pixels 20 to 220 across and 1160 to 1260 down, with the probe at its centre.
    panel.rect.anchor = panel.rect.pivot = {0, 0};
    panel.rect.pos = {20, 20};
    panel.rect.size = {200, 100};
    panel.color = Color::rgb(255, 255, 255);
    Object& buttonObj = s.create("button");
    auto& button = buttonObj.addComponent<Button>();
    button.rect.anchor = button.rect.pivot = {1, 1};
    // Offsets are negative because the anchor is the top-right corner and y points up here. The
    // box covers 500 to 700 across and 20 to 120 down, with its centre at (600, 70).
    button.rect.pos = {-20, -20};
    button.rect.size = {200, 100};
    button.lip = 0;
    button.normal = Color::rgb(0, 128, 255);

    Object& labelObj = s.create("label");
    auto& label = labelObj.addComponent<Label>();
    label.rect.anchor = label.rect.pivot = {0.5f, 0};
    label.rect.pos = {0, 150};
    label.rect.size = {600, 80};
    label.text = "İŞĞÜÖÇ ışğüöç";
    label.shadow = false;
}

// Each test starts with a fresh engine and presenter and with the test scene loaded and stepped
// once. The tests then draw the active scene offscreen and compare pixels.
class ScreenshotTest : public quillo_test::ProcessFixture {
  protected:
    void SetUp() override {
        std::vector<uint8_t> cyan(4 * 4, 0);
        // Four pixels of four bytes in the order red, green, blue, alpha. Red stays 0 and the
        // other three become 255.
        for (size_t i = 0; i < cyan.size(); i += 4) cyan[i + 1] = cyan[i + 2] = cyan[i + 3] = 255;
        ASSERT_TRUE(render::registerTexture("test.cyan", 2, 2, cyan));
        SceneManager::registerScene("test", buildTestScene);
        SceneManager::load("test");
        engine.frame();
    }
    // Packs a colour in the layout of the frame's pixels, alpha in the top byte and always opaque.
    // Adding a half rounds to the nearest step, since a channel stored as 20/255 may come back
    // slightly under 20 and would otherwise be cut to 19.
    static uint32_t rgb(Color c) {
        auto b = [](float v) { return uint32_t(v * 255 + 0.5f); };
        return 0xFF000000u | b(c.r) << 16 | b(c.g) << 8 | b(c.b);
    }
    Engine engine;
    render::Presenter presenter;
};

TEST_F(ScreenshotTest, KnownPixelsHaveTheirColours) {
    render::Frame f = presenter.renderOffscreen(SceneManager::active());
    // The probe coordinates hold only for this size, so a different one stops the test here.
    ASSERT_EQ(f.w, 720);
    ASSERT_EQ(f.h, 1280);
    struct Probe {
        int x, y;
        uint32_t want;
        const char* what;
    } probes[] = {
        {5, 400, rgb(kBg), "background"},
        {360, 640, 0xFFFF0000u, "red square at the origin"},
        {235, 515, 0xFFFF0000u, "inside the red square's corner"},
        {228, 508, rgb(kBg), "outside the red square's corner"},
        {360, 256, 0xFF0000FFu, "ball centre"},
        {360, 256 + 60, 0xFF0000FFu, "inside the ball's edge"},
        {360 + 50, 256 + 50, rgb(kBg), "outside the ball, inside its box"},
        {616, 384, 0xFF00FF00u, "higher layer on top"},
        {104, 384, 0xFFFFFFFFu, "higher z on top"},
        {104, 896, rgb(kBg), "hidden object not drawn"},
        {616, 896, rgb(kBg), "faded-out object not drawn"},
        {104, 1088, 0xFF00FFFFu, "sprite from a texture made at run time"},
        {120, 1210, 0xFFFFFFFFu, "panel anchored bottom-left"},
        {10, 1270, rgb(kBg), "outside the panel"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(f.at(p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
    // The button's face (a soft gradient of its colour) fills its top-right box.
    uint32_t face = f.at(600, 70);
    // The base colour is (0, 128, 255). Little red and much blue identify it while leaving the
    // gradient room to lighten or darken it.
    EXPECT_LT((face >> 16) & 0xFF, 80u);
    EXPECT_GT(face & 0xFF, 220u);
    // The label drew light text somewhere in its box.
    int bright = 0;
    for (int y = 1280 - 230; y < 1280 - 150; ++y)
        for (int x = 60; x < 660; ++x) bright += (f.at(x, y) & 0xFF) > 200;
    EXPECT_GT(bright, 500);
}

TEST_F(ScreenshotTest, AlwaysRendersAtTheReferenceSizeAndLeavesTheScreenAlone) {
    // A taller screen than the reference one. The frame must still be 720 wide with the same
    // probes valid, and the screen size must read the same after drawing as before.
    Screen::set(1080, 2340);
    render::Frame f = presenter.renderOffscreen(SceneManager::active());
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 2340);
    ASSERT_EQ(f.w, 720);
    EXPECT_EQ(f.at(360, 640), 0xFFFF0000u);
    EXPECT_EQ(f.at(120, 1210), 0xFFFFFFFFu);
}

TEST_F(ScreenshotTest, WritesAPngWithTheSamePixels) {
    std::string path = (std::filesystem::temp_directory_path() / "quillo_shot_test.png").string();
    // Clears a leftover from an earlier run, so a file found later was written by this one.
    std::remove(path.c_str());
    // An empty string means success; on failure the returned text says what went wrong.
    ASSERT_EQ(presenter.screenshot(SceneManager::active(), path), "");
    SDL_Surface* raw = IMG_Load(path.c_str());
    ASSERT_NE(raw, nullptr) << IMG_GetError();
    // The loader chooses a pixel format to suit the file. Converting to ARGB makes each pixel one
    // 32-bit value that compares directly with the frame's constants. The result is a separate
    // surface, so the loaded one can be freed at once.
    SDL_Surface* png = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 720);
    EXPECT_EQ(png->h, 1280);
    auto at = [&](int x, int y) {
        // The pitch is the length of a row in bytes and may include padding, so the row is found
        // by bytes first and only then indexed by pixel.
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(png->pixels) +
                                                 y * png->pitch)[x];
    };
    EXPECT_EQ(at(360, 640), 0xFFFF0000u);
    EXPECT_EQ(at(5, 400), rgb(kBg));
    SDL_FreeSurface(png);
    std::remove(path.c_str());
}

TEST_F(ScreenshotTest, ReportsAPathThatCannotBeWritten) {
    std::string err = presenter.screenshot(SceneManager::active(), "/nonexistent-dir/x/shot.png");
    EXPECT_NE(err, "");
    // An empty path is refused with its own message, not with whatever a failed write would say.
    EXPECT_EQ(presenter.screenshot(SceneManager::active(), ""), "screenshot needs a file path");
}

TEST_F(ScreenshotTest, EncodedImagesBecomeTextures) {
    // A PNG made here, registered from its bytes, replaces the cyan sprite's picture.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 3, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 128, 0, 255));
    std::string path = (std::filesystem::temp_directory_path() / "quillo_tex_test.png").string();
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    std::ifstream in(path, std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so the whole file is read. It was
    // opened as binary to keep the bytes unchanged.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());

    // The scene is already loaded and is not rebuilt. Its sprite still asks for the same name, so
    // the next frame must show the orange, 255, 128, 0, as 0xFFFF8000.
    EXPECT_EQ(render::registerTextureImage("test.cyan", bytes), "");
    EXPECT_EQ(presenter.renderOffscreen(SceneManager::active()).at(104, 1088), 0xFFFF8000u);
    EXPECT_NE(render::registerTextureImage("broken", {1, 2, 3, 4}), "");
    // A failed decode must not leave a half-made entry under the name.
    EXPECT_FALSE(render::hasTexture("broken"));
    // Two by two pixels need 16 bytes; 15 is one short and is refused.
    EXPECT_FALSE(render::registerTexture("short", 2, 2, std::vector<uint8_t>(15)));
}

using Showcase = quillo_test::ProcessFixture;

// Runs on the plain process fixture, without the test scene, and makes its own engine. The user
// interface is installed before the scene loads, and half a second passes before drawing.
TEST_F(Showcase, DrawsEveryKindOfThingAtAnyViewSizeWithoutErrors) {
    SceneManager::registerScene("showcase", render::buildShowcase);
    Engine engine;
    render::Presenter presenter;
    ui::install(engine);
    SceneManager::load("showcase");
    engine.advance(0.5);
    for (auto [w, h] : {std::pair{720, 1280}, {1080, 2340}, {960, 1280}, {200, 300}}) {
        render::Frame f = presenter.renderOffscreen(SceneManager::active(), w, h);
        ASSERT_EQ(f.w, w);
        // Plenty of different colours: the scene really drew.
        std::set<uint32_t> colours(f.argb.begin(), f.argb.end());
        // Counts distinct pixel values instead of probing places, because the layout differs from
        // one view size to the next.
        EXPECT_GT(colours.size(), 500u) << w << "x" << h;
    }
    // Read last, so errors logged while building, stepping or drawing at any of the four sizes
    // fail the test with their text.
    for (auto& line : Log::take()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

}  // namespace
