/*
 * Keeps the ad data of SqlStore in four tables with different write rules. Creatives and settings
 * are upserts by key, requests are appended, and an event is stored at most once for an ad id and
 * kind. The helpers that write creatives and settings take a connection, so single and combined
 * writes share the same statements. Listings of requests and events pick the newest rows but
 * return them oldest first, and purgeAdRecords trims both tables by age.
 */
#pragma once
// House ads: creatives, operator settings, requests and events.
#include "server/store/sql/Pairs.h"
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace sql {
// Expects the columns in the order of kRequestColumns. The extras are kept as one text, written by
// sql::pairsText in addAdRequest and unpacked here by pairsFrom.
template <class Q>
AdRequestRecord requestFrom(Q& q) {
    AdRequestRecord r;
    r.id = q.integer(0);
    r.adId = q.text(1);
    r.unitId = q.text(2);
    r.format = q.text(3);
    pairsFrom(q.text(4), r.extras);
    r.outcome = q.text(5);
    r.creativeId = q.text(6);
    r.failure = q.text(7);
    r.watchSeconds = q.integer(8);
    r.createdAt = q.integer(9);
    return r;
}

// Shared by adRequestByAdId and adRequests; requestFrom reads by index, so a new column needs a
// change in both places.
inline constexpr const char* kRequestColumns =
    "id, ad_id, unit_id, format, extras, outcome, creative_id, failure, watch_seconds, "
    "created_at";

// Storing an existing id replaces name, mime and data, keeps the first created_at and raises
// revision by one, say from 3 to 4, even if the data is the same. The revision and bytes fields of
// a are not used.
template <class C>
void putCreativeIn(C& c, const AdCreative& a) {
    c.q("INSERT INTO ad_creatives(id, name, mime, data, created_at) VALUES(?,?,?,?,?) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, mime = excluded.mime, "
        "data = excluded.data, revision = ad_creatives.revision + 1")
        .bind(a.id)
        .bind(a.name)
        .bind(a.mime)
        .bindBlob(a.data)
        .bind(a.createdAt)
        .run();
}

template <class C>
void setAdSettingIn(C& c, std::string_view key, std::string_view value) {
    c.q("INSERT INTO ad_settings(key, value) VALUES(?,?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(key)
        .bind(value)
        .run();
}
}  // namespace sql

template <class D>
void SqlStore<D>::putCreative(const AdCreative& a) {
    db_.write([&](Connection& c) { sql::putCreativeIn(c, a); });
}

// Stores the creatives and sets key to "1" in the same write, so the key is not set without them.
// An empty list still sets it.
template <class D>
void SqlStore<D>::putCreativesAndSet(const std::vector<AdCreative>& creatives,
                                     std::string_view key) {
    // One commit, one sync, however many creatives.
    db_.write([&](Connection& c) {
        for (auto& a : creatives) sql::putCreativeIn(c, a);
        sql::setAdSettingIn(c, key, "1");
    });
}

// False means there was no creative with this id.
template <class D>
bool SqlStore<D>::deleteCreative(std::string_view id) {
    bool removed = false;
    db_.write([&](Connection& c) {
        removed = c.q("DELETE FROM ad_creatives WHERE id = ?").bind(id).changes() > 0;
    });
    return removed;
}

// One statement serves both uses: the CASE yields NULL unless withData is set, so a plain listing
// does not fetch the image bytes, while length(data) still gives their size.
template <class D>
std::vector<AdCreative> SqlStore<D>::creatives(bool withData) {
    static const std::string sql =
        std::string(
            "SELECT id, name, mime, length(data), created_at, revision, CASE WHEN ? <> 0 THEN "
            "data END FROM ad_creatives ORDER BY created_at, id") +
        D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<AdCreative> out;
        auto q = c.q(sql.c_str());
        q.bind(int64_t(withData));
        while (q.step()) {
            AdCreative a;
            a.id = q.text(0);
            a.name = q.text(1);
            a.mime = q.text(2);
            a.bytes = q.integer(3);
            a.createdAt = q.integer(4);
            a.revision = q.integer(5);
            // Without withData, data stays empty although bytes tells the stored size, so bytes
            // must not be used as the length of data.
            if (withData) a.data = q.blob(6);
            out.push_back(std::move(a));
        }
        return out;
    });
}

template <class D>
std::optional<AdCreative> SqlStore<D>::creative(std::string_view id) {
    return db_.read([&](Connection& c) -> std::optional<AdCreative> {
        auto q =
            c.q("SELECT id, name, mime, data, created_at, revision FROM ad_creatives WHERE id = ?");
        q.bind(id);
        if (!q.step()) return std::nullopt;
        AdCreative a;
        a.id = q.text(0);
        a.name = q.text(1);
        a.mime = q.text(2);
        a.data = q.blob(3);
        // The data is loaded here anyway, so its size is taken from it and not from the query.
        a.bytes = int64_t(a.data.size());
        a.createdAt = q.integer(4);
        a.revision = q.integer(5);
        return a;
    });
}

