/*
 * Finds font files, opens and caches them by size, chooses a face for each character, and lays out
 * text as positioned pieces. The search runs once, on the first question put to Fonts, and its
 * result and the open fonts live in one shared Impl. layoutText parses markup into runs, cuts
 * those into words, wraps the words into lines, and finally merges and splits them into pieces
 * that each use one font. Positions are in pixels with y growing downwards.
 */
#include "engine/render/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/ui/Utf8.h"

namespace qe::render {

// An empty `regular` means that text cannot be drawn; `error` then says why.
struct Fonts::Impl {
    bool searched = false;
    bool ttfReady = false;
    std::string regular, bold, error;
    std::vector<std::string> fallbacks;
    // Keyed by face, bold and pixel size. The map owns the fonts until close().
    std::map<std::tuple<int, bool, int>, TTF_Font*> open;
};

namespace {
// The fallback chain: the file of each font, in the folders Debian's package puts it.
struct FallbackFont {
    const char* file;
    std::vector<const char*> folders;
};
// The order sets face numbers: the first fallback found becomes face 1, and one that is not
// installed takes no number. Face 0 is the main font.
const FallbackFont kFallbacks[] = {
    {"Symbola_hint.ttf", {"fonts/truetype/ancient-scripts", "fonts/truetype/symbola"}},
};
}  // namespace

Fonts& Fonts::get() {
    static Fonts f;
    return f;
}

Fonts::Impl& Fonts::impl() {
    static Impl i;
    return i;
}

// Searches FontDir first, then the assets folder if built in, then the system's data folders; the
// first folder with both files wins.
void Fonts::find() {
    Impl& m = impl();
    if (m.searched) return;
    // Set before the work, so a failed search is not repeated and its error is logged once.
    m.searched = true;
    std::vector<std::string> dirs, bases;
    if (std::string d = Settings::text("FontDir"); !d.empty()) dirs.push_back(d);
#ifdef QUILLO_ASSETS_DIR
    dirs.push_back(Settings::text("AssetsDir", QUILLO_ASSETS_DIR) + "/fonts");
#endif
    const char* xdg = std::getenv("XDG_DATA_DIRS");
    std::string list = xdg && *xdg ? xdg : "/usr/local/share:/usr/share";
    // The <= lets the last entry, which has no colon after it, go through the same steps. For
    // "a:b" the start moves 0, 2, 4 and the loop ends.
    for (size_t at = 0; at <= list.size();) {
        size_t colon = std::min(list.find(':', at), list.size());
        std::string base = list.substr(at, colon - at);
        // An empty entry would turn into a path from the root.
        if (!base.empty()) {
            bases.push_back(base);
            dirs.push_back(base + "/fonts/truetype/dejavu");
            dirs.push_back(base + "/fonts/dejavu");
            dirs.push_back(base + "/fonts/TTF");
        }
        at = colon + 1;
    }
    dirs.push_back("/usr/share/fonts/truetype/dejavu");
    std::error_code ec;
    for (const std::string& d : dirs) {
        std::string r = d + "/DejaVuSans.ttf", b = d + "/DejaVuSans-Bold.ttf";
        // Both weights must come from the same folder. Passing an error code makes a missing or
        // unreadable path count as false instead of throwing.
        if (std::filesystem::is_regular_file(r, ec) && std::filesystem::is_regular_file(b, ec)) {
            m.regular = r;
            m.bold = b;
            break;
        }
    }
    bases.push_back("/usr/share");
    for (const FallbackFont& f : kFallbacks) {
        std::vector<std::string> where;
        if (std::string d = Settings::text("FontDir"); !d.empty()) where.push_back(d);
        for (const std::string& b : bases)
            for (const char* folder : f.folders) where.push_back(b + "/" + folder);
        for (const std::string& d : where)
            if (std::filesystem::is_regular_file(d + "/" + f.file, ec)) {
                m.fallbacks.push_back(d + "/" + f.file);
                // One copy is enough; a second would take a face number of its own.
                break;
            }
    }
    if (m.regular.empty()) {
        m.error =
            "text cannot be drawn: the DejaVu fonts (DejaVuSans.ttf, DejaVuSans-Bold.ttf) were not "
            "found; install the Debian package fonts-dejavu-core or set FontDir";
        Log::error(m.error);
        return;
    }
    if (!TTF_WasInit() && TTF_Init() != 0) {
        m.error = std::string("text cannot be drawn: SDL_ttf: ") + TTF_GetError();
        Log::error(m.error);
        // Clearing the path makes ok() false, so face() returns null before it tries to open a
        // font.
        m.regular.clear();
        return;
    }
    m.ttfReady = true;
}

bool Fonts::ok() {
    find();
    return !impl().regular.empty();
}

const std::string& Fonts::error() {
    find();
    return impl().error;
}

std::string Fonts::path(bool bold) {
    find();
    return bold ? impl().bold : impl().regular;
}

TTF_Font* Fonts::font(bool bold, int px) {
    return face(0, bold, px);
}

// Returns a cached font that the caller must not close, or null when the main font is unavailable.
// Sizes are clamped, so a request for 700 gets the 512 font.
TTF_Font* Fonts::face(int face, bool bold, int px) {
    if (!ok()) return nullptr;
    px = std::clamp(px, 4, 512);
    Impl& m = impl();
    if (face < 0 || face > int(m.fallbacks.size())) face = 0;
    if (face > 0) bold = false;  // the fallbacks come in one weight
    auto key = std::make_tuple(face, bold, px);
    if (auto it = m.open.find(key); it != m.open.end()) return it->second;
    const std::string& file = face > 0 ? m.fallbacks[size_t(face - 1)] : bold ? m.bold : m.regular;
    TTF_Font* f = TTF_OpenFont(file.c_str(), px);
    if (!f) {
        Log::error(std::string("font cannot be opened: ") + TTF_GetError());
        // Falls back to the regular main font. The recursion ends there, because face 0 does not
        // take this branch.
        if (face > 0) return this->face(0, false, px);
        return nullptr;
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    m.open[key] = f;
    return f;
}

int Fonts::fallbackCount() {
    find();
    return int(impl().fallbacks.size());
}

// Returns 0 also when no fallback has the character, leaving it to the main font.
int Fonts::faceFor(char32_t cp, bool bold, int px) {
    // Glyph coverage does not depend on the size: ask at one size only.
    (void)px;
    // A shortcut for Latin, Greek, Cyrillic and other low ranges, which are settled without
    // opening a font.
    if (cp < 0x2000) return 0;
    TTF_Font* primary = font(bold, 16);
    if (!primary || TTF_GlyphIsProvided32(primary, uint32_t(cp))) return 0;
    for (int i = 1; i <= fallbackCount(); ++i)
        if (TTF_Font* f = face(i, bold, 16); f && TTF_GlyphIsProvided32(f, uint32_t(cp))) return i;
    return 0;
}

// Joining the parts gives the input back. If only face 1 has the star in "A★ B", the result is "A"
// in 0, "★ " in 1 and "B" in 0.
std::vector<std::pair<std::string, int>> splitByFace(const std::string& text, bool bold, int px) {
    std::vector<std::pair<std::string, int>> out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t n = utf8::decode(text, i, cp);
        // Spaces and joiners stay with the run they are in.
        bool neutral = cp == ' ' || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F);
        // A neutral character at the very start has no run to join, so it is looked up like the
        // rest.
        int f = neutral && !out.empty() ? out.back().second : Fonts::get().faceFor(cp, bold, px);
        if (out.empty() || out.back().second != f) out.push_back({std::string(), f});
        out.back().first.append(text, i, n);
        i += n;
    }
    return out;
}

