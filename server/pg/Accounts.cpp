// Users, sessions, one-time codes and the identities of other providers.
#include "server/Crypto.h"
#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
// Plain CREATE statements, so this expects a schema without these tables and fails if they exist.
// Flags are stored as BIGINT 0 or 1. sessions_revoked indexes just the revoked rows, which
// purgeAccounts looks for along with the expired ones.
void createAccountTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE users(
  uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',
  phone_number TEXT NOT NULL DEFAULT '', provider_id TEXT NOT NULL DEFAULT 'password',
  email_verified BIGINT NOT NULL DEFAULT 0, created_at BIGINT NOT NULL,
  language TEXT NOT NULL DEFAULT '');
CREATE TABLE sessions(
  sid TEXT PRIMARY KEY, uid TEXT NOT NULL, refresh_hash TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL, auth_time BIGINT NOT NULL, expires_at BIGINT NOT NULL,
  revoked BIGINT NOT NULL DEFAULT 0, previous_hash TEXT NOT NULL DEFAULT '',
  rotated_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX sessions_uid ON sessions(uid);
CREATE INDEX sessions_expiry ON sessions(expires_at);
CREATE INDEX sessions_revoked ON sessions(revoked) WHERE revoked = 1;
CREATE TABLE action_codes(
  code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, kind TEXT NOT NULL, expires_at BIGINT NOT NULL,
  data TEXT NOT NULL DEFAULT '', secret_hash TEXT NOT NULL DEFAULT '',
  tries_left BIGINT NOT NULL DEFAULT 0);
CREATE TABLE identities(
  provider TEXT NOT NULL, subject TEXT NOT NULL, uid TEXT NOT NULL, created_at BIGINT NOT NULL,
  PRIMARY KEY(provider, subject));
CREATE INDEX identities_uid ON identities(uid, provider);
CREATE INDEX action_codes_uid ON action_codes(uid, kind);
CREATE INDEX action_codes_expiry ON action_codes(expires_at);
)sql");
}
}  // namespace pg

namespace {
// userFrom reads these columns by position, so a change in order or number must be made in both
// places.
const char* kUserCols =
    "uid, email, password_hash, display_name, photo_url, phone_number, provider_id, "
    "email_verified, created_at, language";

// Reads the current row, so the caller must have had a successful step() first.
UserRecord userFrom(pg::Query& q) {
    UserRecord u;
    u.uid = q.text(0);
    u.email = q.text(1);
    u.passwordHash = q.text(2);
    u.displayName = q.text(3);
    u.photoUrl = q.text(4);
    u.phoneNumber = q.text(5);
    u.providerId = q.text(6);
    u.emailVerified = q.integer(7) != 0;
    u.createdAt = q.integer(8);
    u.language = q.text(9);
    return u;
}

// Expects the nine columns in the order that the session SELECTs below list them; each of those
// lists has to change together with the indexes here.
SessionRecord sessionFrom(pg::Query& q) {
    SessionRecord s;
    s.sid = q.text(0);
    s.uid = q.text(1);
    s.refreshHash = q.text(2);
    s.createdAt = q.integer(3);
    s.authTime = q.integer(4);
    s.expiresAt = q.integer(5);
    s.revoked = q.integer(6) != 0;
    s.previousHash = q.text(7);
    s.rotatedAt = q.integer(8);
    return s;
}
}  // namespace

// Returns false, with nothing written, when another user already has the email. Users without an
// email skip that check, so any number of them can exist.
bool PgStore::createUser(const UserRecord& u) {
    bool created = false;
    db_.write([&](pg::Connection& c) {
        // Set again inside the callback, so that running it a second time would not start from an
        // earlier result.
        created = false;
        if (!u.email.empty()) {
            // Turns the expected duplicate into a plain false. The UNIQUE constraint still stands
            // behind it, and a duplicate uid is not looked for here: it fails on the primary key.
            auto q = c.q("SELECT 1 FROM users WHERE email = ?");
            if (q.bind(u.email).step()) return;
        }
        insertUser(c, u);
        created = true;
    });
    return created;
}

// Works on the caller's connection so that the insert belongs to the same write as the checks made
// before it, in createUser and createUserWithIdentity.
void PgStore::insertUser(pg::Connection& c, const UserRecord& u) {
    {
        // The email goes through bindOrNull because the column is UNIQUE: a second '' would be
        // refused as a duplicate, while PostgreSQL accepts many NULLs.
        c.q("INSERT INTO users(uid, email, password_hash, display_name, photo_url, phone_number, "
            "provider_id, email_verified, created_at, language) VALUES(?,?,?,?,?,?,?,?,?,?)")
            .bind(u.uid)
            .bindOrNull(u.email)
            .bind(u.passwordHash)
            .bind(u.displayName)
            .bind(u.photoUrl)
            .bind(u.phoneNumber)
            .bind(u.providerId)
            .bind(int64_t(u.emailVerified))
            .bind(u.createdAt)
            .bind(u.language)
            .run();
    }
}

