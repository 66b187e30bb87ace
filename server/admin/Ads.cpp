// The operator's house ads: creatives, fill and failure modes, requests and events.
#include "server/core/Ads.h"

#include <charconv>
#include <ctime>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/store/Store.h"

namespace quillo::server {

using namespace ads;

namespace {
using Args = std::vector<std::string>;

// With no word at that position, out is left untouched and keeps the default its caller put there.
// On false the message has already been written, and the caller only returns its exit code.
bool parseLimit(const Args& a, size_t at, int& out, std::ostream& err) {
    if (a.size() <= at) return true;
    int v = 0;
    auto [p, ec] = std::from_chars(a[at].data(), a[at].data() + a[at].size(), v);
    // The whole word must be a number: 20x stops at the x and leaves p short of the end, while an
    // empty word or one too large for an int sets ec.
    if (ec != std::errc() || p != a[at].data() + a[at].size() || v <= 0) {
        err << "the limit is a whole number above 0\n";
        return false;
    }
    // Large limits are lowered without a message, so 250000 lists at most 100000 rows.
    out = std::min(v, 100000);
    return true;
}

int creativesList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    for (auto& c : store.creatives(false))
        out << c.id << "\t" << c.mime << "\t" << c.bytes << " bytes\t"
            << admin::isoTime(c.createdAt) << "\t" << admin::printable(c.name) << "\n";
    return 0;
}

int creativeAdd(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    // The id is checked before the file is touched, so a bad id gives exit code 2 even when the
    // file is unreadable too.
    if (!validCreativeId(a[0])) {
        err << "a creative id is 1 to 64 letters, digits, '_', '-' or '.'\n";
        return 2;
    }
    std::string why;
    auto data = readCreative(a[1], why);
    if (!data) {
        err << why << "\n";
        return 1;
    }
    // Without a NAME the id doubles as the name.
    std::string name = a.size() > 2 ? a[2] : a[0];
    store.putCreative(
        {a[0], name, "image/gif", *data, int64_t(data->size()), int64_t(std::time(nullptr))});
    // Set only after the creative is stored, so a write that throws leaves this setting as it was.
    store.setAdSetting(kSeededKey, "1");
    out << "creative " << a[0] << " set (" << data->size() << " bytes)\n";
    return 0;
}

int creativeRemove(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    if (!store.deleteCreative(a[0])) {
        err << "no creative " << admin::printable(a[0]) << "\n";
        return 1;
    }
    out << "removed " << a[0] << "\n";
    return 0;
}

int fill(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    if (a.empty()) {
        auto v = store.adSetting(kFillKey);
        out << "fill " << (v ? *v : "default") << "\n";
        return 0;
    }
    // The default is kept as the absence of a setting, so this word deletes the entry and must be
    // caught before parseFill sees it.
    if (a[0] == "default") {
        store.deleteAdSetting(kFillKey);
        out << "fill default (the backend's setting)\n";
        return 0;
    }
    if (!parseFill(a[0])) {
        err << "the fill is always, never, a rate from 0 to 1, or default\n";
        return 2;
    }
    // The parsed value serves only as a check; the text is stored as typed, so 0.50 is shown again
    // as 0.50.
    store.setAdSetting(kFillKey, a[0]);
    out << "fill " << a[0] << "\n";
    return 0;
}

int failure(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    if (a.empty()) {
        auto v = store.adSetting(kFailureKey);
        out << "failure " << (v ? *v : kFailNone) << "\n";
        return 0;
    }
    if (!validFailure(a[0])) {
        err << "the failure mode is none, loadFails or showFails\n";
        return 2;
    }
    // None is likewise stored as no entry at all, which is why the display above falls back to
    // kFailNone.
    if (a[0] == kFailNone)
        store.deleteAdSetting(kFailureKey);
    else
        store.setAdSetting(kFailureKey, a[0]);
    out << "failure " << a[0] << "\n";
    return 0;
}

int requestsList(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    int limit = kDefaultListed;
    if (!parseLimit(a, 0, limit, err)) return 2;
    for (auto& r : store.adRequests(limit)) {
        // Empty fields print as a dash so that the eight fixed columns keep their places; the
        // extras follow from the ninth on as key=value, as many as the request had.
        out << r.id << "\t" << admin::isoTime(r.createdAt) << "\t" << admin::printable(r.unitId)
            << "\t" << r.format << "\t" << r.outcome << "\t" << (r.adId.empty() ? "-" : r.adId)
            << "\t" << (r.creativeId.empty() ? "-" : r.creativeId) << "\t"
            << (r.failure.empty() ? "-" : r.failure);
        for (auto& [k, v] : r.extras)
            out << "\t" << admin::printable(k) << "=" << admin::printable(v);
        out << "\n";
    }
    return 0;
}

int eventsList(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    // The default must be set before parsing, because parseLimit writes only when a limit was
    // given.
    int limit = kDefaultListed;
    if (!parseLimit(a, 0, limit, err)) return 2;
    for (auto& e : store.adEvents(limit))
        out << e.id << "\t" << admin::isoTime(e.createdAt) << "\t" << e.adId << "\t" << e.kind
            << "\n";
    return 0;
}

// The argument counts guard the handlers: ads add reads a[0] and a[1] unchecked and so needs 2,
// while commands that test for an empty list start at 0.
const AdminCommand kCommands[] = {
    {"ads creatives", "", "the house creatives", 0, 0, creativesList},
    {"ads add", "ID FILE.gif [NAME]", "adds or replaces a creative (an animated GIF)", 2, 3,
     creativeAdd},
    {"ads remove", "ID", "removes a creative", 1, 1, creativeRemove},
    {"ads fill", "[always|never|RATE|default]",
     "shows or sets how many requests are filled (RATE 0 to 1)", 0, 1, fill},
    {"ads failure", "[none|loadFails|showFails]", "shows or sets a failure mode for tests", 0, 1,
     failure},
    {"ads requests", "[LIMIT]", "the latest requests with their extras, oldest first", 0, 1,
     requestsList},
    {"ads events", "[LIMIT]", "the latest impressions, rewards, closes and show failures", 0, 1,
     eventsList},
};
}  // namespace

std::span<const AdminCommand> admin::adsCommands() {
    return kCommands;
}

}  // namespace quillo::server
