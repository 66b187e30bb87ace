// Push messaging: device registration, topic subscriptions and the message stream.
#include <charconv>

#include "server/api/Handlers.h"
#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/core/Messaging.h"
#include "server/core/Rates.h"
#include "server/net/Http.h"

namespace quillo::server::api {

// An empty result means the 401 is already in res, so the caller has only to return; device, topic
// and stream begin with this check.
std::optional<MessagingDevice> MessagingHandlers::authenticate(const Req& req, Res& res) {
    return deviceOf(http::bearerView(req), res);
}

// The token is hashed before the lookup because registerDevice stores the SHA-256 hex, not the
// token itself. A missing and an unknown token both give 401, but with different codes.
std::optional<MessagingDevice> MessagingHandlers::deviceOf(std::string_view token, Res& res) {
    if (token.empty()) {
        http::error(res, 401, "MISSING_TOKEN", "register the device first");
        return std::nullopt;
    }
    auto device = store_.deviceByTokenHash(crypto::sha256Hex(token));
    if (!device) {
        http::error(res, 401, "INVALID_TOKEN", "the device token is not known; register again");
        return std::nullopt;
    }
    return device;
}

// Two proofs are needed: the signed-in account, checked from the request, and the device's token.
// The token comes in the body here, so it goes straight to deviceOf instead of through
// authenticate. Each step that fails has answered already.
void MessagingHandlers::claim(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto token = http::textMember(*body, "token", res);
    if (!token) return;
    auto device = deviceOf(*token, res);
    if (!device) return;
    // False is answered with the same code as an unknown token, so the client has one way to
    // recover: registering again.
    if (!store_.setDeviceOwner(device->id, caller->uid))
        return http::error(res, 401, "INVALID_TOKEN", "the device is not known; register again");
    http::json(res, 200, {{"owner", caller->uid}});
}

void MessagingHandlers::registerDevice(const Req& req, Res& res) {
    // A device that still holds a valid token keeps it.
    if (std::string token = http::bearer(req); !token.empty())
        if (store_.deviceByTokenHash(crypto::sha256Hex(token)))
            return http::json(res, 200, {{"token", token}, {"created", false}});
    // Read once, so that the limit, the wait told to the caller and the device's creation time
    // rest on the same moment.
    int64_t now = config_.now();
    // Zero or less turns the limit off. A device whose token is known has returned above, so it
    // uses up none of its address's 3600-second allowance.
    if (config_.messagingRegistrationsPerAddressPerHour > 0) {
        Admission a = store_.admitAttempt({{"push-register:" + callerAddress(config_, req), 3600,
                                            config_.messagingRegistrationsPerAddressPerHour}},
                                          now);
        if (!a.admitted)
            return tooMany(res, now, a.retryAt, "THROTTLED", "too many device registrations");
    }
    // The answer is the one time the plain token leaves the service: the store gets its hash,
    // under an id drawn separately, so a lost token cannot be read back.
    std::string token = crypto::randomToken(32);
    store_.createDevice(crypto::randomToken(12), crypto::sha256Hex(token), now);
    http::json(res, 200, {{"token", token}, {"created", true}});
}

void MessagingHandlers::device(const Req& req, Res& res) {
    auto device = authenticate(req, res);
    if (!device) return;
    http::json(res, 200, {{"topics", store_.topics(device->id)}});
}

void MessagingHandlers::topic(const Req& req, Res& res) {
    auto device = authenticate(req, res);
    if (!device) return;
    const std::string& topic = req.capture(0);
    // Checked before the limit, so a malformed topic does not count as a change.
    if (!messaging::validTopic(topic))
        return http::error(res, 400, "INVALID_TOPIC",
                           "topics are 1 to 256 letters, digits, '-', '_', '.', '~' or '%'");
    // Counted by address rather than by device, and for unsubscribing as well as subscribing,
    // within 60 seconds.
    if (auto r = rates::admit(store_, config_, "push-topics", callerAddress(config_, req),
                              config_.messagingTopicChangesPerAddressPerMinute, 60,
                              "too many topic changes from this address"))
        return refused(res, *r, config_.now());
    // DELETE unsubscribes and any other method subscribes. The per-device topic limit concerns
    // subscribing alone, so a full device can still drop topics.
    if (req.method == "DELETE")
        store_.unsubscribe(device->id, topic);
    else if (auto r =
                 messaging::subscribe(store_, device->id, topic, config_.messagingTopicsPerDevice))
        return refused(res, *r, config_.now());
    http::json(res, 200, {{"topic", topic}, {"subscribed", req.method != "DELETE"}});
}

void MessagingHandlers::stream(const Req& req, Res& res) {
    auto device = authenticate(req, res);
    if (!device) return;
    // Without a cursor from the game, the stream resumes at the mark that PushHub::serve stores as
    // it sends.
    int64_t after = device->deliveredId;
    if (req.hasParam("after")) {
        std::string text = req.param("after");
        int64_t v = 0;
        // The whole text must be a number that fits: "42" gives 42, while "42x" stops early, an
        // empty value fails to parse and "-1" fails the sign test. With 42, the first message sent
        // has a higher id than 42.
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || p != text.data() + text.size() || v < 0)
            return http::error(res, 400, "INVALID_ARGUMENT", "'after' is a message id");
        after = v;
    }
    res.status = 200;
    res.setHeader("Content-Type", "application/x-ndjson");
    res.setHeader("Cache-Control", "no-store");
    // The callback gets the hub's address and its own copy of the device, because this method's
    // locals may be gone by the time the stream starts. The hub itself must still exist then.
    messaging::PushHub* hub = &hub_;
    MessagingDevice d = *device;
    res.stream = [hub, d, after](std::shared_ptr<http::Stream> s) {
        hub->open(s, d, after);
        // The game knows it is connected before the first message comes.
        s->write("{\"type\":\"ping\"}\n");
    };
}

}  // namespace quillo::server::api
