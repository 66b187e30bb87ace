#pragma once
// Text on SDL2_ttf with the DejaVu fonts (Debian's fonts-dejavu-core), found at run time in the
// setting "FontDir", the assets folder, or the system font folders. Characters DejaVu lacks
// (emoji, rarer symbols) come from the fallback chain, each from the first font that has it:
// Symbola (fonts-symbola), whose outlines scale with the text (SDL2_ttf 2.20 draws colour emoji
// only at the colour font's one bitmap size). Layout wraps words to a width (long words break
// between characters) and keeps the runs of rich text apart.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RichText.h"

typedef struct _TTF_Font TTF_Font;

namespace qe::render {

class Fonts {
  public:
    static Fonts& get();
    // False when the fonts cannot be found or opened; error() names the package to install.
    bool ok();
    const std::string& error();
    // The font at a pixel size (clamped to 4..512), or nullptr without fonts.
    TTF_Font* font(bool bold, int px);
    // Face 0 is font(bold, px); faces 1… are the fallbacks found, in chain order (one weight).
    TTF_Font* face(int face, bool bold, int px);
    int fallbackCount();
    // The first face that has the character (0 when none has it: the missing-glyph box).
    int faceFor(char32_t cp, bool bold, int px);
    // The files in use (empty until found).
    std::string path(bool bold);
    void close();

  private:
    Fonts() = default;
    void find();
    struct Impl;
    Impl& impl();
};

struct TextPiece {
    std::string text;
    int px = 0;
    bool bold = false;
    bool hasColor = false;
    Color color;
    int face = 0;        // Fonts::face
    float x = 0, y = 0;  // top-left within the block, pixels (y down)
    float w = 0, h = 0;
};
struct TextLine {
    std::vector<TextPiece> pieces;
    float y = 0, width = 0, height = 0;
};
struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0, height = 0;
    bool brokeWord = false;  // a word was wider than the line and broke between characters
};

struct TextLook {
    std::string text;
    bool rich = false;
    float px = 32;  // base size in pixels
    bool bold = false;
    float wrapWidth = 0;  // pixels; 0 = no wrapping
    float lineSpacing = 1.1f;
};

TextLayout layoutText(const TextLook& look);
// Width in pixels of a single line of plain text.
float measureText(const std::string& text, int px, bool bold);
// The text cut into runs of one face each.
std::vector<std::pair<std::string, int>> splitByFace(const std::string& text, bool bold, int px);

}  // namespace qe::render
