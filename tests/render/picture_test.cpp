// Pictures composed from layers: placement, blending, clipping, feathered edges and text.
#include "engine/render/Picture.h"

#include <gtest/gtest.h>

#include "engine/render/Textures.h"

using namespace qe;
using namespace qe::render;

namespace {

// Builds an opaque or see-through rectangle layer whose position is its centre, in picture pixels
// with y down. A 100 by 60 layer at {50, 30} therefore covers a 100 by 60 picture exactly.
PictureLayer rect(Vec2 at, float w, float h, Color c) {
    PictureLayer l;
    l.shape.kind = ShapeKind::Rect;
    l.shape.w = w;
    l.shape.h = h;
    l.shape.color = c;
    l.at = at;
    return l;
}

// Drops the alpha byte, so colour and opacity can be checked apart.
uint32_t rgb(uint32_t argb) {
    return argb & 0xFFFFFF;
}

TEST(Picture, LayersLandAtTheirPlaceAndBlend) {
    PictureLook d;
    d.w = 100;
    d.h = 60;
    // An opaque base over the whole picture, which is why the alpha is still 255 after the
    // half-transparent red goes on top.
    d.layers.push_back(rect({50, 30}, 100, 60, Color::rgb(0, 0, 255)));
    // A red square in the top-left quarter (y down), half transparent.
    d.layers.push_back(rect({25, 15}, 50, 30, Color::rgb(255, 0, 0, 128)));
    // Green added over the right half.
    PictureLayer add = rect({75, 30}, 50, 60, Color::rgb(0, 255, 0));
    // Adding keeps the blue beneath, so the result is 0x00FFFF. Ordinary blending with this opaque
    // green would leave 0x00FF00.
    add.blend = PictureBlend::Add;
    d.layers.push_back(add);
    Pixels p = composePicture(d);
    ASSERT_EQ(p.w, 100);
    ASSERT_EQ(p.h, 60);
    EXPECT_EQ(p.at(10, 10) >> 24, 255u);
    // Alpha 128 of 255 leaves 128 of the red and 127 of the blue. The tolerance of 2 allows for
    // rounding in the blend.
    EXPECT_NEAR(int((p.at(10, 10) >> 16) & 255), 128, 2);  // red over blue, half and half
    EXPECT_NEAR(int(p.at(10, 10) & 255), 127, 2);
    EXPECT_EQ(rgb(p.at(10, 50)), 0x0000FFu);  // below the square
    EXPECT_EQ(rgb(p.at(90, 50)), 0x00FFFFu);  // blue plus green
}

TEST(Picture, ClipsFeathersAndKeepsTransparencyOutside) {
    PictureLook d;
    d.w = d.h = 80;
    // The white square fills the whole picture, so whatever is empty afterwards was removed by the
    // clip.
    PictureLayer inCircle = rect({40, 40}, 80, 80, Color::rgb(255, 255, 255));
    ShapeLook circle;
    circle.kind = ShapeKind::Circle;
    circle.radius = 20;
    inCircle.clip = circle;
    // The clip has its own position in the picture, here the same as the layer's. The probe at y
    // 62 is 22 pixels from this centre, against a radius of 20.
    inCircle.clipAt = {40, 40};
    d.layers.push_back(inCircle);
    Pixels clipped = composePicture(d);
    EXPECT_EQ(clipped.at(40, 40), 0xFFFFFFFFu);
    EXPECT_EQ(clipped.at(40, 62) >> 24, 0u);  // just outside the circle
    // The whole value is compared, so an untouched pixel must have no colour left in it either.
    EXPECT_EQ(clipped.at(5, 5), 0u);

    PictureLook g;
    g.w = g.h = 80;
    // The square spans 30 to 50. With a feather of 20, x 55 is 5 pixels outside it, x 68 is 18
    // outside, and y 79 is 29 outside, past the fade.
    PictureLayer glow = rect({40, 40}, 20, 20, Color::rgb(255, 200, 0));
    glow.feather = 20;
    g.layers.push_back(glow);
    Pixels soft = composePicture(g);
    float inside = float(soft.at(40, 40) >> 24), near = float(soft.at(55, 40) >> 24),
          far = float(soft.at(68, 40) >> 24);
    EXPECT_EQ(inside, 255);
    EXPECT_GT(near, far);
    EXPECT_GT(far, 0);
    EXPECT_EQ(soft.at(40, 79) >> 24, 0u);        // beyond the feather
    EXPECT_EQ(rgb(soft.at(55, 40)), 0xFFC800u);  // straight colour, only alpha fades
}

TEST(Picture, TextWithOutlineAndRegistration) {
    PictureLook d;
    d.w = 200;
    d.h = 80;
    PictureLayer t;
    t.text = PictureText{};
    t.text->text = "Şampiyon";
    t.text->px = 40;
    t.text->outline = Color::rgb(0, 0, 0);
    t.text->outlineWidth = 3;
    t.at = {100, 40};
    d.layers.push_back(t);
    Pixels p = composePicture(d);
    // The bounds start reversed, so the first solid pixel sets both of them.
    int white = 0, black = 0, left = 200, right = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            uint32_t v = p.at(x, y);
            // Soft edge pixels mix fill, outline and transparency. Only nearly opaque ones are
            // counted, so the exact comparisons with white and black make sense.
            if ((v >> 24) < 250) continue;
            if (rgb(v) == 0xFFFFFFu) ++white;
            if (rgb(v) == 0) ++black;
            left = std::min(left, x), right = std::max(right, x);
        }
    EXPECT_GT(white, 200);
    EXPECT_GT(black, 200);
    EXPECT_NEAR((left + right) / 2.0, 100, 3);  // centred on its anchor
    // Shrinks to fit a narrow width.
    d.layers[0].text->maxWidth = 60;
    // The layer was copied into the picture, so the new width had to be set on the picture's own
    // copy, not on t.
    Pixels narrow = composePicture(d);
    int nl = 200, nr = 0;
    for (int y = 0; y < narrow.h; ++y)
        for (int x = 0; x < narrow.w; ++x)
            if ((narrow.at(x, y) >> 24) > 0) nl = std::min(nl, x), nr = std::max(nr, x);
    // The limit applies to the letters. The outline adds 3 on each side, allowed here as 4, and 2
    // more are slack, 70 in all. Faint pixels count this time.
    EXPECT_LE(nr - nl, 60 + 2 * 4 + 2);

    ASSERT_TRUE(registerPicture("test.picture", d));
    auto data = textureData("test.picture");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->w, 200);
    // Textures are kept by name outside this test, so the name is released again.
    removeTexture("test.picture");
    // A default look has neither size nor layers set by the test, and registration must answer
    // false.
    EXPECT_FALSE(registerPicture("test.empty", PictureLook{}));
}

}  // namespace
