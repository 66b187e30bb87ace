// Remote configuration, form reports and geolocation.
#include <algorithm>
#include <cctype>

#include "server/Http.h"
#include "server/Service.h"

namespace quillo::server {

namespace {
// An installation id: 8 to 64 of A-Z a-z 0-9 - _.
bool validDeviceId(const std::string& id) {
    // The id becomes part of a counter key in the store, so its length and characters are bounded
    // here.
    if (id.size() < 8 || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}
}  // namespace

// Applies up to two limits, one per address and one per installation, then returns the
// configuration as typed JSON values. Either limit is off when its setting is 0 or below.
void Service::getConfig(const Req& req, Res& res) {
    int64_t now = config_.now();
    // Gives the wait in two forms: Retry-After in seconds from now, at least 1 even if the time
    // has already come, and throttledUntil as the absolute time.
    auto throttled = [&](int64_t until) {
        res.setHeader("Retry-After", std::to_string(std::max<int64_t>(until - now, 1)));
        http::json(res, 429,
                   {{"error",
                     {{"code", "THROTTLED"},
                      {"message", "too many configuration fetches; try again later"}}},
                    {"throttledUntil", until}});
    };
    if (config_.configFetchesPerMinute > 0) {
        // Counted in the store, so every instance on it counts together; each minute of the
        // clock has its own count.
        int64_t minuteEnd = (now / 60 + 1) * 60;
        // The minute's number is part of the key and the window ends with that minute: at now =
        // 125 the number is 2, minuteEnd is 180 and the window lasts 55 seconds.
        Admission a = store_.admitAttempt(
            {{"config-address:" + callerAddress(req) + ":" + std::to_string(now / 60),
              minuteEnd - now, config_.configFetchesPerMinute}},
            now);
        if (!a.admitted) return throttled(a.retryAt);
    }
    // Each installation is limited on its own, counted in the store so that every instance
    // on it agrees.
    const std::string& device = req.header("X-Device-Id");
    // Checked after the address limit, so a fetch refused there does not count against the
    // installation.
    if (config_.configFetchesPerDevice > 0 && validDeviceId(device)) {
        Admission a =
            store_.admitAttempt({{"config-device:" + device, config_.configFetchWindowSeconds,
                                  config_.configFetchesPerDevice}},
                                now);
        if (!a.admitted) return throttled(a.retryAt);
    }
    ConfigSnapshot snap = store_.config();
    Json values = Json::object();
    for (auto& e : snap.entries) {
        Json v;
        if (e.type == "number") {
            // Parsed without exceptions: malformed text gives a discarded value, which is not a
            // number and becomes 0. So "12.5" stays 12.5, while "abc" and "true" both give 0.
            v = Json::parse(e.value, nullptr, false);
            if (!v.is_number()) v = 0;
        } else if (e.type == "boolean") {
            // Exactly "true" is true; "True", "1" and an empty text are false.
            v = e.value == "true";
        } else {
            // Any other type is passed on as text, under the type name that is stored.
            v = e.value;
        }
        values[e.key] = {{"type", e.type}, {"value", v}};
    }
    http::json(res, 200, {{"version", snap.version}, {"values", values}});
}

// Name and content type are checked before the attempt is counted, so posts refused for those do
// not use up the address's allowance. A post that is too large has already been counted.
void Service::postForm(const Req& req, Res& res) {
    std::string form = req.capture(0);
    if (!validSegment(form, config_.maxSegmentBytes))
        return http::error(res, 400, "INVALID_FORM", "the form name is not valid");
    std::string type = http::lower(req.header("Content-Type"));
    // Compares the start of the lowercased header, so a parameter such as "; charset=utf-8" may
    // follow.
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0)
        return http::error(res, 415, "UNSUPPORTED_MEDIA_TYPE",
                           "send the form as application/x-www-form-urlencoded");
    int64_t now = config_.now();
    if (config_.formPostsPerAddressPerMinute > 0) {
        Admission a = store_.admitAttempt(
            {{"forms:" + callerAddress(req), 60, config_.formPostsPerAddressPerMinute}}, now);
        if (!a.admitted) return tooMany(res, a.retryAt, "THROTTLED", "too many form posts");
    }
    FormRow row;
    row.form = form;
    row.createdAt = now;
    row.fields = http::parseUrlEncoded(req.body);
    // Measures the parsed names and values, not the raw body: "a=hello" counts 6 bytes, without
    // the '='. A row of exactly the limit is accepted.
    size_t bytes = 0;
    for (auto& [k, v] : row.fields) bytes += k.size() + v.size();
    if (bytes > config_.formMaxRowBytes)
        return http::error(res, 413, "FORM_TOO_LARGE",
                           "a form row holds at most " + std::to_string(config_.formMaxRowBytes) +
                               " bytes of names and values; this one has " + std::to_string(bytes));
    // The quota is passed along so that the store decides and inserts in one call; a false result
    // means that the row was not added.
    if (!store_.addFormRow(row, config_.formQuotaBytes))
        return http::error(res, 507, "FORMS_FULL",
                           "the form rows have reached their quota of " +
                               std::to_string(config_.formQuotaBytes) +
                               " bytes; nothing was stored");
    http::json(res, 200, {{"ok", true}});
}

// Looks up the caller's own address; the request cannot name another one as a parameter.
void Service::geo(const Req& req, Res& res) {
    http::json(res, 200, geo_.lookup(callerAddress(req)));
}

}  // namespace quillo::server
