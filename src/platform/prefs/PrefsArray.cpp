/*
 * Packs integer arrays into Base64 text so that they fit the string preferences, and unpacks them
 * with checks. set() and get() go through Prefs and hold no state of their own.
 */
#include <sodium.h>

#include "engine/core/Log.h"
#include "platform/prefs/Prefs.h"

namespace qe {
namespace {
constexpr unsigned char kInt32Tag = 1;
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
}  // namespace

std::string PrefsArray::encode(const std::vector<int32_t>& values) {
    std::vector<unsigned char> bytes;
    // One tag byte plus four per element: {1} becomes the bytes 01 01 00 00 00 and the text
    // "AQEAAAA=".
    bytes.reserve(1 + 4 * values.size());
    bytes.push_back(kInt32Tag);
    for (int32_t v : values) {
        auto u = uint32_t(v);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back((unsigned char)(u >> shift));
    }
    // The encoded length includes a terminating NUL, which is cut off below.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), kVariant);
    out.resize(out.size() - 1);  // the encoder's terminating NUL
    return out;
}

std::vector<int32_t> PrefsArray::decode(const std::string& text, const std::string& key) {
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    size_t len = 0;
    const char* end = nullptr;
    // With an end pointer given, decoding may stop early, so end must reach the end of the text.
    // The length must be the tag plus whole elements: 5 bytes hold one, 1 byte is an empty array.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &len, &end,
                          kVariant) != 0 ||
        end != text.data() + text.size() || len == 0 || (len - 1) % 4 != 0) {
        Log::error("Corrupt preference file for " + key);
        return {};
    }
    if (bytes[0] != kInt32Tag) {
        Log::error(key + " is not a Int32 array");
        return {};
    }
    std::vector<int32_t> out((len - 1) / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        // Assembling the value byte by byte gives the same result on any host byte order.
        const unsigned char* p = &bytes[1 + 4 * i];
        out[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                         uint32_t(p[3]) << 24);
    }
    return out;
}

std::vector<int32_t> PrefsArray::get(const std::string& key) {
    // An absent key is answered here, because decode() would log its empty text as corrupt.
    if (!Prefs::hasKey(key)) return {};
    return decode(Prefs::getString(key), key);
}

void PrefsArray::set(const std::string& key, const std::vector<int32_t>& values) {
    Prefs::setString(key, encode(values));
}

}  // namespace qe