std::optional<UserRecord> PgStore::userById(std::string_view uid) {
    // Built once, on the first call, and shared by later ones; C++ makes that initialization
    // thread-safe.
    static const std::string sql = std::string("SELECT ") + kUserCols + " FROM users WHERE uid = ?";
    return db_.read([&](pg::Connection& c) -> std::optional<UserRecord> {
        auto q = c.q(sql.c_str());
        if (!q.bind(uid).step()) return std::nullopt;
        return userFrom(q);
    });
}

// The text is compared exactly as given, with no change of case here, so callers must look up an
// address in the same form it was stored in.
std::optional<UserRecord> PgStore::userByEmail(std::string_view email) {
    static const std::string sql =
        std::string("SELECT ") + kUserCols + " FROM users WHERE email = ?";
    return db_.read([&](pg::Connection& c) -> std::optional<UserRecord> {
        auto q = c.q(sql.c_str());
        if (!q.bind(email).step()) return std::nullopt;
        return userFrom(q);
    });
}

// Writes the whole record, so a caller that changes one field has to start from a loaded user, or
// the other fields are overwritten. A uid without a row changes nothing and is not reported.
void PgStore::saveUser(const UserRecord& u) {
    db_.write([&](pg::Connection& c) { updateUser(c, u); });
}

// Leaves created_at alone, so a changed value in the record is not stored. An email that belongs
// to another user breaks the UNIQUE constraint and fails the statement. linkIdentity calls this
// inside its own write.
void PgStore::updateUser(pg::Connection& c, const UserRecord& u) {
    {
        c.q("UPDATE users SET email = ?, password_hash = ?, display_name = ?, photo_url = ?, "
            "phone_number = ?, provider_id = ?, email_verified = ?, language = ? WHERE uid = ?")
            .bindOrNull(u.email)
            .bind(u.passwordHash)
            .bind(u.displayName)
            .bind(u.photoUrl)
            .bind(u.phoneNumber)
            .bind(u.providerId)
            .bind(int64_t(u.emailVerified))
            .bind(u.language)
            .bind(u.uid)
            .run();
    }
}

// Users created in the same second or other time unit are ordered by uid, byte by byte, so the
// list does not depend on the database's locale.
std::vector<UserRecord> PgStore::users() {
    static const std::string sql =
        std::string("SELECT ") + kUserCols + " FROM users ORDER BY created_at, uid COLLATE \"C\"";
    return db_.read([&](pg::Connection& c) {
        std::vector<UserRecord> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back(userFrom(q));
        return out;
    });
}

void PgStore::createSession(const SessionRecord& s) {
    db_.write([&](pg::Connection& c) {
        c.q("INSERT INTO sessions(sid, uid, refresh_hash, created_at, auth_time, expires_at, "
            "revoked, previous_hash, rotated_at) VALUES(?,?,?,?,?,?,?,?,?)")
            .bind(s.sid)
            .bind(s.uid)
            .bind(s.refreshHash)
            .bind(s.createdAt)
            .bind(s.authTime)
            .bind(s.expiresAt)
            .bind(int64_t(s.revoked))
            .bind(s.previousHash)
            .bind(s.rotatedAt)
            .run();
    });
}

// Revoked and expired sessions are returned too; the caller has to look at revoked and expiresAt.
std::optional<SessionRecord> PgStore::sessionById(std::string_view sid) {
    return db_.read([&](pg::Connection& c) -> std::optional<SessionRecord> {
        auto q =
            c.q("SELECT sid, uid, refresh_hash, created_at, auth_time, expires_at, revoked, "
                "previous_hash, rotated_at FROM sessions WHERE sid = ?");
        if (!q.bind(sid).step()) return std::nullopt;
        return sessionFrom(q);
    });
}

// Matches the current hash alone. Once rotateRefreshToken has moved a hash to previous_hash, this
// lookup no longer finds it.
std::optional<SessionRecord> PgStore::sessionByRefreshHash(std::string_view hash) {
    return db_.read([&](pg::Connection& c) -> std::optional<SessionRecord> {
        auto q =
            c.q("SELECT sid, uid, refresh_hash, created_at, auth_time, expires_at, revoked, "
                "previous_hash, rotated_at FROM sessions WHERE refresh_hash = ?");
        if (!q.bind(hash).step()) return std::nullopt;
        return sessionFrom(q);
    });
}

