// Draws the house ads the backend ships (assets/ads/*.gif): short loops that advertise the
// game's own balls and crates. Run it after changing a look; the GIFs are committed.
//
//   build/quillomar-creatives assets/ads
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Picture.h"

namespace {

using qe::Color;
using qe::Vec2;
using qe::render::PictureLayer;
using qe::render::PictureLook;
using qe::render::PictureText;
using qe::render::Pixels;
using qe::render::ShapeLook;
using qe::render::pictures::shape;
using Kind = qe::ShapeKind;

constexpr int kW = 360, kH = 640, kFrames = 24;
constexpr int kDelayCs = 8;  // per frame, in hundredths of a second
// The ad's own bar covers the top of a creative on a phone of the reference shape (120 of its
// 1280 rows): nothing of a creative's message goes above this line.
constexpr float kSafeTop = 84;
constexpr float kPi = 3.14159265f;

// A disc from `c` in the middle to `c2` at its edge.
ShapeLook circle(float r, Color c, Color c2) {
    ShapeLook s = qe::render::pictures::circle(r, c2);
    s.gradient = true;
    s.color2 = c;
    return s;
}

// A rounded box from `c` at the bottom to `c2` at the top.
ShapeLook box(float w, float h, float corner, Color c, Color c2) {
    ShapeLook s = qe::render::pictures::roundRect(w, h, corner, c);
    s.gradient = true;
    s.color2 = c2;
    return s;
}

PictureLayer text(const std::string& t, Vec2 at, float px, Color c) {
    PictureLayer l;
    l.at = at;
    PictureText pt;
    pt.text = t;
    pt.px = px;
    pt.color = c;
    // Leaves 20 pixels free on either side for text centred at kW / 2, as every caller places it.
    // The limit does not depend on `at`.
    pt.maxWidth = kW - 40;
    pt.shadowOffset = {0, 3};
    l.text = pt;
    return l;
}

void background(PictureLook& d, Color bottom, Color top) {
    d.layers.push_back(shape(box(kW, kH, 0, bottom, top), {kW / 2.f, kH / 2.f}));
}

// A ball of the shop: a shaded disc with seams or dots, turning with `turn` degrees.
void ball(PictureLook& d, Vec2 at, float r, Color base, Color shade, Color lines, int style,
          float turn) {
    d.layers.push_back(shape(circle(r, base, shade), at));
    if (style == 0) {  // basket seams
        for (float a : {0.f, 90.f}) {
            ShapeLook s;
            s.kind = Kind::Rect;
            s.w = r * 2;
            s.h = r * 0.1f;
            s.color = lines;
            s.angle = a + turn;
            d.layers.push_back(shape(s, at));
        }
    } else {  // dots
        for (int k = 0; k < 5; ++k) {
            float a = (float(k) * 72 + turn) * kPi / 180;
            ShapeLook s = circle(r * 0.2f, lines, lines);
            d.layers.push_back(
                shape(s, {at.x + std::cos(a) * r * 0.6f, at.y - std::sin(a) * r * 0.6f}));
        }
    }
    d.layers.push_back(
        shape(circle(r * 0.3f, Color::rgb(255, 255, 255, 80), Color::rgb(255, 255, 255, 0)),
              {at.x - r * 0.35f, at.y - r * 0.4f}));
}

// Balls bounce in turn on a shop shelf: "NEW BALLS IN THE SHOP".
PictureLook ballsFrame(int f) {
    PictureLook d{kW, kH, {}};
    background(d, Color::rgb(14, 18, 38), Color::rgb(58, 40, 110));
    d.layers.push_back(text("QUILLOMAR", {kW / 2.f, kSafeTop + 30}, 44, Color::rgb(255, 202, 40)));
    d.layers.push_back(text("NEW BALLS", {kW / 2.f, 180}, 52, Color::rgb(255, 255, 255)));
    d.layers.push_back(text("IN THE SHOP", {kW / 2.f, 234}, 40, Color::rgb(179, 229, 252)));
    struct Skin {
        Color base, shade, lines;
        int style;
    } skins[] = {
        {Color::rgb(255, 140, 26), Color::rgb(194, 84, 0), Color::rgb(59, 29, 0), 0},
        {Color::rgb(255, 112, 67), Color::rgb(183, 28, 28), Color::rgb(255, 224, 130), 1},
        {Color::rgb(205, 220, 57), Color::rgb(130, 150, 20), Color::rgb(255, 255, 255), 0},
    };
    float t = float(f) / kFrames;
    for (int i = 0; i < 3; ++i) {
        float phase = t * 2 * kPi + float(i) * 2 * kPi / 3;
        float lift = std::fabs(std::sin(phase)) * 150;
        Vec2 at{70.f + float(i) * 110, 470 - lift};
        d.layers.push_back(
            shape(box(70, 12, 6, Color::rgb(0, 0, 0, 90), Color::rgb(0, 0, 0, 90)), {at.x, 520}));
        ball(d, at, 42, skins[i].base, skins[i].shade, skins[i].lines, skins[i].style,
             t * 360 * (i % 2 ? -1.f : 1.f));
    }
    d.layers.push_back(shape(box(260, 70, 35, Color::rgb(255, 160, 0), Color::rgb(255, 202, 40)),
                             {kW / 2.f, 585}));
    d.layers.push_back(text("PLAY NOW", {kW / 2.f, 585}, 34, Color::rgb(60, 30, 0)));
    return d;
}

// A crate opens in a burst of light: "OPEN CRATES, WIN CARDS".
PictureLook cratesFrame(int f) {
    PictureLook d{kW, kH, {}};
    background(d, Color::rgb(10, 24, 40), Color::rgb(20, 80, 110));
    float t = float(f) / kFrames;
    float glow = 0.5f + 0.5f * std::sin(t * 2 * kPi);
    for (int k = 0; k < 8; ++k) {
        ShapeLook ray;
        ray.kind = Kind::Rect;
        ray.w = 24;
        ray.h = 520;
        ray.color = Color::rgb(255, 236, 179, int(40 + 50 * glow));
        ray.angle = float(k) * 22.5f + t * 45;
        d.layers.push_back(shape(ray, {kW / 2.f, 330}));
    }
    d.layers.push_back(
        shape(circle(110 + 20 * glow, Color::rgb(255, 213, 79, 200), Color::rgb(255, 213, 79, 0)),
              {kW / 2.f, 300}));
    float lid = 20 + 40 * glow;
    d.layers.push_back(shape(box(200, 130, 16, Color::rgb(121, 85, 72), Color::rgb(161, 110, 80)),
                             {kW / 2.f, 390}));
    d.layers.push_back(shape(box(210, 40, 12, Color::rgb(141, 95, 72), Color::rgb(188, 130, 90)),
                             {kW / 2.f, 318 - lid}));
    d.layers.push_back(shape(box(30, 130, 6, Color::rgb(255, 193, 7), Color::rgb(255, 224, 130)),
                             {kW / 2.f, 390}));
    // A card rises out of the crate.
    float rise = 60 * glow;
    d.layers.push_back(shape(box(80, 110, 10, Color::rgb(41, 121, 255), Color::rgb(179, 229, 252)),
                             {kW / 2.f, 300 - rise}));
    d.layers.push_back(text("QUILLOMAR", {kW / 2.f, kSafeTop + 30}, 44, Color::rgb(255, 202, 40)));
    d.layers.push_back(text("OPEN CRATES", {kW / 2.f, 500}, 50, Color::rgb(255, 255, 255)));
    d.layers.push_back(text("WIN CARDS", {kW / 2.f, 556}, 40, Color::rgb(255, 213, 79)));
    return d;
}

// The ball kicked through a hoop, a combo counting up: "KICK. DUNK. COMBO."
PictureLook hoopsFrame(int f) {
    PictureLook d{kW, kH, {}};
    background(d, Color::rgb(14, 18, 38), Color::rgb(38, 30, 78));
    float t = float(f) / kFrames;
    ShapeLook rim;
    rim.kind = Kind::Rect;
    rim.w = 150;
    rim.h = 10;
    rim.color = Color::rgb(255, 82, 82);
    d.layers.push_back(shape(rim, {kW / 2.f, 300}));
    float y = 170 + t * 330;
    float x = kW / 2.f + std::sin(t * 2 * kPi) * 30;
    ball(d, {x, y}, 36, Color::rgb(255, 140, 26), Color::rgb(194, 84, 0), Color::rgb(59, 29, 0), 0,
         t * 360);
    d.layers.push_back(text("QUILLOMAR", {kW / 2.f, kSafeTop + 30}, 44, Color::rgb(255, 202, 40)));
    std::string combo = "x";
    combo += std::to_string(1 + f * 4 / kFrames);
    d.layers.push_back(text(combo, {kW / 2.f, 380}, 64, Color::rgb(255, 167, 38)));
    d.layers.push_back(text("KICK. DUNK. COMBO.", {kW / 2.f, 560}, 36, Color::rgb(255, 255, 255)));
    return d;
}

// Maps every pixel to the palette through an ordered (Bayer) dither, so the smooth gradients of
// the backgrounds and glows come out as fine texture rather than bands. The pattern is tied to
// the pixel, not to the frame, so a still area stays still from frame to frame.
void ditherTo(const GifColorType* palette, int colors, const std::vector<GifByteType>& r,
              const std::vector<GifByteType>& g, const std::vector<GifByteType>& b,
              std::vector<GifByteType>& out) {
    static const int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    constexpr float kSpread = 14;  // about the distance between neighbouring palette colours
    // Nearest palette entry per 5-bit-per-channel colour, found once when first needed.
    std::vector<int> nearest(32 * 32 * 32, -1);
    auto lookup = [&](int cr, int cg, int cb) {
        int key = (cr >> 3) << 10 | (cg >> 3) << 5 | (cb >> 3);
        int& n = nearest[size_t(key)];
        if (n >= 0) return n;
        int best = 0, bestD = 1 << 30;
        int qr = (cr & ~7) + 4, qg = (cg & ~7) + 4, qb = (cb & ~7) + 4;
        for (int c = 0; c < colors; ++c) {
            int dr = qr - palette[c].Red, dg = qg - palette[c].Green, db = qb - palette[c].Blue;
            int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
            if (d < bestD) bestD = d, best = c;
        }
        return n = best;
    };
    for (size_t i = 0; i < r.size(); ++i) {
        size_t x = i % kW, y = (i / kW) % kH;
        float t = (float(kBayer[y % 8][x % 8]) + 0.5f) / 64 - 0.5f;
        auto at = [&](GifByteType v) {
            return std::clamp(int(std::lround(v + t * kSpread)), 0, 255);
        };
        out[i] = GifByteType(lookup(at(r[i]), at(g[i]), at(b[i])));
    }
}

bool writeGif(const std::string& path, const std::vector<Pixels>& frames) {
    size_t n = size_t(kW) * kH * frames.size();
    std::vector<GifByteType> r(n), g(n), b(n), out(n);
    size_t i = 0;
    for (auto& p : frames)
        for (uint32_t px : p.argb) {
            // Opaque pictures: each frame's own background covers it.
            r[i] = GifByteType(px >> 16);
            g[i] = GifByteType(px >> 8);
            b[i] = GifByteType(px);
            ++i;
        }
    int colors = 256;
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (GifQuantizeBuffer(kW, unsigned(kH * frames.size()), &colors, r.data(), g.data(), b.data(),
                          out.data(), map->Colors) != GIF_OK) {
        GifFreeMapObject(map);
        return false;
    }
    ditherTo(map->Colors, colors, r, g, b, out);
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    if (!gif) {
        GifFreeMapObject(map);
        return false;
    }
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, kW, kH, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // Loops for ever.
    static unsigned char netscape[] = "NETSCAPE2.0";
    unsigned char loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    for (size_t f = 0; ok && f < frames.size(); ++f) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = kDelayCs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < kH; ++y)
            ok = EGifPutLine(gif, &out[(f * kH + size_t(y)) * kW], kW) == GIF_OK;
    }
    return EGifCloseFile(gif, &err) == GIF_OK && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    struct Creative {
        const char* id;
        std::function<PictureLook(int)> frame;
    } creatives[] = {
        {"house_balls", ballsFrame}, {"house_crates", cratesFrame}, {"house_hoops", hoopsFrame}};
    for (auto& c : creatives) {
        std::vector<Pixels> frames;
        for (int f = 0; f < kFrames; ++f) frames.push_back(qe::render::composePicture(c.frame(f)));
        std::string path = std::string(argv[1]) + "/" + c.id + ".gif";
        if (!writeGif(path, frames)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
