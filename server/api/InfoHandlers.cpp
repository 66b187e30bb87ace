// Remote configuration, form reports and geolocation.
#include <algorithm>

#include "server/api/Handlers.h"
#include "server/api/Reply.h"
#include "server/core/Forms.h"
#include "server/core/RemoteConfig.h"
#include "server/net/Http.h"
#include "server/util/Text.h"

namespace quillo::server::api {

void InfoHandlers::config(const Req& req, Res& res) {
    int64_t now = config_.now();
    int64_t until = remoteconfig::admitFetch(store_, config_, callerAddress(config_, req),
                                             req.header("X-Device-Id"), now);
    // Zero means the fetch is admitted; otherwise this is the time at which fetching is allowed
    // again.
    if (until) {
        // Retry-After is a number of seconds from now: until 1030 at now 1000 gives 30. The lower
        // bound of 1 keeps a client from being told to retry at once.
        res.setHeader("Retry-After", std::to_string(std::max<int64_t>(until - now, 1)));
        return http::json(res, 429,
                          {{"error",
                            {{"code", "THROTTLED"},
                             {"message", "too many configuration fetches; try again later"}}},
                           {"throttledUntil", until}});
    }
    ConfigSnapshot snap = store_.config();
    Json values = Json::object();
    for (auto& e : snap.entries) {
        Json v;
        if (e.type == "number") {
            // Values are stored as text. The false turns parse exceptions off, so bad text gives a
            // value that is not a number and becomes 0: "12.5" is sent as 12.5, "abc" as 0.
            v = Json::parse(e.value, nullptr, false);
            if (!v.is_number()) v = 0;
        } else if (e.type == "boolean") {
            // Only the exact text "true" counts; "True" and "1" are sent as false.
            v = e.value == "true";
        } else {
            // Any other type is sent as plain text under its own type name.
            v = e.value;
        }
        values[e.key] = {{"type", e.type}, {"value", v}};
    }
    http::json(res, 200, {{"version", snap.version}, {"values", values}});
}

void InfoHandlers::postForm(const Req& req, Res& res) {
    const std::string& form = req.capture(0);
    if (!forms::validName(config_, form))
        return http::error(res, 400, "INVALID_FORM", "the form name is not valid");
    std::string type = lower(req.header("Content-Type"));
    // A prefix test, so "application/x-www-form-urlencoded; charset=utf-8" passes as well. The
    // header was put in lower case first because media types ignore case.
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0)
        return http::error(res, 415, "UNSUPPORTED_MEDIA_TYPE",
                           "send the form as application/x-www-form-urlencoded");
    auto posted = forms::post(store_, config_, form, http::parseUrlEncoded(req.body),
                              callerAddress(config_, req));
    // Only a stored form leaves the switch and reaches the 200 below; the other outcomes return
    // their own error.
    switch (posted.outcome) {
        case forms::Posted::stored:
            break;
        case forms::Posted::throttled:
            return tooMany(res, config_.now(), posted.retryAt, "THROTTLED", "too many form posts");
        case forms::Posted::tooLarge:
            return http::error(res, 413, "FORM_TOO_LARGE", posted.why);
        case forms::Posted::full:
            return http::error(res, 507, "FORMS_FULL", posted.why);
    }
    http::json(res, 200, {{"ok", true}});
}

void InfoHandlers::geo(const Req& req, Res& res) {
    http::json(res, 200, geo_.lookup(callerAddress(config_, req)));
}

}  // namespace quillo::server::api
