#pragma once
// Pictures composed on the CPU from layers of shapes and texts (card art, badges), made once and
// registered as textures for sprites and UI images. Coordinates are picture pixels from the
// top-left, y down; a shape's own points stay y up about its origin, as everywhere in Raster.h.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Raster.h"

namespace qe::render {

enum class PictureBlend { Normal, Add };

struct PictureText {
    std::string text;  // UTF-8, one line
    float px = 32;
    bool bold = true;
    Color color{1, 1, 1, 1};
    // Horizontal anchor at `at.x`: -1 left edge, 0 centre, 1 right edge; `at.y` is the middle.
    int align = 0;
    float maxWidth = 0;  // shrinks the size until the text fits; 0 = any width
    Color outline{0, 0, 0, 0};
    float outlineWidth = 0;
    Vec2 shadowOffset;  // a soft copy in `shadow` under the text when not zero
    Color shadow{0, 0, 0, 0.5f};
};

struct PictureLayer {
    // A shape whose origin lands at `at`, or a text when `text` is set.
    ShapeLook shape;
    Vec2 at;
    std::optional<PictureText> text;
    PictureBlend blend = PictureBlend::Normal;
    // Above 0 the shape's edge fades out over that many pixels beyond it (glows, shadows); the
    // colour is `shape.color`, its gradient ignored.
    float feather = 0;
    float opacity = 1;
    // Keeps the layer inside another shape (unturned), whose origin lands at `clipAt`.
    std::optional<ShapeLook> clip;
    Vec2 clipAt;
};

struct PictureLook {
    int w = 0, h = 0;
    std::vector<PictureLayer> layers;  // bottom first
};

// Shorthands for a picture's layers: a shape whose origin lands at `at`, and plain shapes of
// one colour.
namespace pictures {
PictureLayer shape(ShapeLook s, Vec2 at);
ShapeLook circle(float r, Color c);
ShapeLook roundRect(float w, float h, float r, Color c);
ShapeLook line(std::vector<Vec2> points, float thickness, Color c);
// From `from` to `to` degrees counter-clockwise.
ShapeLook arc(float r, float thickness, float from, float to, Color c);
ShapeLook polygon(std::vector<Vec2> points, Color c);
}  // namespace pictures

// Straight-alpha ARGB pixels of the composed picture.
Pixels composePicture(const PictureLook& look);
// Registers the picture as a texture under `name` (Textures.h), composed when first read; false
// for a picture of no size.
bool registerPicture(const std::string& name, const PictureLook& look);

}  // namespace qe::render
