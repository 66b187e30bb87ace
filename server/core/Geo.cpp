/*
 * Answers where an address is, as a JSON object that has the same text fields whatever the
 * outcome. A lookup starts from a blank reply; local addresses get the configured values laid over
 * it, others are marked as failed until the country database gives a full answer. Without libGeoIP
 * built in, each address that is not local ends as "fail".
 */
#include "server/core/Geo.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>

#ifdef QUILLO_HAVE_GEOIP
#include <GeoIP.h>
#endif

namespace quillo::server {

namespace {
// These names are also the filter for the configured local answer: lookup ignores a configured key
// that is not listed here.
const char* kFields[] = {
    "businessName", "businessWebsite", "city",  "continent", "country", "countryCode",
    "ipName",       "ipType",          "isp",   "lat",       "lon",     "org",
    "query",        "region",          "status"};

Json emptyReply(const std::string& address) {
    Json r = Json::object();
    for (const char* f : kFields) r[f] = "";
    r["query"] = address;
    return r;
}

#ifdef QUILLO_HAVE_GEOIP
const char* continentName(const char* code) {
    static const std::pair<const char*, const char*> names[] = {
        {"AF", "Africa"},        {"AN", "Antarctica"}, {"AS", "Asia"},         {"EU", "Europe"},
        {"NA", "North America"}, {"OC", "Oceania"},    {"SA", "South America"}};
    // A null or unlisted code gives an empty string, so the JSON field remains text.
    if (code)
        for (auto& [c, n] : names)
            if (std::strcmp(c, code) == 0) return n;
    return "";
}
#endif
}  // namespace

struct GeoLocator::Impl {
#ifdef QUILLO_HAVE_GEOIP
    GeoIP* v4 = nullptr;
    GeoIP* v6 = nullptr;
    ~Impl() {
        if (v4) GeoIP_delete(v4);
        if (v6) GeoIP_delete(v6);
    }
#endif
};

// A database that is unnamed or unreadable leaves its handle null, and lookups of that address
// family then fail while the other family still works.
GeoLocator::GeoLocator(std::string dbV4, std::string dbV6, std::map<std::string, std::string> local)
    : impl_(std::make_unique<Impl>()), local_(std::move(local)) {
#ifdef QUILLO_HAVE_GEOIP
    // GeoIP_open prints to stderr on a missing file; check first.
    if (!dbV4.empty() && ::access(dbV4.c_str(), R_OK) == 0)
        impl_->v4 = GeoIP_open(dbV4.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
    if (!dbV6.empty() && ::access(dbV6.c_str(), R_OK) == 0)
        impl_->v6 = GeoIP_open(dbV6.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
#else
    (void)dbV4;
    (void)dbV6;
#endif
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
GeoLocator::~GeoLocator() = default;

bool GeoLocator::isLocal(const std::string& address) {
    unsigned char a[16];
    if (inet_pton(AF_INET, address.c_str(), a) == 1) {
        return a[0] == 127 || a[0] == 10 || a[0] == 0 || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
               (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) ||
               (a[0] == 100 && (a[1] & 0xc0) == 64);
    }
    if (inet_pton(AF_INET6, address.c_str(), a) == 1) {
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(a, mapped, 12) == 0) {
            char v4[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, a + 12, v4, sizeof v4);
            return isLocal(v4);
        }
        static const unsigned char zero[15] = {};
        bool loopbackOrAny = std::memcmp(a, zero, 15) == 0 && (a[15] == 1 || a[15] == 0);
        // Besides ::1 and ::, this takes in fc00::/7 (unique local) and fe80::/10 (link-local).
        return loopbackOrAny || (a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80);
    }
    return true;  // not an address at all (a unix socket, say): treat as this machine
}

Json GeoLocator::lookup(const std::string& address) {
    Json r = emptyReply(address);
    if (isLocal(address)) {
        for (auto& [k, v] : local_)
            if (r.contains(k)) r[k] = v;
        return r;
    }
    // Set before the database is asked, so each early return below reports a failure with the
    // remaining fields blank.
    r["status"] = "fail";
#ifdef QUILLO_HAVE_GEOIP
    std::lock_guard lock(mutex_);
    bool v6 = address.find(':') != std::string::npos;
    GeoIP* db = v6 ? impl_->v6 : impl_->v4;
    if (!db) return r;
    int id = v6 ? GeoIP_id_by_addr_v6(db, address.c_str()) : GeoIP_id_by_addr(db, address.c_str());
    if (id <= 0) return r;
    const char* code = GeoIP_code_by_id(id);
    const char* name = GeoIP_country_name_by_id(db, id);
    if (!code || !name) return r;
    r["status"] = "success";
    r["countryCode"] = code;
    r["country"] = name;
    r["continent"] = continentName(GeoIP_continent_by_id(id));
#endif
    return r;
}

}  // namespace quillo::server
