#include "engine/render/Textures.h"

#include <SDL.h>
#include <SDL_image.h>

#include <map>
#include <mutex>

#include "engine/core/ProcessState.h"

namespace qe::render {
namespace {

struct Registry {
    std::mutex mu;
    std::map<std::string, TextureData> items;
    uint64_t version = 0;
};
Registry& reg() {
    static Registry r;
    return r;
}

void store(const std::string& name, int w, int h, std::vector<uint32_t> argb) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    TextureData d;
    d.w = w;
    d.h = h;
    d.argb = std::make_shared<const std::vector<uint32_t>>(std::move(argb));
    d.version = ++r.version;
    r.items[name] = std::move(d);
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

std::string registerTextureFrames(const std::string& prefix, const std::vector<uint8_t>& encoded,
                                  std::vector<int>& delaysMs) {
    delaysMs.clear();
    if (encoded.empty()) return "empty image data";
    SDL_RWops* rw = SDL_RWFromConstMem(encoded.data(), int(encoded.size()));
    if (!rw) return SDL_GetError();
    IMG_Animation* anim = IMG_LoadAnimation_RW(rw, 1);
    if (!anim) return std::string("unreadable animation: ") + IMG_GetError();
    std::string err = anim->count > 0 ? "" : "an animation without frames";
    for (int i = 0; i < anim->count && err.empty(); ++i) {
        err = storeSurface(prefix + "/" + std::to_string(i), anim->frames[i]);
        delaysMs.push_back(anim->delays ? anim->delays[i] : 100);
    }
    IMG_FreeAnimation(anim);
    if (!err.empty()) delaysMs.clear();
    return err;
}

bool hasTexture(const std::string& name) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    return r.items.count(name) > 0;
}

void removeTexture(const std::string& name) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    r.items.erase(name);
}

void clearTextures() {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    r.items.clear();
}

namespace {
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::Registries, "textures", [] { clearTextures(); });
}  // namespace

std::optional<TextureData> textureData(const std::string& name) {
    auto& r = reg();
    std::lock_guard lock(r.mu);
    auto it = r.items.find(name);
    if (it == r.items.end()) return std::nullopt;
    return it->second;
}

}  // namespace qe::render
