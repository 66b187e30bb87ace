// House ads: creatives, operator settings, requests and events.
#include <nlohmann/json.hpp>

#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
// Expects a schema without these tables. The growing ids give requests and events their order, the
// partial index leaves out requests with an empty ad_id, and UNIQUE(ad_id, kind) is what
// addAdEventOnce relies on.
void createAdTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE ad_creatives(
  id TEXT PRIMARY KEY, name TEXT NOT NULL, mime TEXT NOT NULL, data BYTEA NOT NULL,
  created_at BIGINT NOT NULL);
CREATE TABLE ad_settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE ad_requests(
  id BIGSERIAL PRIMARY KEY, ad_id TEXT NOT NULL, unit_id TEXT NOT NULL,
  format TEXT NOT NULL, extras TEXT NOT NULL, outcome TEXT NOT NULL, creative_id TEXT NOT NULL,
  failure TEXT NOT NULL, watch_seconds BIGINT NOT NULL, created_at BIGINT NOT NULL);
CREATE INDEX ad_requests_ad ON ad_requests(ad_id) WHERE ad_id <> '';
CREATE TABLE ad_events(
  id BIGSERIAL PRIMARY KEY, ad_id TEXT NOT NULL, kind TEXT NOT NULL,
  created_at BIGINT NOT NULL, UNIQUE(ad_id, kind));
)sql");
}
}  // namespace pg

namespace {
// Stores the pairs as an array of two-element arrays, such as [["k","1"],["k","2"]]. A JSON object
// would lose the order and the repeated keys.
std::string extrasText(const std::vector<std::pair<std::string, std::string>>& extras) {
    nlohmann::json j = nlohmann::json::array();
    for (auto& [k, v] : extras) j.push_back({k, v});
    // Bytes that are not valid UTF-8 are replaced; with the default handler dump would throw and
    // the request would not be recorded.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reads the columns by their position in kRequestColumns, so both must change together.
AdRequestRecord requestFrom(pg::Query& q) {
    AdRequestRecord r;
    r.id = q.integer(0);
    r.adId = q.text(1);
    r.unitId = q.text(2);
    r.format = q.text(3);
    // With exceptions turned off, text that is not JSON gives a value that is not an array. The
    // record then comes back without extras, and entries that are not pairs of strings are
    // skipped.
    auto extras = nlohmann::json::parse(q.text(4), nullptr, false);
    if (extras.is_array())
        for (auto& p : extras)
            if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string())
                r.extras.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
    r.outcome = q.text(5);
    r.creativeId = q.text(6);
    r.failure = q.text(7);
    r.watchSeconds = q.integer(8);
    r.createdAt = q.integer(9);
    return r;
}

constexpr const char* kRequestColumns =
    "id, ad_id, unit_id, format, extras, outcome, creative_id, failure, watch_seconds, "
    "created_at";
}  // namespace

// Inserts or replaces by id. created_at is left out of the update, so a replaced creative keeps
// its first creation time and its place in creatives().
void PgStore::putCreative(const AdCreative& a) {
    db_.write([&](pg::Connection& c) {
        c.q("INSERT INTO ad_creatives(id, name, mime, data, created_at) VALUES(?,?,?,?,?) "
            "ON CONFLICT(id) DO UPDATE SET name = excluded.name, mime = excluded.mime, "
            "data = excluded.data")
            .bind(a.id)
            .bind(a.name)
            .bind(a.mime)
            .bindBlob(a.data)
            .bind(a.createdAt)
            .run();
    });
}

// Returns false when there was no creative with this id.
bool PgStore::deleteCreative(std::string_view id) {
    bool removed = false;
    db_.write([&](pg::Connection& c) {
        removed = c.q("DELETE FROM ad_creatives WHERE id = ?").bind(id).changes() > 0;
    });
    return removed;
}

std::vector<AdCreative> PgStore::creatives(bool withData) {
    return db_.read([&](pg::Connection& c) {
        std::vector<AdCreative> out;
        // The size comes from octet_length, so bytes is filled even without the data. When
        // withData is false the CASE yields NULL and the contents are not sent from the database.
        // The cast tells PostgreSQL the type of the parameter.
        auto q =
            c.q("SELECT id, name, mime, octet_length(data), created_at, "
                "CASE WHEN ?::bigint <> 0 THEN data END FROM ad_creatives "
                "ORDER BY created_at, id COLLATE \"C\"");
        q.bind(int64_t(withData));
        while (q.step()) {
            AdCreative a;
            a.id = q.text(0);
            a.name = q.text(1);
            a.mime = q.text(2);
            a.bytes = q.integer(3);
            a.createdAt = q.integer(4);
            if (withData) a.data = q.blob(5);
            out.push_back(std::move(a));
        }
        return out;
    });
}