// nullopt means the key is not set, which differs from a key stored with an empty value.
template <class D>
std::optional<std::string> SqlStore<D>::adSetting(std::string_view key) {
    return db_.read([&](Connection& c) -> std::optional<std::string> {
        auto q = c.q("SELECT value FROM ad_settings WHERE key = ?");
        q.bind(key);
        if (!q.step()) return std::nullopt;
        return q.text(0);
    });
}

template <class D>
void SqlStore<D>::setAdSetting(std::string_view key, std::string_view value) {
    db_.write([&](Connection& c) { sql::setAdSettingIn(c, key, value); });
}

// Afterwards adSetting gives nullopt for the key; an unknown key is no error.
template <class D>
void SqlStore<D>::deleteAdSetting(std::string_view key) {
    db_.write([&](Connection& c) { c.q("DELETE FROM ad_settings WHERE key = ?").bind(key).run(); });
}

// r.id is not written; the id comes from the database. The extras are turned into text before the
// write begins, which keeps that work out of it.
template <class D>
void SqlStore<D>::addAdRequest(const AdRequestRecord& r) {
    std::string extras = sql::pairsText(r.extras);
    db_.write([&](Connection& c) {
        c.q("INSERT INTO ad_requests(ad_id, unit_id, format, extras, outcome, creative_id, "
            "failure, watch_seconds, created_at) VALUES(?,?,?,?,?,?,?,?,?)")
            .bind(r.adId)
            .bind(r.unitId)
            .bind(r.format)
            .bind(extras)
            .bind(r.outcome)
            .bind(r.creativeId)
            .bind(r.failure)
            .bind(r.watchSeconds)
            .bind(r.createdAt)
            .run();
    });
}

// The second condition makes an empty adId find nothing, even if requests were stored without one.
template <class D>
std::optional<AdRequestRecord> SqlStore<D>::adRequestByAdId(std::string_view adId) {
    static const std::string sql = std::string("SELECT ") + sql::kRequestColumns +
                                   " FROM ad_requests WHERE ad_id = ? AND ad_id <> ''";
    return db_.read([&](Connection& c) -> std::optional<AdRequestRecord> {
        auto q = c.q(sql.c_str());
        q.bind(adId);
        if (!q.step()) return std::nullopt;
        return sql::requestFrom(q);
    });
}

// The inner query picks the newest rows and the outer one turns them round. With ids 1 to 10 and a
// limit of 3, it picks 10, 9, 8 and returns 8, 9, 10. SELECT * keeps the inner column order, which
// requestFrom relies on.
template <class D>
std::vector<AdRequestRecord> SqlStore<D>::adRequests(int limit) {
    static const std::string sql =
        std::string("SELECT * FROM (SELECT ") + sql::kRequestColumns +
        " FROM ad_requests ORDER BY id DESC LIMIT ?) AS latest ORDER BY id";
    return db_.read([&](Connection& c) {
        std::vector<AdRequestRecord> out;
        auto q = c.q(sql.c_str());
        q.bind(int64_t(limit));
        while (q.step()) out.push_back(sql::requestFrom(q));
        return out;
    });
}

// Returns true only for the first event of this kind for the ad. A repeat hits the conflict,
// changes 0 rows and keeps the first created_at, so callers can act on an event once.
template <class D>
bool SqlStore<D>::addAdEventOnce(const AdEvent& e) {
    bool added = false;
    db_.write([&](Connection& c) {
        added = c.q("INSERT INTO ad_events(ad_id, kind, created_at) VALUES(?,?,?) "
                    "ON CONFLICT(ad_id, kind) DO NOTHING")
                    .bind(e.adId)
                    .bind(e.kind)
                    .bind(e.createdAt)
                    .changes() > 0;
    });
    return added;
}

template <class D>
std::vector<AdEvent> SqlStore<D>::adEvents(int limit) {
    return db_.read([&](Connection& c) {
        std::vector<AdEvent> out;
        // The columns follow the field order of AdEvent, because each row is brace-initialised
        // from them by position.
        auto q =
            c.q("SELECT * FROM (SELECT id, ad_id, kind, created_at FROM ad_events ORDER BY id DESC "
                "LIMIT ?) AS latest ORDER BY id");
        q.bind(int64_t(limit));
        while (q.step()) out.push_back({q.integer(0), q.text(1), q.text(2), q.integer(3)});
        return out;
    });
}

// Removes rows strictly older than before; one created exactly then stays. The limit counts for
// each table, so 500 can remove up to 1000 rows. The sum is returned, and 0 tells that nothing
// that old was found, given a positive limit.
template <class D>
int64_t SqlStore<D>::purgeAdRecords(int64_t before, int limit) {
    int64_t removed = 0;
    db_.write([&](Connection& c) {
        removed = c.q("DELETE FROM ad_requests WHERE id IN (SELECT id FROM ad_requests "
                      "WHERE created_at < ? LIMIT ?)")
                      .bind(before)
                      .bind(int64_t(limit))
                      .changes();
        removed += c.q("DELETE FROM ad_events WHERE id IN (SELECT id FROM ad_events "
                       "WHERE created_at < ? LIMIT ?)")
                       .bind(before)
                       .bind(int64_t(limit))
                       .changes();
    });
    return removed;
}

}  // namespace quillo::server
