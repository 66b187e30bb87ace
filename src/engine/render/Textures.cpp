/*
 * Keeps named images in one process-wide registry behind a mutex, filled from raw pixels, encoded
 * pictures, GIF frames or makers that run on first read. Finished pixels enter through
 * storeLocked, which makes them read-only and gives them a new version; textureData hands out
 * copies that share those pixels. Decoding and conversion happen before the lock is taken, while a
 * maker runs under it. GIFs are read record by record, and the control block read before a frame
 * decides its delay, transparency and disposal.
 */
#include "engine/render/Textures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "engine/core/ProcessState.h"

namespace qe::render {
namespace {

// A name is in `items` or in `makers`, not in both: adding it to one erases it from the other
// while `mu` is held.
struct Registry {
    std::mutex mu;
    std::map<std::string, TextureData> items;
    // Textures made the first time something reads them.
    std::map<std::string, std::function<bool(int&, int&, std::vector<uint32_t>&)>> makers;
    // One counter for all names, not set back even by clearTextures, so a name removed and
    // registered again gets a version it has not had before. Storing a, b and a again gives 1, 2
    // and 3.
    uint64_t version = 0;
};
// Built on first use, so an initialiser in another file can register a texture before this file's
// own initialisers have run.
Registry& reg() {
    static Registry r;
    return r;
}

// The caller must hold `mu`. A replacement gets a new pixel vector and the old one is not written
// to, so readers still holding the old pointer keep valid pixels.
void storeLocked(Registry& r, const std::string& name, int w, int h, std::vector<uint32_t> argb) {
    TextureData d;
    d.w = w;
    d.h = h;
    d.argb = std::make_shared<const std::vector<uint32_t>>(std::move(argb));
    d.version = ++r.version;
    r.items[name] = std::move(d);
    r.makers.erase(name);
}

void store(const std::string& name, int w, int h, std::vector<uint32_t> argb) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    storeLocked(r, name, w, h, std::move(argb));
}

}  // namespace

bool registerTexture(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) {
    // Multiplied as size_t, since the product of two large int sizes could overflow an int.
    if (w <= 0 || h <= 0 || rgba.size() != size_t(w) * size_t(h) * 4) return false;
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint8_t* p = &rgba[i * 4];
        // Bytes 11 22 33 FF (hex) become 0xFF112233, whatever the byte order of the machine.
        argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    store(name, w, h, std::move(argb));
    return true;
}

bool registerTextureArgb(const std::string& name, int w, int h, std::vector<uint32_t> argb) {
    if (w <= 0 || h <= 0 || argb.size() != size_t(w) * size_t(h)) return false;
    store(name, w, h, std::move(argb));
    return true;
}

void registerTextureMaker(const std::string& name,
                          std::function<bool(int& w, int& h, std::vector<uint32_t>& argb)> make) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    // Without this, textureData would go on returning the finished image and the new maker would
    // not run.
    r.items.erase(name);
    r.makers[name] = std::move(make);
}

namespace {
// Stores a decoded surface (left to the caller to free) under `name`.
std::string storeSurface(const std::string& name, SDL_Surface* img) {
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!conv) return SDL_GetError();
    std::vector<uint32_t> argb(size_t(conv->w) * size_t(conv->h));
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h; ++y) {
        // Copied row by row because `pitch`, the bytes from one row to the next, may include
        // padding; the stored image has none.
        auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) +
                                                      size_t(y) * size_t(conv->pitch));
        std::copy(row, row + conv->w, argb.begin() + ptrdiff_t(y) * conv->w);
    }
    SDL_UnlockSurface(conv);
    int w = conv->w, h = conv->h;
    SDL_FreeSurface(conv);
    store(name, w, h, std::move(argb));
    return {};
}
}  // namespace

std::string registerTextureImage(const std::string& name, const std::vector<uint8_t>& encoded) {
    if (encoded.empty()) return "empty image data";
    SDL_RWops* rw = SDL_RWFromConstMem(encoded.data(), int(encoded.size()));
    if (!rw) return SDL_GetError();
    // The 1 makes SDL_image close `rw`, also on failure, so it must not be closed again here.
    SDL_Surface* img = IMG_Load_RW(rw, 1);
    if (!img) return std::string("unreadable image: ") + IMG_GetError();
    std::string err = storeSurface(name, img);
    SDL_FreeSurface(img);
    return err;
}