// Loads the contents too, so bytes is taken from the blob itself instead of being asked for
// separately.
std::optional<AdCreative> PgStore::creative(std::string_view id) {
    return db_.read([&](pg::Connection& c) -> std::optional<AdCreative> {
        auto q = c.q("SELECT id, name, mime, data, created_at FROM ad_creatives WHERE id = ?");
        q.bind(id);
        if (!q.step()) return std::nullopt;
        AdCreative a;
        a.id = q.text(0);
        a.name = q.text(1);
        a.mime = q.text(2);
        a.data = q.blob(3);
        a.bytes = int64_t(a.data.size());
        a.createdAt = q.integer(4);
        return a;
    });
}

// nullopt means the key is not set, which differs from a key set to an empty text.
std::optional<std::string> PgStore::adSetting(std::string_view key) {
    return db_.read([&](pg::Connection& c) -> std::optional<std::string> {
        auto q = c.q("SELECT value FROM ad_settings WHERE key = ?");
        q.bind(key);
        if (!q.step()) return std::nullopt;
        return q.text(0);
    });
}

void PgStore::setAdSetting(std::string_view key, std::string_view value) {
    db_.write([&](pg::Connection& c) {
        c.q("INSERT INTO ad_settings(key, value) VALUES(?,?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
            .bind(key)
            .bind(value)
            .run();
    });
}

// Afterwards adSetting gives nullopt for this key; deleting a key that is not set does nothing.
void PgStore::deleteAdSetting(std::string_view key) {
    db_.write(
        [&](pg::Connection& c) { c.q("DELETE FROM ad_settings WHERE key = ?").bind(key).run(); });
}

// The record's id is ignored, as the table assigns its own. The extras are turned into text before
// the write begins, which keeps that work out of the callback.
void PgStore::addAdRequest(const AdRequestRecord& r) {
    std::string extras = extrasText(r.extras);
    db_.write([&](pg::Connection& c) {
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

std::optional<AdRequestRecord> PgStore::adRequestByAdId(std::string_view adId) {
    // The extra condition repeats the one on the partial index, which lets PostgreSQL use that
    // index. It also means that an empty adId finds nothing, although many requests may have one.
    static const std::string sql = std::string("SELECT ") + kRequestColumns +
                                   " FROM ad_requests WHERE ad_id = ? AND ad_id <> ''";
    return db_.read([&](pg::Connection& c) -> std::optional<AdRequestRecord> {
        auto q = c.q(sql.c_str());
        q.bind(adId);
        if (!q.step()) return std::nullopt;
        return requestFrom(q);
    });
}

// The inner query takes the newest rows and the outer one puts them back in ascending order: with
// ids 1 to 10 and a limit of 3, the result is 8, 9, 10.
std::vector<AdRequestRecord> PgStore::adRequests(int limit) {
    static const std::string sql =
        std::string("SELECT * FROM (SELECT ") + kRequestColumns +
        " FROM ad_requests ORDER BY id DESC LIMIT ?) AS latest ORDER BY id";
    return db_.read([&](pg::Connection& c) {
        std::vector<AdRequestRecord> out;
        auto q = c.q(sql.c_str());
        q.bind(int64_t(limit));
        while (q.step()) out.push_back(requestFrom(q));
        return out;
    });
}

// Returns true just for the first event of a kind for an ad, so a caller can act once even if the
// event is reported again.
bool PgStore::addAdEventOnce(const AdEvent& e) {
    bool added = false;
    db_.write([&](pg::Connection& c) {
        // On a repeat the conflict clause skips the insert and zero rows change. The constraint
        // decides, so no lookup is needed beforehand; the first event's time is kept.
        added = c.q("INSERT INTO ad_events(ad_id, kind, created_at) VALUES(?,?,?) "
                    "ON CONFLICT(ad_id, kind) DO NOTHING")
                    .bind(e.adId)
                    .bind(e.kind)
                    .bind(e.createdAt)
                    .changes() > 0;
    });
    return added;
}

// Picks the latest events and returns them oldest first, in the same way as adRequests. The
// selected columns must stay in the order of AdEvent's fields, which are filled by position.
std::vector<AdEvent> PgStore::adEvents(int limit) {
    return db_.read([&](pg::Connection& c) {
        std::vector<AdEvent> out;
        auto q =
            c.q("SELECT * FROM (SELECT id, ad_id, kind, created_at FROM ad_events ORDER BY id DESC "
                "LIMIT ?) AS latest ORDER BY id");
        q.bind(int64_t(limit));
        while (q.step()) out.push_back({q.integer(0), q.text(1), q.text(2), q.integer(3)});
        return out;
    });
}

}  // namespace quillo::server
