#pragma once
// Rules of the house-ad service shared by its routes and the admin command: what a unit id, an
// extra and a fill may be, the operator's failure modes, and the house creatives every store
// starts with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store/Store.h"

namespace quillo::server::ads {

constexpr size_t kMaxUnitIdBytes = 128;
constexpr size_t kMaxExtras = 16;
constexpr size_t kMaxExtraNameBytes = 64;
constexpr size_t kMaxExtraValueBytes = 256;
constexpr size_t kMaxCreativeBytes = 4u << 20;
constexpr int kDefaultListed = 50;

// Ad formats a request may ask for.
constexpr const char* kRewarded = "rewarded";
constexpr const char* kRewardedInterstitial = "rewardedInterstitial";

// Failure modes the operator sets for tests: every load refused, or every ad served failing to
// show. "none" serves normally.
constexpr const char* kFailNone = "none";
constexpr const char* kFailLoad = "loadFails";
constexpr const char* kFailShow = "showFails";

// Setting keys kept in the store.
constexpr const char* kFillKey = "fill";
constexpr const char* kFailureKey = "failure";
constexpr const char* kSeededKey = "seeded";

// 1 to 128 of A-Z a-z 0-9 and _ - . ~ / (ad networks' unit ids have slashes and tildes).
bool validUnitId(std::string_view id);
// Creative ids: 1 to 64 of A-Z a-z 0-9 _ - .
bool validCreativeId(std::string_view id);
// "always" (1), "never" (0) or a rate from 0 to 1; nullopt for anything else.
std::optional<double> parseFill(std::string_view text);
bool validFailure(std::string_view mode);
// Whether the bytes start like a GIF file.
bool looksLikeGif(std::string_view data);
// A creative's file: a GIF of at most kMaxCreativeBytes; nullopt with why when it is not one.
std::optional<std::string> readCreative(const std::string& path, std::string& why);

// Adds every *.gif of `dir` as a creative (id: the file name without .gif) the first time a
// store is opened with ads; later starts leave the operator's choice alone.
void seedHouseCreatives(Store& store, const std::string& dir, int64_t now);

}  // namespace quillo::server::ads