namespace {
// giflib reads the encoded bytes from memory.
struct Bytes {
    // Not owned: the vector must outlive the reading.
    const std::vector<uint8_t>& data;
    size_t at = 0;
};
// The callback giflib pulls its input through. Near the end it gives less than asked, which giflib
// treats as a read error: with 10 bytes, `at` 8 and `n` 5, it copies 2.
int readBytes(GifFileType* gif, GifByteType* into, int n) {
    auto* b = static_cast<Bytes*>(gif->UserData);
    size_t take = std::min(size_t(std::max(n, 0)), b->data.size() - b->at);
    std::memcpy(into, b->data.data() + b->at, take);
    b->at += take;
    return int(take);
}
}  // namespace

namespace {
// Closes the giflib handle on each way out of a function. giflib keeps the address of `bytes`, so
// a Gif must stay where it was built and not be copied. DGifOpen already reads the header, so
// `bytes` has to be set up before it.
struct Gif {
    explicit Gif(const std::vector<uint8_t>& data) : bytes{data} {
        gif = DGifOpen(&bytes, readBytes, &error);
    }
    ~Gif() {
        int e = 0;
        if (gif) DGifCloseFile(gif, &e);
    }
    // When opening failed there is no handle and DGifOpen left its code in `error`; later errors
    // are kept in the handle.
    std::string failure(const char* what) const {
        return std::string(what) + GifErrorString(gif ? gif->Error : error);
    }
    Bytes bytes;
    int error = 0;
    GifFileType* gif = nullptr;
};

// Reads an extension block by block; a graphics control block sets `gcb`.
bool readExtension(GifFileType* gif, GraphicsControlBlock& gcb) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    // block[0] is the length of the data after it, and a control block needs four bytes.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        DGifExtensionToGCB(block[0], block + 1, &gcb);
    // The remaining blocks are read even when unused; otherwise the next record would be looked
    // for in the middle of this one.
    while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    return true;
}

// What holds for a frame with no control block of its own: no delay, no transparent index, and
// left in place afterwards.
GraphicsControlBlock noControl() {
    return {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
}
}  // namespace

std::string readAnimationTimes(const std::vector<uint8_t>& encoded, std::vector<int>& delaysMs) {
    delaysMs.clear();
    if (encoded.empty()) return "empty image data";
    Gif g(encoded);
    if (!g.gif) return g.failure("unreadable animation: ");
    GraphicsControlBlock gcb = noControl();
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g.gif, &type) != GIF_OK) break;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!readExtension(g.gif, gcb)) break;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            // The compressed image is passed over, not decompressed.
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetImageDesc(g.gif) != GIF_OK ||
                DGifGetCode(g.gif, &codeSize, &block) != GIF_OK)
                break;
            while (block)
                if (DGifGetCodeNext(g.gif, &block) != GIF_OK) break;
            // GIF delays count hundredths of a second, so 7 becomes 70 ms. A control block belongs
            // to one frame, hence the reset after it.
            delaysMs.push_back(gcb.DelayTime * 10);
            gcb = noControl();
        }
    }
    // The loop breaks for the end record and for errors alike, so the handle's error code has to
    // tell them apart.
    if (g.gif->Error != 0 && g.gif->Error != D_GIF_ERR_EOF_TOO_SOON) {
        delaysMs.clear();
        return g.failure("unreadable animation: ");
    }
    if (delaysMs.empty()) return "an animation without frames";
    return {};
}

