/*
 * Takes in form posts and reads the declared names of form fields. A post first passes the
 * per-address admission, then the row size limit, then the store's quota, and the first check that
 * fails decides the outcome. Since admission comes first, a post that turns out too large has
 * already gone through the address's counter.
 */
#include "server/core/Forms.h"

#include <fstream>

#include "server/store/JsonTree.h"

namespace quillo::server::forms {

bool validName(const ServerConfig& config, const std::string& form) {
    return validSegment(form, config.maxSegmentBytes);
}

FieldNames declaredFields(const std::string& file) {
    std::ifstream in(file);
    // With exceptions off, a missing or malformed file parses to a discarded value, which is no
    // object, so the result is an empty map.
    Json j = Json::parse(in, nullptr, false);
    FieldNames out;
    if (!j.is_object()) return out;
    for (auto& [form, fields] : j.items()) {
        if (!fields.is_object()) continue;
        for (auto& [key, name] : fields.items())
            if (name.is_string()) out[form][key] = name.get<std::string>();
    }
    return out;
}

Posted post(Store& store, const ServerConfig& config, const std::string& form,
            std::vector<std::pair<std::string, std::string>> fields, const std::string& address) {
    int64_t now = config.now();
    // A limit of 0 or below turns the throttle off.
    if (config.formPostsPerAddressPerMinute > 0) {
        Admission a = store.admitAttempt(
            {{"forms:" + address, 60, config.formPostsPerAddressPerMinute}}, now);
        if (!a.admitted) return {Posted::throttled, a.retryAt};
    }
    FormRow row;
    row.form = form;
    row.createdAt = now;
    row.fields = std::move(fields);
    size_t bytes = 0;
    // Only names and values count: a field "ab" with value "cde" adds 5. A row of exactly
    // formMaxRowBytes still passes.
    for (auto& [k, v] : row.fields) bytes += k.size() + v.size();
    if (bytes > config.formMaxRowBytes)
        return {Posted::tooLarge, 0,
                "a form row holds at most " + std::to_string(config.formMaxRowBytes) +
                    " bytes of names and values; this one has " + std::to_string(bytes)};
    if (!store.addFormRow(row, config.formQuotaBytes))
        return {Posted::full, 0,
                "the form rows have reached their quota of " +
                    std::to_string(config.formQuotaBytes) + " bytes; nothing was stored"};
    return {};
}

}  // namespace quillo::server::forms
