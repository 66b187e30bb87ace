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

struct Registry {
    std::mutex mu;
    std::map<std::string, TextureData> items;
    // Textures made the first time something reads them.
    std::map<std::string, std::function<bool(int&, int&, std::vector<uint32_t>&)>> makers;
    uint64_t version = 0;
};
Registry& reg() {
    static Registry r;
    return r;
}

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
    if (w <= 0 || h <= 0 || rgba.size() != size_t(w) * size_t(h) * 4) return false;
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint8_t* p = &rgba[i * 4];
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
    SDL_Surface* img = IMG_Load_RW(rw, 1);
    if (!img) return std::string("unreadable image: ") + IMG_GetError();
    std::string err = storeSurface(name, img);
    SDL_FreeSurface(img);
    return err;
}

namespace {
// giflib reads the encoded bytes from memory.
struct Bytes {
    const std::vector<uint8_t>& data;
    size_t at = 0;
};
int readBytes(GifFileType* gif, GifByteType* into, int n) {
    auto* b = static_cast<Bytes*>(gif->UserData);
    size_t take = std::min(size_t(std::max(n, 0)), b->data.size() - b->at);
    std::memcpy(into, b->data.data() + b->at, take);
    b->at += take;
    return int(take);
}
}  // namespace

// Decoded with giflib and composed here, as a browser shows them: the canvas starts clear, each
// frame is drawn over it (its transparent index left as it was) and then left, cleared or put
// back as its disposal says. SDL_image's animation loader took several times as long for the
// same frames.
std::string registerTextureFrames(const std::string& prefix, const std::vector<uint8_t>& encoded,
                                  std::vector<int>& delaysMs) {
    delaysMs.clear();
    if (encoded.empty()) return "empty image data";
    Bytes bytes{encoded};
    int error = 0;
    GifFileType* gif = DGifOpen(&bytes, readBytes, &error);
    if (!gif) return std::string("unreadable animation: ") + GifErrorString(error);
    struct Close {
        GifFileType* g;
        ~Close() {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } close{gif};
    if (DGifSlurp(gif) != GIF_OK)
        return std::string("unreadable animation: ") + GifErrorString(gif->Error);
    const int w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0 || gif->ImageCount <= 0) return "an animation without frames";
    std::vector<uint32_t> canvas(size_t(w) * size_t(h), 0), saved;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        const GifImageDesc& d = frame.ImageDesc;
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject* colors = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!colors || !frame.RasterBits) return "a frame without colours";
        uint32_t palette[256] = {};
        for (int c = 0; c < std::min(colors->ColorCount, 256); ++c) {
            const GifColorType& rgb = colors->Colors[c];
            palette[c] = 0xFF000000u | uint32_t(rgb.Red) << 16 | uint32_t(rgb.Green) << 8 |
                         uint32_t(rgb.Blue);
        }
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        // The frame's rectangle, within the canvas.
        int x0 = std::max(0, d.Left), y0 = std::max(0, d.Top);
        int x1 = std::min(w, d.Left + d.Width), y1 = std::min(h, d.Top + d.Height);
        for (int y = y0; y < y1; ++y) {
            const GifByteType* src = frame.RasterBits + size_t(y - d.Top) * size_t(d.Width);
            uint32_t* dst = canvas.data() + size_t(y) * size_t(w);
            for (int x = x0; x < x1; ++x) {
                int index = src[x - d.Left];
                if (index != gcb.TransparentColor) dst[x] = palette[index];
            }
        }
        if (!registerTextureArgb(prefix + "/" + std::to_string(i), w, h, canvas)) {
            delaysMs.clear();
            return "a frame that does not fit its canvas";
        }
        delaysMs.push_back(gcb.DelayTime * 10);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = y0; y < y1; ++y)
                std::fill_n(canvas.data() + size_t(y) * size_t(w) + x0, x1 - x0, 0u);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas.swap(saved);
        }
    }
    return {};
}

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
    r.makers.erase(m);
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    if (!make(w, h, argb) || w <= 0 || h <= 0 || argb.size() != size_t(w) * size_t(h))
        return std::nullopt;
    storeLocked(r, name, w, h, std::move(argb));
    return r.items[name];
}

}  // namespace qe::render
