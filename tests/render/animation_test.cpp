// Animated images read frame by frame: each frame drawn over the ones before as a browser
// composes them (transparent pixels, disposal), the house creatives as SDL_image reads them.
#include <SDL.h>
#include <SDL_image.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/render/Textures.h"

using namespace qe::render;

namespace {

// Copies a texture's pixels. An unknown name gives an empty vector, which callers catch by
// checking the size before they index it.
std::vector<uint32_t> pixels(const std::string& name) {
    auto t = textureData(name);
    return t ? *t->argb : std::vector<uint32_t>();
}

// A GIF of 4x4 pixels (4x8 for an interlaced frame) written with giflib: one frame per row of
// `frames`, its rows given top to bottom.
struct Frame {
    // Position and size are in canvas pixels. The indices point into the palette in makeGif and
    // must number w * h.
    int left, top, w, h;
    std::vector<GifByteType> indices;
    int disposal;
    int transparent = NO_TRANSPARENT_COLOR;
    // GIF delays count hundredths of a second, so the default 5 is 50 milliseconds.
    int delayCs = 5;
    bool interlaced = false;
};
std::vector<uint8_t> makeGif(const std::vector<Frame>& frames, int height = 4) {
    std::vector<uint8_t> out;
    int error = 0;
    // giflib hands its output to the callback, which appends it to the vector passed as user data.
    // Returning n tells giflib that everything was written.
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
            o->insert(o->end(), data, data + n);
            return n;
        },
        &error);
    GifColorType colors[8] = {{0, 0, 0},  {255, 0, 0}, {0, 0, 255}, {0, 255, 0},
                              {10, 0, 0}, {20, 0, 0},  {30, 0, 0},  {40, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(8, colors);
    // Graphics control extensions belong to GIF89a, so that version is chosen before the header is
    // written.
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, 4, height, 3, 0, map), GIF_OK);
    for (const Frame& f : frames) {
        GraphicsControlBlock gcb{f.disposal, false, f.delayCs, f.transparent};
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        // A graphics control extension applies to the image that follows it, so it has to go out
        // before the image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
        EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.w, f.h, f.interlaced, nullptr), GIF_OK);
        // EGifPutLine takes a non-const pointer, so the rows are written from a copy of the
        // frame's indices.
        std::vector<GifByteType> line = f.indices;
        std::vector<int> rows;
        if (f.interlaced) {
            // giflib writes lines in the order it gets them, so the four interlace passes are laid
            // out here. For 8 rows the order is 0, 4, 2, 6, 1, 3, 5, 7.
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.h; y += step[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < f.h; ++y) rows.push_back(y);
        }
        for (int y : rows) EGifPutLine(gif, line.data() + y * f.w, f.w);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Colours are ARGB with alpha in the top byte. A clear pixel is zero throughout, unlike the
// palette's opaque black, 0xFF000000.
constexpr uint32_t kClear = 0, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

TEST(Animation, FramesComposeAsABrowserShowsThem) {
    auto gif = makeGif({
        // A red square over the clear canvas, kept.
        {1, 1, 2, 2, {1, 1, 1, 1}, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 7},
        // Blue beside it, one pixel transparent; cleared after it shows.
        {2, 1, 2, 2, {2, 0, 2, 2}, DISPOSE_BACKGROUND, 0},
        // Green in a corner, put back to what was before it after it shows.
        {0, 0, 1, 1, {3}, DISPOSE_PREVIOUS},
        // Nothing new: what the disposals left.
        {3, 3, 1, 1, {0}, DISPOSE_DO_NOT, 0},
    });
    std::vector<int> delays, times;
    ASSERT_EQ(registerTextureFrames("t", gif, delays), "");
    // Delays come back in milliseconds: 7 hundredths become 70, and the default 5 becomes 50.
    EXPECT_EQ(delays, (std::vector<int>{70, 50, 50, 50}));
    ASSERT_EQ(readAnimationTimes(gif, times), "");
    EXPECT_EQ(times, delays) << "read without decoding";
    // Rows are 4 pixels wide, so x 2, y 1 is element 6.
    auto at = [](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y * 4 + x)]; };
    auto f0 = pixels("t/0"), f1 = pixels("t/1"), f2 = pixels("t/2"), f3 = pixels("t/3");
    ASSERT_EQ(f0.size(), 16u);
    EXPECT_EQ(at(f0, 0, 0), kClear);
    EXPECT_EQ(at(f0, 1, 1), kRed);
    EXPECT_EQ(at(f0, 2, 2), kRed);
    EXPECT_EQ(at(f1, 1, 1), kRed);
    // Frame 0 painted this pixel red, so blue here shows the second frame lying over the first.
    EXPECT_EQ(at(f1, 2, 1), kBlue);
    EXPECT_EQ(at(f1, 3, 1), kClear) << "transparent: what was there shows";
    EXPECT_EQ(at(f1, 2, 2), kBlue);
    EXPECT_EQ(at(f2, 0, 0), kGreen);
    // Disposal takes effect before the next frame is drawn, and it leaves transparency, bringing
    // back neither the red below nor a palette colour. The red at 1, 1 lies outside the cleared
    // rectangle and stays.
    EXPECT_EQ(at(f2, 2, 1), kClear) << "the blue frame's rectangle was cleared";
    EXPECT_EQ(at(f2, 1, 1), kRed);
    EXPECT_EQ(at(f3, 0, 0), kClear) << "the green frame was taken back";
    EXPECT_EQ(at(f3, 1, 1), kRed);
    // Registered textures outlive the test body, so they are dropped here to keep later lookups
    // from finding them.
    clearTextures();
}

