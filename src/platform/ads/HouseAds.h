#pragma once
// House ads: the ad network served by our backend (`BackendUrl`). A load asks the backend's ad
// service for an ad of the unit, with the request's extras (the service records them), then
// fetches the creative (an animated GIF) the first time the process sees it, or that revision
// of it; showing opens the overlay (AdOverlay.h), its frames decoded at the first show of the
// creative, and impressions, rewards, closes and show failures are reported back.
#include <cstddef>
#include <memory>

#include "platform/ads/Ads.h"

namespace quillo::adsdk {

std::unique_ptr<AdNetwork> makeHouseAds();
// How many creatives this process has decoded: each once at the first show of one of its ads,
// again when the operator replaced it.
size_t creativesDecoded();

}  // namespace quillo::adsdk
