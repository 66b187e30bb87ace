// The development identity provider's test accounts.
#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
void createIdpTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS idp_accounts(
  email TEXT PRIMARY KEY, subject TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
)sql");
}
}  // namespace sqlite

namespace {
// The order must match the column numbers in idpFrom, since the three selects below share both.
const char* kIdpCols = "subject, email, password_hash, display_name, created_at";
IdpAccount idpFrom(sqlite::Query& q) {
    IdpAccount a;
    a.subject = q.text(0);
    a.email = q.text(1);
    a.passwordHash = q.text(2);
    a.displayName = q.text(3);
    a.createdAt = q.integer(4);
    return a;
}
}  // namespace

// A taken email gives false. A taken subject with a new email is not checked first: the UNIQUE
// column makes the insert throw, and write() passes that on.
bool SqliteStore::createIdpAccount(const IdpAccount& a) {
    bool created = false;
    db_.write([&](sqlite::Connection& c) {
        created = false;
        {
            // The block ends this statement before the insert; lookup and insert share the
            // writer's transaction, so no other account can slip in between.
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

std::optional<IdpAccount> SqliteStore::idpAccountByEmail(std::string_view email) {
    // Static because the statement cache goes by the address of the text: a string built per call
    // could leave its address to another text, which would then get the wrong statement.
    static const std::string sql =
        std::string("SELECT ") + kIdpCols + " FROM idp_accounts WHERE email = ?";
    // The return type is spelled out because nullopt and IdpAccount are different types to a
    // lambda.
    return db_.read([&](sqlite::Connection& c) -> std::optional<IdpAccount> {
        auto q = c.q(sql.c_str());
        if (!q.bind(email).step()) return std::nullopt;
        return idpFrom(q);
    });
}

std::optional<IdpAccount> SqliteStore::idpAccountBySubject(std::string_view subject) {
    static const std::string sql =
        std::string("SELECT ") + kIdpCols + " FROM idp_accounts WHERE subject = ?";
    return db_.read([&](sqlite::Connection& c) -> std::optional<IdpAccount> {
        auto q = c.q(sql.c_str());
        if (!q.bind(subject).step()) return std::nullopt;
        return idpFrom(q);
    });
}

std::vector<IdpAccount> SqliteStore::idpAccounts() {
    // Emails are unique, so they settle the order of accounts with the same created_at.
    static const std::string sql =
        std::string("SELECT ") + kIdpCols + " FROM idp_accounts ORDER BY created_at, email";
    return db_.read([&](sqlite::Connection& c) {
        std::vector<IdpAccount> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back(idpFrom(q));
        return out;
    });
}

bool SqliteStore::deleteIdpAccount(std::string_view email) {
    bool removed = false;
    db_.write([&](sqlite::Connection& c) {
        c.q("DELETE FROM idp_accounts WHERE email = ?").bind(email).run();
        // False when no account had the email, which is no error.
        removed = c.changes() > 0;
    });
    return removed;
}

}  // namespace quillo::server