void PgStore::setSessionAuthTime(std::string_view sid, int64_t authTime) {
    db_.write([&](pg::Connection& c) {
        c.q("UPDATE sessions SET auth_time = ? WHERE sid = ?").bind(authTime).bind(sid).run();
    });
}

// The row stays, marked as revoked, until purgeAccounts deletes it. An unknown sid changes
// nothing.
void PgStore::revokeSession(std::string_view sid) {
    db_.write([&](pg::Connection& c) {
        c.q("UPDATE sessions SET revoked = 1 WHERE sid = ?").bind(sid).run();
    });
}

// Covers the sessions that exist at this moment; one created for the user afterwards is valid.
void PgStore::revokeUserSessions(std::string_view uid) {
    db_.write([&](pg::Connection& c) {
        c.q("UPDATE sessions SET revoked = 1 WHERE uid = ?").bind(uid).run();
    });
}

// Decides what a presented refresh token is worth and changes the session to match, all in one
// write. The current hash is replaced by newHash, the one just before it is tolerated for
// graceSeconds, and anything else revokes the session. If session is given, it receives the record
// as it stands after the decision, or nullopt for an unknown sid.
RefreshUse PgStore::rotateRefreshToken(std::string_view sid, std::string_view presentedHash,
                                       std::string_view newHash, int64_t now, int64_t graceSeconds,
                                       std::optional<SessionRecord>* session) {
    RefreshUse use = RefreshUse::invalid;
    db_.write([&](pg::Connection& c) {
        use = RefreshUse::invalid;
        std::optional<SessionRecord> s;
        {
            // The inner braces end this query before an UPDATE is issued on the same connection.
            auto q =
                c.q("SELECT sid, uid, refresh_hash, created_at, auth_time, expires_at, revoked, "
                    "previous_hash, rotated_at FROM sessions WHERE sid = ?");
            if (q.bind(sid).step()) s = sessionFrom(q);
        }
        // A session is over at the very second it expires: with expiresAt 1000 it is refused at
        // now 1000. The result stays invalid and the row is untouched, but the caller still gets
        // the record and can tell why.
        if (!s || s->revoked || s->expiresAt <= now) {
            if (session) *session = s;
            return;
        }
        // If A is current and newHash is B, the row ends up with B as current and A as previous. A
        // hash that was previous until now is forgotten, so just one step back can be tolerated.
        if (presentedHash == s->refreshHash) {
            use = RefreshUse::rotated;
            s->previousHash = s->refreshHash;
            s->refreshHash = std::string(newHash);
            s->rotatedAt = now;
            c.q("UPDATE sessions SET refresh_hash = ?, previous_hash = ?, rotated_at = ? "
                "WHERE sid = ?")
                .bind(s->refreshHash)
                .bind(s->previousHash)
                .bind(now)
                .bind(sid)
                .run();
        } else if (!s->previousHash.empty() && presentedHash == s->previousHash &&
                   now - s->rotatedAt < graceSeconds) {
            // Lets a client that repeats its request, or missed the reply, go on without a new
            // rotation. After a rotation at 1000 with a grace of 30, the old hash passes at 1029
            // and counts as reused at 1030. The row is left alone, so repeats do not extend the
            // period. An empty previous hash means no rotation yet and must not match an empty
            // input.
            use = RefreshUse::withinGrace;
        } else {
            // Reached by the previous hash after its grace, by older hashes and by ones this
            // session never had. The session is revoked, so the holder of the current token loses
            // it as well.
            use = RefreshUse::reused;
            s->revoked = true;
            c.q("UPDATE sessions SET revoked = 1 WHERE sid = ?").bind(sid).run();
        }
        if (session) *session = s;
    });
    return use;
}

namespace {
// Column order comes from kCodeSelect; the table's uid column becomes the owner.
OneTimeCode codeFrom(pg::Query& q) {
    OneTimeCode c;
    c.owner = q.text(0);
    c.kind = q.text(1);
    c.expiresAt = q.integer(2);
    c.data = q.text(3);
    c.secretHash = q.text(4);
    c.triesLeft = int(q.integer(5));
    return c;
}
// The kind is part of the match, so a code presented for another purpose is simply not found and
// is not used up.
const char* kCodeSelect =
    "SELECT uid, kind, expires_at, data, secret_hash, tries_left FROM action_codes "
    "WHERE code_hash = ? AND kind = ?";
}  // namespace

