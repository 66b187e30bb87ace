#pragma once
// A small PNG writer (8-bit RGBA, stored deflate blocks): the development provider's avatars.
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::server::png {

// rgba: 4 bytes a pixel, rows top to bottom.
std::string encode(int w, int h, const std::vector<uint8_t>& rgba);

// A symmetric 5×5 pattern in a colour, both taken from the seed's hash, on a light ground.
std::string identicon(const std::string& seed, int size = 128);

}  // namespace quillo::server::png