// Decoded with giflib and composed here, as a browser shows them: the canvas starts clear, each
// frame is drawn over it (its transparent index left as it was) and then left, cleared or put
// back as its disposal says. SDL_image's animation loader took twice as long for the same
// frames.
std::string registerTextureFrames(const std::string& prefix, const std::vector<uint8_t>& encoded,
                                  std::vector<int>& delaysMs) {
    delaysMs.clear();
    if (encoded.empty()) return "empty image data";
    Gif g(encoded);
    if (!g.gif) return g.failure("unreadable animation: ");
    GifFileType* gif = g.gif;
    const int w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0) return "an animation without a size";
    std::vector<uint32_t> canvas(size_t(w) * size_t(h), 0), saved;
    std::vector<GifByteType> raster;
    GraphicsControlBlock gcb = noControl();
    int frames = 0;
    // `frames` is captured by reference, so a failure at the fourth frame removes textures 0 to 2
    // and empties the delays: the caller gets no half animation.
    auto fail = [&](std::string why) {
        for (int i = 0; i < frames; ++i) removeTexture(prefix + "/" + std::to_string(i));
        delaysMs.clear();
        return why;
    };
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK)
            return fail(g.failure("unreadable animation: "));
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif, gcb)) return fail(g.failure("unreadable animation: "));
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) return fail(g.failure("unreadable animation: "));
        const GifImageDesc d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0) return fail("a frame without a size");
        raster.resize(size_t(d.Width) * size_t(d.Height));
        if (d.Interlace) {
            // Rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
            // every 2nd from 1.
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            // The data arrives in pass order but is written to its final row. For 10 rows that is
            // 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < d.Height; y += step[pass])
                    if (DGifGetLine(gif, raster.data() + size_t(y) * size_t(d.Width), d.Width) !=
                        GIF_OK)
                        return fail(g.failure("unreadable animation: "));
        } else if (DGifGetLine(gif, raster.data(), int(raster.size())) != GIF_OK) {
            return fail(g.failure("unreadable animation: "));
        }
        // A frame's own colour table goes before the one shared by the file.
        const ColorMapObject* colors = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!colors) return fail("a frame without colours");
        // 256 entries cover each value a raster byte can have; those past the end of the table
        // stay 0, fully clear.
        uint32_t palette[256] = {};
        for (int c = 0; c < std::min(colors->ColorCount, 256); ++c) {
            const GifColorType& rgb = colors->Colors[c];
            palette[c] = 0xFF000000u | uint32_t(rgb.Red) << 16 | uint32_t(rgb.Green) << 8 |
                         uint32_t(rgb.Blue);
        }
        // Saved before drawing, because the frame is about to overwrite these pixels.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        // The frame's rectangle, within the canvas.
        int x0 = std::max(0, d.Left), y0 = std::max(0, d.Top);
        // Parts beyond the canvas are cut off. On a canvas 100 wide, a frame at Left 90 with Width
        // 20 fills x 90 to 99 from its columns 0 to 9.
        int x1 = std::min(w, d.Left + d.Width), y1 = std::min(h, d.Top + d.Height);
        for (int y = y0; y < y1; ++y) {
            const GifByteType* src = raster.data() + size_t(y - d.Top) * size_t(d.Width);
            uint32_t* dst = canvas.data() + size_t(y) * size_t(w);
            for (int x = x0; x < x1; ++x) {
                int index = src[x - d.Left];
                if (index != gcb.TransparentColor) dst[x] = palette[index];
            }
        }
        // Passed by value, so each stored frame is a full picture of its own that later drawing on
        // the canvas cannot change.
        registerTextureArgb(prefix + "/" + std::to_string(frames++), w, h, canvas);
        delaysMs.push_back(gcb.DelayTime * 10);
        // Cleared to transparent, not to the file's background colour, and just within the frame's
        // rectangle.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = y0; y < y1; ++y)
                std::fill_n(canvas.data() + size_t(y) * size_t(w) + x0, x1 - x0, 0u);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            // The swap avoids a second copy; what is left in `saved` is overwritten before it is
            // used again.
            canvas.swap(saved);
        }
        gcb = noControl();
    }
    if (frames == 0) return fail("an animation without frames");
    return {};
}

// Also true for a maker that has not run yet, so textureData can still come back empty if that
// maker fails.
bool hasTexture(const std::string& name) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    return r.items.count(name) > 0 || r.makers.count(name) > 0;
}

void removeTexture(const std::string& name) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    r.items.erase(name);
    r.makers.erase(name);
}

void clearTextures() {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    r.items.clear();
    r.makers.clear();
}

namespace {
// Set while the program starts; the call matters, not the value.
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::Registries, "textures", [] { clearTextures(); });
}  // namespace

std::optional<TextureData> textureData(const std::string& name) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    auto it = r.items.find(name);
    if (it != r.items.end()) return it->second;
    auto m = r.makers.find(name);
    if (m == r.makers.end()) return std::nullopt;
    // Made under the lock, so that two readers do not make it twice.
    auto make = std::move(m->second);
    // Removed before it runs, so a maker that fails is not tried again and its name is unknown
    // until registered anew. The mutex is not recursive: a maker must not call this registry's
    // functions.
    r.makers.erase(m);
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    if (!make(w, h, argb) || w <= 0 || h <= 0 || argb.size() != size_t(w) * size_t(h))
        return std::nullopt;
    storeLocked(r, name, w, h, std::move(argb));
    return r.items[name];
}

}  // namespace qe::render
