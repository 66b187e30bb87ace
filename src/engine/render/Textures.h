#pragma once
// Named images made at run time (generated card art, downloaded avatars), drawn by sprites and
// UI images. Registering again under a name replaces the image. Safe to call from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qe::render {

// RGBA bytes, 4 per pixel, rows top to bottom. False when the size does not match.
bool registerTexture(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba);
// Straight-alpha 0xAARRGGBB pixels, rows top to bottom (pictures composed on the CPU).
bool registerTextureArgb(const std::string& name, int w, int h, std::vector<uint32_t> argb);
// One made the first time it is read (textureData), by `make` filling in the size and pixels (or
// returning false): what a run that draws nothing never reads costs nothing.
void registerTextureMaker(const std::string& name,
                          std::function<bool(int& w, int& h, std::vector<uint32_t>& argb)> make);
// PNG or JPEG bytes. Returns an error text, empty on success.
std::string registerTextureImage(const std::string& name, const std::vector<uint8_t>& encoded);
// Every frame of an animated image (GIF) as `prefix` + "/" + index, from 0, each registered as
// soon as it is decoded. Returns an error text, empty on success; `delaysMs` gets each frame's
// time on screen.
std::string registerTextureFrames(const std::string& prefix, const std::vector<uint8_t>& encoded,
                                  std::vector<int>& delaysMs);
// The frames' times on screen only, read without decoding them (a small part of the cost).
std::string readAnimationTimes(const std::vector<uint8_t>& encoded, std::vector<int>& delaysMs);
bool hasTexture(const std::string& name);
void removeTexture(const std::string& name);
void clearTextures();

// What renderers read: straight-alpha ARGB pixels and a version bumped on each replacement.
struct TextureData {
    int w = 0, h = 0;
    std::shared_ptr<const std::vector<uint32_t>> argb;
    uint64_t version = 0;
};
std::optional<TextureData> textureData(const std::string& name);

}  // namespace qe::render
