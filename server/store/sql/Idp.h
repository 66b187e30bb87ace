/*
 * Stores the accounts of the development identity provider and looks them up by email or subject.
 * The lookups and the listing share one column list and one row reader, so a change to either
 * needs the other changed with it. Creation checks the email first and reports a taken one as
 * false instead of adding a second account. The password hash is stored just as the caller
 * supplies it.
 */
#pragma once
// The development identity provider's test accounts.
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace sql {
inline const char* kIdpCols = "subject, email, password_hash, display_name, created_at";

// Reads by position, so the columns must come in the order of kIdpCols, and the query must already
// stand on a row.
template <class Q>
IdpAccount idpFrom(Q& q) {
    IdpAccount a;
    a.subject = q.text(0);
    a.email = q.text(1);
    a.passwordHash = q.text(2);
    a.displayName = q.text(3);
    a.createdAt = q.integer(4);
    return a;
}
}  // namespace sql

template <class D>
bool SqlStore<D>::createIdpAccount(const IdpAccount& a) {
    bool created = false;
    db_.write([&](Connection& c) {
        // Set again inside the closure, so an earlier run of it cannot leave a stale true behind.
        created = false;
        {
            auto q = c.q("SELECT 1 FROM idp_accounts WHERE email = ?");
            if (q.bind(a.email).step()) return;
        }
        c.q("INSERT INTO idp_accounts(subject, email, password_hash, display_name, created_at) "
            "VALUES(?,?,?,?,?)")
            .bind(a.subject)
            .bind(a.email)
            .bind(a.passwordHash)
            .bind(a.displayName)
            .bind(a.createdAt)
            .run();
        created = true;
    });
    return created;
}

template <class D>
std::optional<IdpAccount> SqlStore<D>::idpAccountByEmail(std::string_view email) {
    static const std::string sql =
        std::string("SELECT ") + sql::kIdpCols + " FROM idp_accounts WHERE email = ?";
    return db_.read([&](Connection& c) -> std::optional<IdpAccount> {
        auto q = c.q(sql.c_str());
        if (!q.bind(email).step()) return std::nullopt;
        return sql::idpFrom(q);
    });
}

template <class D>
std::optional<IdpAccount> SqlStore<D>::idpAccountBySubject(std::string_view subject) {
    static const std::string sql =
        std::string("SELECT ") + sql::kIdpCols + " FROM idp_accounts WHERE subject = ?";
    return db_.read([&](Connection& c) -> std::optional<IdpAccount> {
        auto q = c.q(sql.c_str());
        if (!q.bind(subject).step()) return std::nullopt;
        return sql::idpFrom(q);
    });
}

template <class D>
std::vector<IdpAccount> SqlStore<D>::idpAccounts() {
    // Oldest accounts come first; the email settles equal creation times.
    static const std::string sql = std::string("SELECT ") + sql::kIdpCols +
                                   " FROM idp_accounts ORDER BY created_at, email" + D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<IdpAccount> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back(sql::idpFrom(q));
        return out;
    });
}

// Returns false when no account had this email.
template <class D>
bool SqlStore<D>::deleteIdpAccount(std::string_view email) {
    bool removed = false;
    db_.write([&](Connection& c) {
        removed = c.q("DELETE FROM idp_accounts WHERE email = ?").bind(email).changes() > 0;
    });
    return removed;
}

}  // namespace quillo::server
