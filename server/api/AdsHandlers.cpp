// House ads: requests filled with a creative (or not), the creatives' bytes, and what happened
// to a served ad. Every request is recorded with its extras, so a test or the operator can see
// what the game asked for.
#include <sodium.h>

#include "server/api/Handlers.h"
#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/core/Ads.h"
#include "server/core/Rates.h"
#include "server/net/Http.h"
#include "server/store/JsonTree.h"

namespace quillo::server::api {

namespace {
// The names are compared exactly, so "Impression" is refused. The error text in event() lists the
// same four and has to change with this table.
const char* const kEvents[] = {"impression", "reward", "close", "showFailed"};

bool knownEvent(const std::string& e) {
    for (const char* k : kEvents)
        if (e == k) return true;
    return false;
}

// True for a draw that fills at this rate.
bool draws(double rate) {
    // The two ends are settled without a draw, so a rate of 1 can never miss and a rate of 0 can
    // never fill.
    if (rate >= 1) return true;
    if (rate <= 0) return false;
    // The draw is a whole number from 0 to 999999. At a rate of 0.25, the 250000 draws below
    // 250000 fill, which is one in four. A positive rate under one in a million still fills on a
    // draw of 0.
    return double(randombytes_uniform(1000000)) < rate * 1000000.0;
}
}  // namespace

// The unit id and the format are checked before the rate, the extras after it. A request with bad
// extras has therefore already passed through the rate check, while one with a bad format never
// reaches it. A request refused by any of these checks leaves no record.
void AdsHandlers::request(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto unit = http::textMember(*body, "unitId", res);
    if (!unit) return;
    if (!ads::validUnitId(*unit))
        return http::error(res, 400, "INVALID_UNIT_ID",
                           "a unit id is 1 to 128 letters, digits, '_', '-', '.', '~' or '/'");
    auto format = http::textMember(*body, "format", res);
    if (!format) return;
    if (*format != ads::kRewarded && *format != ads::kRewardedInterstitial)
        return http::error(res, 400, "INVALID_FORMAT",
                           "the format is rewarded or rewardedInterstitial");
    // Every request is recorded: a rate per address bounds what one caller adds.
    if (auto r = rates::admit(store_, config_, "ads-requests", callerAddress(config_, req),
                              config_.adRequestsPerAddressPerMinute, 60,
                              "too many ad requests from this address"))
        return refused(res, *r, config_.now());
    AdRequestRecord rec;
    rec.unitId = *unit;
    rec.format = *format;
    // Absent extras and an explicit null mean the same: the record keeps an empty list.
    if (auto it = body->find("extras"); it != body->end() && !it->is_null()) {
        if (!it->is_object() || it->size() > ads::kMaxExtras)
            return http::error(res, 400, "INVALID_EXTRAS",
                               "extras are an object of at most 16 texts");
        for (auto& [name, value] : it->items()) {
            // The type test has to stay first, because get_ref throws when the value is not a
            // string. Sizes are in bytes, so a Turkish letter such as "ş" counts as two in UTF-8.
            if (!value.is_string() || name.empty() || name.size() > ads::kMaxExtraNameBytes ||
                value.get_ref<const std::string&>().size() > ads::kMaxExtraValueBytes ||
                !validSegment(name, ads::kMaxExtraNameBytes))
                return http::error(res, 400, "INVALID_EXTRAS",
                                   "each extra is a name of at most 64 bytes and a text of at "
                                   "most 256");
            rec.extras.emplace_back(name, value.get<std::string>());
        }
    }
    rec.createdAt = config_.now();

    // The setting is read on each request, so a change takes effect with the next ad asked for.
    // With nothing stored, no failure is simulated.
    std::string failure = store_.adSetting(ads::kFailureKey).value_or(ads::kFailNone);
    if (failure == ads::kFailLoad) {
        rec.outcome = "loadFailed";
        store_.addAdRequest(rec);
        return http::error(res, 503, "AD_LOAD_FAILED", "the ad could not be loaded");
    }
    // The stored setting goes before the configured one. A text that parseFill cannot turn into a
    // rate counts as 1.0, which fills whenever there is a creative.
    auto fillText = store_.adSetting(ads::kFillKey).value_or(config_.adFill);
    double rate = ads::parseFill(fillText).value_or(1.0);
    auto creatives = store_.creatives(false);
    // The empty list has to be ruled out here, since the pick below indexes into it. No fill is a
    // normal answer with status 200, not an error, and its record carries no ad id.
    if (creatives.empty() || !draws(rate)) {
        rec.outcome = "noFill";
        store_.addAdRequest(rec);
        return http::json(res, 200, {{"fill", false}});
    }
    // With three creatives the index is 0, 1 or 2, each equally likely. The reference points into
    // the local list, which must stay unchanged until the reply is built.
    const AdCreative& c = creatives[randombytes_uniform(uint32_t(creatives.size()))];
    rec.outcome = "filled";
    // Only a filled request gets an id, and it is the key by which event() finds this record
    // again.
    rec.adId = crypto::randomToken(12);
    rec.creativeId = c.id;
    // A show failure is still a fill: the game gets a creative and an ad id, and showFails tells
    // it to act out the failure.
    rec.failure = failure == ads::kFailShow ? ads::kFailShow : "";
    rec.watchSeconds = config_.adWatchSeconds;
    // The record is stored before the reply is written, so an event sent right after the reply
    // finds its ad.
    store_.addAdRequest(rec);
    http::json(
        res, 200,
        {{"fill", true},
         {"adId", rec.adId},
         {"format", rec.format},
         // The revision in the path too, so that a cache keeps an address for one file.
         {"creative",
          {{"id", c.id},
           {"name", c.name},
           {"mime", c.mime},
           {"revision", c.revision},
           {"path", "/v1/ads/creatives/" + c.id + "?revision=" + std::to_string(c.revision)}}},
         {"watchSeconds", rec.watchSeconds},
         {"reward", {{"type", "reward"}, {"amount", 1}}},
         {"showFails", !rec.failure.empty()},
         // House ads earn nothing; the paid event still reports the value.
         {"value", {{"micros", 0}, {"currency", "USD"}}}});
}

void AdsHandlers::creative(const Req& req, Res& res) {
    std::string id = req.capture(0);
    if (!ads::validCreativeId(id))
        return http::error(res, 400, "INVALID_CREATIVE_ID", "not a creative id");
    auto c = store_.creative(id);
    if (!c) return http::error(res, 404, "UNKNOWN_CREATIVE", "there is no such creative");
    res.status = 200;
    // The bytes are moved out of the local record, so c->data must not be read after this line.
    res.setContent(std::move(c->data), c->mime);
    res.setHeader("Cache-Control", "public, max-age=3600");
}

void AdsHandlers::event(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto adId = http::textMember(*body, "adId", res);
    if (!adId) return;
    auto event = http::textMember(*body, "event", res);
    if (!event) return;
    if (!knownEvent(*event))
        return http::error(res, 400, "INVALID_EVENT",
                           "the event is impression, reward, close or showFailed");
    if (auto r = rates::admit(store_, config_, "ads-events", callerAddress(config_, req),
                              config_.adEventsPerAddressPerMinute, 60,
                              "too many ad events from this address"))
        return refused(res, *r, config_.now());
    // Empty and overlong ids are turned away before the store is asked. The empty one matters
    // because requests that were not filled are recorded without an id being set.
    if (adId->empty() || adId->size() > 64 || !store_.adRequestByAdId(*adId))
        return http::error(res, 404, "UNKNOWN_AD", "no ad was served with this id");
    // The status is 200 whether or not the event was stored; only the recorded flag tells the two
    // apart.
    bool recorded = store_.addAdEventOnce({0, *adId, *event, config_.now()});
    http::json(res, 200, {{"recorded", recorded}});
}

}  // namespace quillo::server::api
