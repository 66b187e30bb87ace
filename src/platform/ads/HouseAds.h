#pragma once
// House ads: the ad network served by our backend (`BackendUrl`). A load asks the backend's ad
// service for an ad of the unit, with the request's extras (the service records them), then
// fetches and decodes the creative (an animated GIF); showing opens the overlay (AdOverlay.h),
// and impressions, rewards, closes and show failures are reported back.
#include <memory>

#include "platform/ads/Ads.h"

namespace quillo::adsdk {

std::unique_ptr<AdNetwork> makeHouseAds();

}  // namespace quillo::adsdk
