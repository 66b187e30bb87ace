/*
 * Checks the text and files that house ads are made of, and gives a store its first creatives. The
 * validators depend only on their argument and answer bad input with false or nullopt. Seeding
 * chains them: readCreative bounds the size and tests the GIF signature, validCreativeId judges
 * the file name, and what passes reaches the store in one call, together with the key that marks
 * seeding as done.
 */
#include "server/core/Ads.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace quillo::server::ads {

namespace {
// Empty input is refused up front, because all_of over no characters would answer true.
bool allOf(std::string_view s, size_t maxBytes, std::string_view extra) {
    if (s.empty() || s.size() > maxBytes) return false;
    return std::all_of(s.begin(), s.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.find(c) != std::string_view::npos;
    });
}

}  // namespace

std::optional<std::string> readCreative(const std::string& path, std::string& why) {
    std::filesystem::path p = path;
    std::error_code ec;
    auto size = std::filesystem::file_size(p, ec);
    if (ec) {
        why = p.string() + ": " + ec.message();
        return std::nullopt;
    }
    if (size > kMaxCreativeBytes) {
        why = p.string() + ": larger than " + std::to_string(kMaxCreativeBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(p, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        why = p.string() + ": unreadable";
        return std::nullopt;
    }
    if (!looksLikeGif(data)) {
        why = p.string() + ": not a GIF file";
        return std::nullopt;
    }
    return data;
}

bool validUnitId(std::string_view id) {
    return allOf(id, kMaxUnitIdBytes, "_-.~/");
}

bool validCreativeId(std::string_view id) {
    return allOf(id, 64, "_-.");
}

std::optional<double> parseFill(std::string_view text) {
    if (text == "always") return 1.0;
    if (text == "never") return 0.0;
    double rate = -1;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // The whole text must be consumed, so "0.5x" is refused. The range test is a negated "inside"
    // test so that NaN, which fails both comparisons, is refused as well.
    if (ec != std::errc() || p != text.data() + text.size() || !(rate >= 0 && rate <= 1))
        return std::nullopt;
    return rate;
}

bool validFailure(std::string_view mode) {
    return mode == kFailNone || mode == kFailLoad || mode == kFailShow;
}

bool looksLikeGif(std::string_view data) {
    return data.substr(0, 6) == "GIF87a" || data.substr(0, 6) == "GIF89a";
}

void seedHouseCreatives(Store& store, const std::string& dir, int64_t now) {
    if (dir.empty() || store.adSetting(kSeededKey)) return;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".gif") files.push_back(e.path());
    if (ec) return;  // no house creatives here: try again at the next start
    std::sort(files.begin(), files.end());
    std::vector<AdCreative> creatives;
    for (auto& f : files) {
        std::string why;
        auto data = readCreative(f.string(), why);
        std::string id = f.stem().string();
        // One bad file does not stop the seeding: it is left out, its reason is dropped, and the
        // rest go in.
        if (!data || !validCreativeId(id)) continue;
        creatives.push_back({id, id, "image/gif", *data, int64_t(data->size()), now});
    }
    // The key is passed even when the list is empty, so a readable folder without usable GIFs
    // counts as seeded too.
    store.putCreativesAndSet(creatives, kSeededKey);
}

}  // namespace quillo::server::ads