// Earlier codes of the same owner and kind are deleted in the same write, so issuing a new code
// ends the ones before it. Codes of other kinds stay.
void PgStore::putCode(std::string_view hash, const OneTimeCode& code) {
    db_.write([&](pg::Connection& c) {
        c.q("DELETE FROM action_codes WHERE uid = ? AND kind = ?")
            .bind(code.owner)
            .bind(code.kind)
            .run();
        c.q("INSERT INTO action_codes(code_hash, uid, kind, expires_at, data, secret_hash, "
            "tries_left) VALUES(?,?,?,?,?,?,?)")
            .bind(hash)
            .bind(code.owner)
            .bind(code.kind)
            .bind(code.expiresAt)
            .bind(code.data)
            .bind(code.secretHash)
            .bind(int64_t(code.triesLeft))
            .run();
    });
}

// Looks at a code without using it up: nothing is deleted, not even an expired row, and triesLeft
// is left for the caller to judge.
std::optional<OneTimeCode> PgStore::peekCode(std::string_view hash, std::string_view kind,
                                             int64_t now) {
    return db_.read([&](pg::Connection& c) -> std::optional<OneTimeCode> {
        auto q = c.q(kCodeSelect);
        if (!q.bind(hash).bind(kind).step()) return std::nullopt;
        OneTimeCode code = codeFrom(q);
        if (code.expiresAt <= now) return std::nullopt;
        return code;
    });
}

// Hands out a code once. The lookup and the delete share one write, and taken is filled at the
// end, so an unknown or expired code gives nullopt.
std::optional<OneTimeCode> PgStore::takeCode(std::string_view hash, std::string_view kind,
                                             int64_t now) {
    std::optional<OneTimeCode> taken;
    db_.write([&](pg::Connection& c) {
        taken.reset();
        std::optional<OneTimeCode> code;
        {
            auto q = c.q(kCodeSelect);
            if (!q.bind(hash).bind(kind).step()) return;
            code = codeFrom(q);
        }
        // Comes before the expiry test so that an expired code is removed as well, although the
        // caller gets nothing for it.
        c.q("DELETE FROM action_codes WHERE code_hash = ?").bind(hash).run();
        if (code->expiresAt <= now) return;
        // A successful use also ends the owner's other codes of this kind.
        c.q("DELETE FROM action_codes WHERE uid = ? AND kind = ?")
            .bind(code->owner)
            .bind(kind)
            .run();
        taken = std::move(code);
    });
    return taken;
}

// Checks a code that needs a second secret and has a limited number of tries. spent covers an
// unknown code, an expired one and one without tries, so the caller cannot tell these apart. out
// is written on a match and otherwise left as it was.
CodeCheck PgStore::checkCode(std::string_view hash, std::string_view kind,
                             std::string_view secretHash, int64_t now, OneTimeCode* out) {
    CodeCheck result = CodeCheck::spent;
    db_.write([&](pg::Connection& c) {
        result = CodeCheck::spent;
        std::optional<OneTimeCode> code;
        {
            auto q = c.q(kCodeSelect);
            if (!q.bind(hash).bind(kind).step()) return;
            code = codeFrom(q);
        }
        if (code->expiresAt <= now || code->triesLeft <= 0) {
            c.q("DELETE FROM action_codes WHERE code_hash = ?").bind(hash).run();
            return;
        }
        // Lengths are compared first, so equalConstantTime is given texts of equal size.
        bool same = code->secretHash.size() == secretHash.size() &&
                    crypto::equalConstantTime(code->secretHash, secretHash);
        if (same) {
            // A match uses the code up, together with any others of this owner and kind.
            c.q("DELETE FROM action_codes WHERE uid = ? AND kind = ?")
                .bind(code->owner)
                .bind(kind)
                .run();
            result = CodeCheck::matched;
            if (out) *out = *code;
            return;
        }
        // The last wrong try ends the code.
        if (code->triesLeft <= 1)
            c.q("DELETE FROM action_codes WHERE code_hash = ?").bind(hash).run();
        else
            c.q("UPDATE action_codes SET tries_left = tries_left - 1 WHERE code_hash = ?")
                .bind(hash)
                .run();
        // With three tries, two wrong secrets bring the count to 1 and the third deletes the row.
        // That third call still answers wrong; the next one finds no row and answers spent.
        result = CodeCheck::wrong;
    });
    return result;
}

std::optional<std::string> PgStore::identityOwner(std::string_view provider,
                                                  std::string_view subject) {
    return db_.read([&](pg::Connection& c) -> std::optional<std::string> {
        auto q = c.q("SELECT uid FROM identities WHERE provider = ? AND subject = ?");
        if (!q.bind(provider).bind(subject).step()) return std::nullopt;
        return q.text(0);
    });
}