// Pointers handed out earlier become invalid. SDL_ttf must still be initialised here. The found
// paths stay, so a later request simply opens the font again.
void Fonts::close() {
    Impl& m = impl();
    for (auto& [k, f] : m.open) TTF_CloseFont(f);
    m.open.clear();
}

// Adds up the widths of the parts by face, so there is no kerning between two faces. Returns 0
// when a font is missing.
float measureText(const std::string& text, int px, bool bold) {
    float total = 0;
    for (auto& [part, face] : splitByFace(text, bold, px)) {
        TTF_Font* f = Fonts::get().face(face, bold, px);
        if (!f) return 0;
        int w = 0, h = 0;
        TTF_SizeUTF8(f, part.c_str(), &w, &h);
        total += float(w);
    }
    return total;
}

namespace {

struct Token {
    std::string text;
    size_t run = 0;
    bool spaceBefore = false;
    bool newline = false;
};

// Entry i holds the font and metrics of run i; tokens and placed words use the same index.
struct RunFont {
    TTF_Font* font;
    int px;
    bool bold;
    float space, height, ascent;
};

}  // namespace

TextLayout layoutText(const TextLook& look) {
    TextLayout out;
    std::vector<TextRun> runs = parseRichText(look.text, look.rich, look.px, look.bold);
    std::vector<RunFont> fonts;
    for (const TextRun& r : runs) {
        // The minimum matches the lower clamp in face(), so the recorded size is the one really
        // opened.
        int px = std::max(4, int(std::lround(r.size)));
        TTF_Font* f = Fonts::get().font(r.bold, px);
        if (!f) return out;
        int sw = 0, sh = 0;
        TTF_SizeUTF8(f, " ", &sw, &sh);
        fonts.push_back(
            {f, px, r.bold, float(sw), float(TTF_FontHeight(f)), float(TTF_FontAscent(f))});
    }
    // Gives blank lines their height, as they have no pieces to take it from.
    TTF_Font* baseFont = Fonts::get().font(look.bold, std::max(4, int(std::lround(look.px))));
    if (!baseFont) return out;
    float baseHeight = float(TTF_FontHeight(baseFont));

    // Words, with whether a space came before each and where lines are forced.
    std::vector<Token> tokens;
    // Lives outside the loop over runs, so a space at the end of one run still counts before the
    // first word of the next.
    bool space = false;
    for (size_t r = 0; r < runs.size(); ++r) {
        const std::string& t = runs[r].text;
        std::string word;
        auto push = [&]() {
            if (word.empty()) return;
            tokens.push_back({std::move(word), r, space, false});
            word.clear();
            space = false;
        };
        for (char c : t) {
            if (c == ' ' || c == '\t') {
                push();
                // A flag, not a count: several spaces or tabs in a row collapse into one space.
                space = true;
            } else if (c == '\n') {
                push();
                tokens.push_back({"", r, false, true});
                space = false;
            } else if (c != '\r') {
                word += c;
            }
        }
        // A word ends with its run. "ab<b>cd</b>" gives two tokens without a space between them,
        // which touch on a line but may be parted by wrapping.
        push();
    }

    auto width = [&](const std::string& s, size_t run) {
        return measureText(s, fonts[run].px, fonts[run].bold);
    };

    // Greedy wrapping into lines of (token, x) pairs.
    struct Placed {
        std::string text;
        size_t run;
        bool spaceBefore;
    };
    // Starts with one line, so empty text still has the height of one line.
    std::vector<std::vector<Placed>> lines(1);
    float x = 0;
    const float limit = look.wrapWidth > 0 ? look.wrapWidth : 1e9f;
    for (Token& tk : tokens) {
        if (tk.newline) {
            lines.emplace_back();
            x = 0;
            continue;
        }
        // A line does not start with a space; the one before a wrapped word is dropped.
        float sp = lines.back().empty() ? 0 : (tk.spaceBefore ? fonts[tk.run].space : 0);
        float w = width(tk.text, tk.run);
        // With a limit of 100, x at 60, a space of 5 and a word of 40, the sum is 105 and the word
        // moves down.
        if (!lines.back().empty() && x + sp + w > limit) {
            lines.emplace_back();
            x = 0;
            sp = 0;
        }
        // Such a word already starts on an empty line, since the check above has moved it off a
        // filled one.
        if (w > limit) {
            // A word longer than the line breaks between characters.
            out.brokeWord = true;
            std::string part;
            for (size_t i = 0; i < tk.text.size();) {
                size_t n = utf8::next(tk.text, i);
                std::string next = part + tk.text.substr(i, n - i);
                // Requiring a non-empty part puts at least one character on each line, even when
                // the limit is narrower than that character.
                if (!part.empty() && x + sp + width(next, tk.run) > limit) {
                    lines.back().push_back({part, tk.run, sp > 0});
                    lines.emplace_back();
                    x = 0;
                    sp = 0;
                    part = tk.text.substr(i, n - i);
                } else {
                    part = std::move(next);
                }
                i = n;
            }
            if (!part.empty()) {
                lines.back().push_back({part, tk.run, sp > 0});
                // The next word may continue behind the remainder.
                x += sp + width(part, tk.run);
            }
            continue;
        }
        lines.back().push_back({tk.text, tk.run, sp > 0});
        x += sp + w;
    }

    // Words of one run on a line become one piece, so kerning across spaces stays right.
    float y = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        TextLine line;
        for (Placed& p : lines[li]) {
            if (!line.pieces.empty() && line.pieces.back().px == fonts[p.run].px &&
                line.pieces.back().bold == fonts[p.run].bold &&
                line.pieces.back().hasColor == runs[p.run].hasColor &&
                line.pieces.back().color == runs[p.run].color) {
                line.pieces.back().text += (p.spaceBefore ? " " : "") + p.text;
                continue;
            }
            TextPiece piece;
            // Where the look changes, the space belongs to the later piece, matching the width
            // counted during wrapping.
            piece.text = (p.spaceBefore && !line.pieces.empty() ? " " : "") + p.text;
            piece.px = fonts[p.run].px;
            piece.bold = fonts[p.run].bold;
            piece.hasColor = runs[p.run].hasColor;
            piece.color = runs[p.run].color;
            line.pieces.push_back(std::move(piece));
        }
        // Characters of the fallback fonts become pieces of their own.
        std::vector<TextPiece> split;
        for (TextPiece& piece : line.pieces)
            for (auto& [part, face] : splitByFace(piece.text, piece.bold, piece.px)) {
                TextPiece q = piece;
                q.text = part;
                q.face = face;
                split.push_back(std::move(q));
            }
        line.pieces = std::move(split);
        float ascent = 0, height = 0;
        for (TextPiece& piece : line.pieces) {
            // A piece does not record its run, so the font is found again by size and weight. A
            // match exists because both values were copied from this list.
            size_t r = 0;
            for (; r < fonts.size(); ++r)
                if (fonts[r].px == piece.px && fonts[r].bold == piece.bold) break;
            TTF_Font* f = piece.face > 0 ? Fonts::get().face(piece.face, piece.bold, piece.px)
                                         : fonts[r].font;
            int w = 0, h = 0;
            TTF_SizeUTF8(f, piece.text.c_str(), &w, &h);
            piece.w = float(w);
            piece.h = float(h);
            // The line's height and baseline are the main font's; a fallback glyph sits on it.
            ascent = std::max(ascent, fonts[r].ascent);
            height = std::max(height, fonts[r].height);
            piece.y = -float(TTF_FontAscent(f));  // made relative to the baseline below
        }
        if (line.pieces.empty()) height = baseHeight, ascent = 0;
        float px = 0;
        for (TextPiece& piece : line.pieces) {
            piece.x = px;
            px += piece.w;
            // Lines up the baselines: in a line at y 0 with ascents 30 and 20, the tops are at 0
            // and 10 and both baselines at 30.
            piece.y += y + ascent;
        }
        line.y = y;
        line.width = px;
        line.height = height;
        out.width = std::max(out.width, px);
        // Spacing applies between lines, not after the last: two lines of 20 at 1.5 give a total
        // height of 50.
        y += li + 1 < lines.size() ? height * look.lineSpacing : height;
        out.lines.push_back(std::move(line));
    }
    out.height = y;
    return out;
}

namespace {
// Runs during static initialisation to declare the setting that find() reads; the constant exists
// only to make that call.
[[maybe_unused]] const bool kKeys = Settings::declare({"FontDir"});
}  // namespace

}  // namespace qe::render
