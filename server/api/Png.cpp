/*
 * Writes RGBA pixels as a PNG without compressing them, and draws symmetric patterns from a hash.
 * identicon() fills a pixel buffer and passes it to encode(), which puts a filter byte before each
 * row, wraps the rows in a zlib stream of stored blocks and frames the result with chunk(). Since
 * nothing is compressed, the output is slightly larger than the pixels.
 */
#include "server/api/Png.h"

#include <algorithm>
#include <array>

#include "server/auth/Crypto.h"

namespace quillo::server::png {

namespace {
uint32_t crc32(const std::string& data, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting on entry and again on return lets an earlier result be passed in to continue a
    // checksum.
    crc = ~crc;
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xff);
}

void chunk(std::string& out, const char* type, const std::string& data) {
    be32(out, uint32_t(data.size()));
    // The checksum covers the type and the data, but not the length before them.
    std::string typed = std::string(type, 4) + data;
    out += typed;
    be32(out, crc32(typed));
}
}  // namespace

std::string encode(int w, int h, const std::vector<uint8_t>& rgba) {
    // Each row starts with filter type 0.
    std::string raw;
    // A 128 by 128 image takes 128 * (128 * 4 + 1) = 65664 bytes. The buffer must hold w * h * 4
    // bytes, which is not checked.
    raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * size_t(w) * 4,
                   size_t(w) * 4);
    }
    // zlib stream of stored blocks.
    std::string z = "\x78\x01";
    size_t pos = 0;
    do {
        // A stored block's length has 16 bits, so those 65664 bytes become blocks of 65535 and
        // 129. The loop runs at least once because even empty data needs a final block.
        size_t len = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + len == raw.size();
        z += char(last ? 1 : 0);
        z += char(len & 0xff);
        z += char(len >> 8);
        // The length's complement follows it: 5 is written as 05 00 FA FF.
        z += char(~len & 0xff);
        z += char((~len >> 8) & 0xff);
        z.append(raw, pos, len);
        pos += len;
    } while (pos < raw.size());
    // Adler-32 over the unpacked rows, not over the block headers.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, uint32_t(w));
    be32(ihdr, uint32_t(h));
    // The explicit 5 keeps the zero bytes, at which a plain literal would end.
    ihdr +=
        std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

std::string identicon(const std::string& seed, int size) {
    std::string h = crypto::sha256(seed);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(h[i % h.size()]); };
    // Each channel lands in 60 to 219: a byte of 200 gives 60 + 40 = 100.
    uint8_t r = uint8_t(60 + byte(0) % 160), g = uint8_t(60 + byte(1) % 160),
            b = uint8_t(60 + byte(2) % 160);
    bool cell[5][5];
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            cell[y][x] = cell[y][4 - x] = byte(3 + size_t(y) * 3 + size_t(x)) & 1;
    std::vector<uint8_t> px(size_t(size) * size_t(size) * 4);
    // Size 128 gives a margin of 12 and cells of 20, covering pixels 12 to 111.
    int margin = size / 10, unit = (size - 2 * margin) / 5;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Below size 5 the unit is 0, hence the max. Division rounds towards zero, so pixels
            // in the margin also give cell 0 and need their own test below.
            int cx = (x - margin) / std::max(unit, 1), cy = (y - margin) / std::max(unit, 1);
            bool on = x >= margin && y >= margin && cx < 5 && cy < 5 && cell[cy][cx];
            uint8_t* p = &px[(size_t(y) * size_t(size) + size_t(x)) * 4];
            p[0] = on ? r : 240;
            p[1] = on ? g : 240;
            p[2] = on ? b : 245;
            p[3] = 255;
        }
    return encode(size, size, px);
}

}  // namespace quillo::server::png