// Sorted byte by byte, first by provider and then by subject, so the order is the same under any
// database locale. A user without identities gets an empty list.
std::vector<std::pair<std::string, std::string>> PgStore::identitiesOf(std::string_view uid) {
    return db_.read([&](pg::Connection& c) {
        std::vector<std::pair<std::string, std::string>> out;
        auto q =
            c.q("SELECT provider, subject FROM identities WHERE uid = ? ORDER BY provider COLLATE "
                "\"C\", subject COLLATE \"C\"");
        q.bind(uid);
        while (q.step()) out.emplace_back(q.text(0), q.text(1));
        return out;
    });
}

// Returns the uid that owns the identity, which may not be user.uid: if the identity is already
// linked, its owner is returned and nothing is created. Callers must go on with the returned uid.
std::string PgStore::createUserWithIdentity(const UserRecord& user, std::string_view provider,
                                            std::string_view subject, int64_t now) {
    std::string owner;
    db_.write([&](pg::Connection& c) {
        {
            auto q = c.q("SELECT uid FROM identities WHERE provider = ? AND subject = ?");
            if (q.bind(provider).bind(subject).step()) {
                owner = q.text(0);
                return;
            }
        }
        UserRecord u = user;
        if (!u.email.empty()) {
            auto q = c.q("SELECT 1 FROM users WHERE email = ?");
            // An address that another user holds is dropped from the copy. The new account is then
            // created without an email, instead of failing on the UNIQUE column or joining the
            // existing account.
            if (q.bind(u.email).step()) u.email.clear();
        }
        insertUser(c, u);
        c.q("INSERT INTO identities(provider, subject, uid, created_at) VALUES(?,?,?,?)")
            .bind(provider)
            .bind(subject)
            .bind(u.uid)
            .bind(now)
            .run();
        owner = u.uid;
    });
    return owner;
}

// Links an identity and saves the user record in the same write, so the link and the changed
// profile fields are stored together.
LinkResult PgStore::linkIdentity(std::string_view provider, std::string_view subject,
                                 const UserRecord& user, bool onlyOne, int64_t now) {
    LinkResult result = LinkResult::linked;
    db_.write([&](pg::Connection& c) {
        result = LinkResult::linked;
        {
            auto q = c.q("SELECT uid FROM identities WHERE provider = ? AND subject = ?");
            if (q.bind(provider).bind(subject).step()) {
                // An identity of another user ends the call before anything is written. One that
                // already belongs to this user skips the insert, but the record is still saved
                // below.
                result =
                    q.text(0) == user.uid ? LinkResult::alreadyLinked : LinkResult::takenByOther;
                if (result == LinkResult::takenByOther) return;
            }
        }
        if (result == LinkResult::linked) {
            // With onlyOne, the user's other subjects at this provider give way to the new one.
            // This happens after the ownership check, so a refused link does not cost the user the
            // old identity.
            if (onlyOne)
                c.q("DELETE FROM identities WHERE uid = ? AND provider = ?")
                    .bind(user.uid)
                    .bind(provider)
                    .run();
            c.q("INSERT INTO identities(provider, subject, uid, created_at) VALUES(?,?,?,?)")
                .bind(provider)
                .bind(subject)
                .bind(user.uid)
                .bind(now)
                .run();
        }
        updateUser(c, user);
    });
    return result;
}

// Removes expired or revoked sessions and expired codes in batches. The limit holds for each
// table, so a limit of 500 can remove up to 1000 rows. A result of 0 means neither delete found
// anything to remove.
int64_t PgStore::purgeAccounts(int64_t now, int limit) {
    int64_t removed = 0;
    db_.write([&](pg::Connection& c) {
        // PostgreSQL's DELETE has no LIMIT, so a subquery picks the rows. The plain assignment
        // here, with += for the codes, starts the count afresh if the callback runs again.
        removed = c.q("DELETE FROM sessions WHERE sid IN (SELECT sid FROM sessions "
                      "WHERE expires_at <= ? OR revoked = 1 LIMIT ?)")
                      .bind(now)
                      .bind(int64_t(limit))
                      .changes();
        removed += c.q("DELETE FROM action_codes WHERE code_hash IN (SELECT code_hash FROM "
                       "action_codes WHERE expires_at <= ? LIMIT ?)")
                       .bind(now)
                       .bind(int64_t(limit))
                       .changes();
    });
    return removed;
}

}  // namespace quillo::server