TEST(Animation, AnInterlacedFrameReadsInRowOrder) {
    std::vector<GifByteType> rows;
    // Each row is filled with its own number as palette index, so a row put in the wrong place
    // shows the wrong colour.
    for (int y = 0; y < 8; ++y) rows.insert(rows.end(), 4, GifByteType(y));
    auto gif = makeGif({{0, 0, 4, 8, rows, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 5, true}}, 8);
    std::vector<int> delays;
    ASSERT_EQ(registerTextureFrames("i", gif, delays), "");
    auto p = pixels("i/0");
    ASSERT_EQ(p.size(), 32u);
    // Palette entries 4 to 7 have red values 10, 20, 30 and 40, which are 0A, 14, 1E and 28 in
    // hex.
    const uint32_t expected[8] = {0xFF000000, kRed,       kBlue,      kGreen,
                                  0xFF0A0000, 0xFF140000, 0xFF1E0000, 0xFF280000};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(p[size_t(y) * 4 + 2], expected[y]) << "row " << y;
    clearTextures();
}

TEST(Animation, HouseCreativesReadAsSdlImageReadsThem) {
    for (const char* name : {"house_balls", "house_crates", "house_hoops"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(QUILLO_SOURCE_DIR) + "/assets/ads/" + name + ".gif",
                         std::ios::binary);
        std::vector<uint8_t> gif{std::istreambuf_iterator<char>(in), {}};
        std::vector<int> delays, times;
        ASSERT_EQ(registerTextureFrames("c", gif, delays), "");
        ASSERT_EQ(readAnimationTimes(gif, times), "");
        EXPECT_EQ(times, delays);
        // The stream reads straight from the vector without copying, so gif has to stay alive and
        // unchanged until loading ends. The 1 passed to the loader makes it close the stream.
        SDL_RWops* rw = SDL_RWFromConstMem(gif.data(), int(gif.size()));
        IMG_Animation* anim = IMG_LoadAnimation_RW(rw, 1);
        ASSERT_TRUE(anim);
        ASSERT_EQ(int(delays.size()), anim->count);
        for (int i = 0; i < anim->count; ++i) {
            EXPECT_EQ(delays[size_t(i)], anim->delays[i]);
            // Converting to ARGB8888 gives each pixel the same 32-bit form as the registered
            // textures, so whole values can be compared.
            SDL_Surface* s = SDL_ConvertSurfaceFormat(anim->frames[i], SDL_PIXELFORMAT_ARGB8888, 0);
            auto ours = pixels("c/" + std::to_string(i));
            ASSERT_EQ(ours.size(), size_t(s->w) * size_t(s->h));
            size_t differ = 0;
            for (int y = 0; y < s->h; ++y) {
                // The pitch is the row length in bytes and may include padding, so each row start
                // is computed from it and not from the width.
                auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
                // Differences are counted over the whole frame, so a mismatch gives one failure
                // with its extent and not one for each pixel.
                for (int x = 0; x < s->w; ++x)
                    differ += row[x] != ours[size_t(y) * size_t(s->w) + size_t(x)];
            }
            EXPECT_EQ(differ, 0u) << "frame " << i;
            SDL_FreeSurface(s);
        }
        IMG_FreeAnimation(anim);
        clearTextures();
    }
}

TEST(Animation, BrokenDataIsRefused) {
    // Starts with one entry so that the last check can show that a refused read leaves no old
    // delays behind.
    std::vector<int> delays{1};
    EXPECT_NE(registerTextureFrames("x", {}, delays), "");
    std::vector<uint8_t> notGif{'G', 'I', 'F', '8', '9', 'a', 1, 2};
    EXPECT_NE(registerTextureFrames("x", notGif, delays), "");
    auto gif = makeGif({{0, 0, 4, 4, std::vector<GifByteType>(16, 1), DISPOSE_DO_NOT}});
    // The first half still carries a valid signature and screen size, so the refusal has to come
    // from the data running out.
    gif.resize(gif.size() / 2);
    EXPECT_NE(registerTextureFrames("x", gif, delays), "");
    EXPECT_TRUE(delays.empty());
    // A refusal must not leave a first frame registered.
    EXPECT_FALSE(hasTexture("x/0"));
}

}  // namespace
