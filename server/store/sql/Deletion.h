#pragma once
// Removing an account with everything kept about it, in one transaction.
#include "server/store/sql/Accounts.h"
#include "server/store/sql/Forms.h"
#include "server/store/sql/SqlStore.h"
#include "server/store/sql/Tree.h"

namespace quillo::server {

namespace sql {
// The texts of the record holder's entry that name the holder; its score stays.
constexpr const char* kHolderTexts[] = {"Name", "Surname", "Country", "City"};

template <class D>
std::vector<std::string> column(typename D::Connection& c, const char* statement,
                                std::string_view uid) {
    std::vector<std::string> out;
    auto q = c.q(statement);
    q.bind(uid);
    while (q.step()) out.push_back(q.text(0));
    return out;
}

// Blanks the holder's texts of a document the user wrote last.
template <class D>
void forgetHolder(typename D::Connection& c, const std::string& doc) {
    auto text = treeRowsText<D>(c, doc, "");
    if (!text) return;
    Json entry = Json::parse(*text, nullptr, false);
    if (!entry.is_object()) return;
    size_t slash = doc.find('/');
    TreeTx<D> tx(c, doc);
    for (const char* member : kHolderTexts)
        if (entry.contains(member))
            tree::write(tx, {doc.substr(0, slash), doc.substr(slash + 1), member}, 2, "",
                        size_t(-1));
}
}  // namespace sql

template <class D>
std::optional<DeletedAccount> SqlStore<D>::deleteUser(std::string_view uid, int64_t now) {
    static const std::string userSql =
        std::string("SELECT ") + sql::kUserCols + " FROM users WHERE uid = ?";
    std::optional<DeletedAccount> gone;
    db_.write([&](Connection& c) {
        gone.reset();
        {
            auto q = c.q(userSql.c_str());
            if (!q.bind(uid).step()) return;
            gone = DeletedAccount{sql::userFrom(q)};
        }
        DeletedAccount& d = *gone;
        const std::string& email = d.user.email;
        // An OpenID identity is remembered a while, so ID tokens issued before now stay
        // refused; a phone number needs a new code anyway.
        {
            std::vector<std::pair<std::string, std::string>> openIds;
            auto q =
                c.q("SELECT provider, subject FROM identities WHERE uid = ? AND "
                    "provider <> 'phone'");
            q.bind(uid);
            while (q.step()) openIds.emplace_back(q.text(0), q.text(1));
            for (auto& [provider, subject] : openIds)
                c.q("INSERT INTO deleted_identities(provider, subject_hash, deleted_at) "
                    "VALUES(?,?,?) ON CONFLICT(provider, subject_hash) DO UPDATE SET "
                    "deleted_at = excluded.deleted_at")
                    .bind(provider)
                    .bind(crypto::sha256Hex(subject))
                    .bind(now)
                    .run();
        }
        // Phone codes and SMS are kept under the number, the others under the uid.
        d.codes = c.q("DELETE FROM action_codes WHERE uid = ? OR uid IN (SELECT subject FROM "
                      "identities WHERE uid = ? AND provider = 'phone')")
                      .bind(uid)
                      .bind(uid)
                      .changes();
        d.mails = c.q("DELETE FROM outbox WHERE kind = 'sms' AND recipient IN (SELECT subject "
                      "FROM identities WHERE uid = ? AND provider = 'phone')")
                      .bind(uid)
                      .changes();
        if (!email.empty()) {
            d.mails += c.q("DELETE FROM outbox WHERE kind <> 'sms' AND recipient = ?")
                           .bind(email)
                           .changes();
            std::string pair = "signin:" + email + " ";
            c.q("DELETE FROM attempts WHERE key = ? OR key = ? OR substr(key, 1, ?) = ?")
                .bind("signin-account:" + email)
                .bind("mail-account:" + email)
                .bind(int64_t(pair.size()))
                .bind(pair)
                .run();
        }
        d.identities = c.q("DELETE FROM identities WHERE uid = ?").bind(uid).changes();
        d.sessions = c.q("DELETE FROM sessions WHERE uid = ?").bind(uid).changes();
        c.q("DELETE FROM users WHERE uid = ?").bind(uid).run();

        // The tree: its own record, and the shared entries it wrote last.
        std::string own = "OyunVerileri/" + std::string(uid);
        c.q("DELETE FROM tree_nodes WHERE doc = ?").bind(own).run();
        d.record = c.q("DELETE FROM tree_docs WHERE doc = ?").bind(own).changes() > 0;
        for (auto& doc : sql::column<D>(c, "SELECT doc FROM tree_writers WHERE uid = ?", uid)) {
            if (doc != own) sql::forgetHolder<D>(c, doc);
            d.holderEntry = d.holderEntry || doc != own;
        }
        c.q("DELETE FROM tree_writers WHERE uid = ? OR doc = ?").bind(uid).bind(own).run();

        // The installations signed in to it: games players with their scores, push devices
        // with their topics and the messages sent to them alone.
        c.q("DELETE FROM games_scores WHERE player_id IN (SELECT player_id FROM games_players "
            "WHERE owner_uid = ?)")
            .bind(uid)
            .run();
        c.q("DELETE FROM games_progress WHERE player_id IN (SELECT player_id FROM games_players "
            "WHERE owner_uid = ?)")
            .bind(uid)
            .run();
        d.gamesPlayers = c.q("DELETE FROM games_players WHERE owner_uid = ?").bind(uid).changes();
        c.q("DELETE FROM push_topics WHERE device_id IN (SELECT id FROM push_devices WHERE "
            "owner_uid = ?)")
            .bind(uid)
            .run();
        c.q("DELETE FROM push_messages WHERE device_id <> '' AND device_id IN (SELECT id FROM "
            "push_devices WHERE owner_uid = ?)")
            .bind(uid)
            .run();
        d.devices = c.q("DELETE FROM push_devices WHERE owner_uid = ?").bind(uid).changes();

        // Round reports that carry its uid or address.
        static const std::string shrink =
            std::string("UPDATE forms_usage SET bytes = ") + D::kGreatest + "(bytes - ?, 0)";
        int64_t bytes = 0;
        for (auto& [row, rowBytes] : sql::formRowsNamingOn(c, {std::string(uid), email})) {
            c.q("DELETE FROM forms WHERE id = ?").bind(row.id).run();
            bytes += rowBytes;
            ++d.formRows;
        }
        if (bytes) c.q(shrink.c_str()).bind(bytes).run();
    });
    return gone;
}

}  // namespace quillo::server
