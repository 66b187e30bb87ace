// The development identity provider's test accounts.
#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
// Keeps accounts that can be looked up by email or by subject, both unique. The reads share one
// column list and one row reader, while creating and deleting go through write transactions.
// Emails are compared exactly as given, so two spellings that differ in letter case are two
// accounts.
void createIdpTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE idp_accounts(
  email TEXT PRIMARY KEY, subject TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL);
)sql");
}
}  // namespace pg

namespace {
// The order must match the column indexes in idpFrom, which reads by position.
const char* kIdpCols = "subject, email, password_hash, display_name, created_at";
IdpAccount idpFrom(pg::Query& q) {
    IdpAccount a;
    a.subject = q.text(0);
    a.email = q.text(1);
    a.passwordHash = q.text(2);
    a.displayName = q.text(3);
    a.createdAt = q.integer(4);
    return a;
}
}  // namespace

bool PgStore::createIdpAccount(const IdpAccount& a) {
    bool created = false;
    db_.write([&](pg::Connection& c) {
        created = false;
        {
            auto q = c.q("SELECT 1 FROM idp_accounts WHERE email = ?");
            if (q.bind(a.email).step()) return;
        }
        // If a concurrent insert takes the email after the check above, write runs the lambda
        // again and the check then returns false. A subject already held under another email fails
        // on each run, so the unique violation reaches the caller once the retries are used up.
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

std::optional<IdpAccount> PgStore::idpAccountByEmail(std::string_view email) {
    // Static because Connection::q recognises a statement by the address of its text: the string
    // must outlive the store and stay put, or the statement would be prepared again.
    static const std::string sql =
        std::string("SELECT ") + kIdpCols + " FROM idp_accounts WHERE email = ?";
    return db_.read([&](pg::Connection& c) -> std::optional<IdpAccount> {
        auto q = c.q(sql.c_str());
        if (!q.bind(email).step()) return std::nullopt;
        return idpFrom(q);
    });
}

std::optional<IdpAccount> PgStore::idpAccountBySubject(std::string_view subject) {
    static const std::string sql =
        std::string("SELECT ") + kIdpCols + " FROM idp_accounts WHERE subject = ?";
    return db_.read([&](pg::Connection& c) -> std::optional<IdpAccount> {
        auto q = c.q(sql.c_str());
        if (!q.bind(subject).step()) return std::nullopt;
        return idpFrom(q);
    });
}

std::vector<IdpAccount> PgStore::idpAccounts() {
    // Accounts created at the same time are ordered by the bytes of their email, whatever the
    // database's locale.
    static const std::string sql = std::string("SELECT ") + kIdpCols +
                                   " FROM idp_accounts ORDER BY created_at, email COLLATE \"C\"";
    return db_.read([&](pg::Connection& c) {
        std::vector<IdpAccount> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back(idpFrom(q));
        return out;
    });
}

bool PgStore::deleteIdpAccount(std::string_view email) {
    bool removed = false;
    db_.write([&](pg::Connection& c) {
        // changes() also runs the statement; 0 rows means there was no such account.
        removed = c.q("DELETE FROM idp_accounts WHERE email = ?").bind(email).changes() > 0;
    });
    return removed;
}

}  // namespace quillo::server
