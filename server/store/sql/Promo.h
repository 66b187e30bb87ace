/*
 * Holds at most one current campaign, in the promo row with slot 1, encoding its picture on the
 * way in and decoding it on the way out. Each setCampaign also raises a counter in meta within the
 * same write, and campaign returns that number with the row.
 */
#pragma once
// The cross-promotion campaign. The picture is kept as base64 text beside its type.
#include "server/auth/Crypto.h"
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

template <class D>
void SqlStore<D>::setCampaign(const PromoCampaign& p) {
    std::string image = crypto::base64url(p.image);
    db_.write([&](Connection& c) {
        // The first campaign gets 1; after a stored 4 the next gets 5. The version inside p is not
        // used.
        int64_t version = 1;
        {
            auto q = c.q("SELECT value FROM meta WHERE key = 'promo_version'");
            if (q.step()) version = q.integer(0) + 1;
        }
        c.q("INSERT INTO meta(key, value) VALUES('promo_version', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
            .bind(version)
            .run();
        c.q("INSERT INTO promo(slot, name, link, image_type, image, version, updated_at) "
            "VALUES(1,?,?,?,?,?,?) ON CONFLICT(slot) DO UPDATE SET name = excluded.name, "
            "link = excluded.link, image_type = excluded.image_type, image = excluded.image, "
            "version = excluded.version, updated_at = excluded.updated_at")
            .bind(p.name)
            .bind(p.link)
            .bind(p.imageType)
            .bind(image)
            .bind(version)
            .bind(p.updatedAt)
            .run();
    });
}

// The counter in meta stays, so if version 5 is cleared, the next campaign is 6 and not a reused
// number.
template <class D>
bool SqlStore<D>::clearCampaign() {
    bool removed = false;
    db_.write([&](Connection& c) { removed = c.q("DELETE FROM promo").changes() > 0; });
    return removed;
}

template <class D>
std::optional<PromoCampaign> SqlStore<D>::campaign() {
    return db_.read([&](Connection& c) -> std::optional<PromoCampaign> {
        auto q = c.q(
            "SELECT name, link, image_type, image, version, updated_at FROM promo WHERE slot = 1");
        if (!q.step()) return std::nullopt;
        PromoCampaign p;
        p.name = q.text(0);
        p.link = q.text(1);
        p.imageType = q.text(2);
        // A picture that does not decode comes back empty, with the other fields intact.
        p.image = crypto::fromBase64url(q.text(3)).value_or(std::string());
        p.version = q.integer(4);
        p.updatedAt = q.integer(5);
        return p;
    });
}

}  // namespace quillo::server
