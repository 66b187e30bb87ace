/*
 * Runs the account side of SqlStore: each public method wraps its statements in db_.read or
 * db_.write, and the helpers in namespace sql turn rows into records by column position. Helpers
 * that take a connection, such as insertUser, updateUser and sql::codeAt, run inside a closure the
 * caller has opened, so a check and the change that depends on it stay in one write. Write
 * closures that report a result set it anew on entry, so a repeated run would not keep an earlier
 * outcome. Secrets arrive already hashed; apart from the subject in identityDeletedAt, nothing is
 * hashed here. Expiry times are compared with a now given by the caller, and a time equal to now
 * counts as expired.
 */
#pragma once
// Users, sessions, one-time codes and the identities of other providers.
#include "server/auth/Crypto.h"
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace sql {
// The order is a contract with userFrom, which reads by index: uid is 0 and language is 9. A new
// column has to be added at the same place in both.
inline const char* kUserCols =
    "uid, email, password_hash, display_name, photo_url, phone_number, provider_id, "
    "email_verified, created_at, language";

// Expects a query already stepped onto a row that was selected with kUserCols. Flags are stored as
// integers, and anything but 0 reads as true.
template <class Q>
UserRecord userFrom(Q& q) {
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

// Expects a row selected with kSessionCols, in that order. previousHash and rotatedAt are what
// rotateRefreshToken needs to recognise the token it replaced last.
template <class Q>
SessionRecord sessionFrom(Q& q) {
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

// sessionFrom reads these by position, from sid at 0 to rotated_at at 8, so both change together.
inline const char* kSessionCols =
    "sid, uid, refresh_hash, created_at, auth_time, expires_at, revoked, previous_hash, "
    "rotated_at";

// Takes the connection so that sessionById can use it in a read and rotateRefreshToken inside its
// write. Revoked and expired sessions are returned too; judging them is up to the caller.
template <class C>
std::optional<SessionRecord> sessionBySid(C& c, std::string_view sid) {
    static const std::string sql =
        std::string("SELECT ") + kSessionCols + " FROM sessions WHERE sid = ?";
    auto q = c.q(sql.c_str());
    if (!q.bind(sid).step()) return std::nullopt;
    return sessionFrom(q);
}
}  // namespace sql

// Returns false, with nothing written, when another user already has the email. Users with an
// empty email skip that check, so any number of them can exist. The uid is not looked up
// beforehand; false speaks of the email alone.
template <class D>
bool SqlStore<D>::createUser(const UserRecord& u) {
    bool created = false;
    db_.write([&](Connection& c) {
        created = false;
        if (!u.email.empty()) {
            auto q = c.q("SELECT 1 FROM users WHERE email = ?");
            if (q.bind(u.email).step()) return;
        }
        insertUser(c, u);
        created = true;
    });
    return created;
}

// Runs on the caller's connection, so createUser and createUserWithIdentity can join it to their
// email check. The binds are positional and must follow the column list. Email is the one field
// that goes through bindOrNull, here and in updateUser; keep both alike so a missing address is
// stored the same way by either.
template <class D>
void SqlStore<D>::insertUser(Connection& c, const UserRecord& u) {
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

template <class D>
std::optional<UserRecord> SqlStore<D>::userById(std::string_view uid) {
    static const std::string sql =
        std::string("SELECT ") + sql::kUserCols + " FROM users WHERE uid = ?";
    return db_.read([&](Connection& c) -> std::optional<UserRecord> {
        auto q = c.q(sql.c_str());
        if (!q.bind(uid).step()) return std::nullopt;
        return sql::userFrom(q);
    });
}

// The address is bound as given, with no trimming or case folding here, so callers must pass it in
// the form in which it was stored.
template <class D>
std::optional<UserRecord> SqlStore<D>::userByEmail(std::string_view email) {
    static const std::string sql =
        std::string("SELECT ") + sql::kUserCols + " FROM users WHERE email = ?";
    return db_.read([&](Connection& c) -> std::optional<UserRecord> {
        auto q = c.q(sql.c_str());
        if (!q.bind(email).step()) return std::nullopt;
        return sql::userFrom(q);
    });
}

// Overwrites the whole record but for uid and created_at. Load the user, change it and save it,
// since a field left blank in u is written as blank.
template <class D>
void SqlStore<D>::saveUser(const UserRecord& u) {
    db_.write([&](Connection& c) { updateUser(c, u); });
}

// created_at is left out on purpose of the SET list, so a changed u.createdAt has no effect. A uid
// without a row updates nothing and is not reported. Shared with linkIdentity, which saves the
// user in the same write as the identity.
template <class D>
void SqlStore<D>::updateUser(Connection& c, const UserRecord& u) {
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

// Ordered by creation time, with uid breaking ties so that users created in the same second keep a
// fixed order. D::kByteOrder follows uid directly and so applies to that column only.
template <class D>
std::vector<UserRecord> SqlStore<D>::users() {
    static const std::string sql = std::string("SELECT ") + sql::kUserCols +
                                   " FROM users ORDER BY created_at, uid" + D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<UserRecord> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back(sql::userFrom(q));
        return out;
    });
}

// Stores the record as it stands, including the refresh hash, which the caller has computed.
template <class D>
void SqlStore<D>::createSession(const SessionRecord& s) {
    db_.write([&](Connection& c) {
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

template <class D>
std::optional<SessionRecord> SqlStore<D>::sessionById(std::string_view sid) {
    return db_.read([&](Connection& c) { return sql::sessionBySid(c, sid); });
}

// Matches the current hash only. A token that has just been rotated out sits in previous_hash and
// is not found here; rotateRefreshToken handles that case by sid. Revoked and expired sessions are
// returned as well.
template <class D>
std::optional<SessionRecord> SqlStore<D>::sessionByRefreshHash(std::string_view hash) {
    static const std::string sql =
        std::string("SELECT ") + sql::kSessionCols + " FROM sessions WHERE refresh_hash = ?";
    return db_.read([&](Connection& c) -> std::optional<SessionRecord> {
        auto q = c.q(sql.c_str());
        if (!q.bind(hash).step()) return std::nullopt;
        return sql::sessionFrom(q);
    });
}

// Moves auth_time alone; the expiry and the refresh hash stay as they are.
template <class D>
void SqlStore<D>::setSessionAuthTime(std::string_view sid, int64_t authTime) {
    db_.write([&](Connection& c) {
        c.q("UPDATE sessions SET auth_time = ? WHERE sid = ?").bind(authTime).bind(sid).run();
    });
}

// Marks the row instead of deleting it, so lookups still find the session, as revoked, until
// purgeAccounts removes it.
template <class D>
void SqlStore<D>::revokeSession(std::string_view sid) {
    db_.write([&](Connection& c) {
        c.q("UPDATE sessions SET revoked = 1 WHERE sid = ?").bind(sid).run();
    });
}

template <class D>
void SqlStore<D>::revokeUserSessions(std::string_view uid) {
    db_.write([&](Connection& c) {
        c.q("UPDATE sessions SET revoked = 1 WHERE uid = ?").bind(uid).run();
    });
}

// Lists revoked and expired sessions too, oldest first, as long as they have not been purged.
template <class D>
std::vector<SessionRecord> SqlStore<D>::sessionsOf(std::string_view uid) {
    static const std::string sql = std::string("SELECT ") + sql::kSessionCols +
                                   " FROM sessions WHERE uid = ? ORDER BY created_at, sid" +
                                   D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<SessionRecord> out;
        auto q = c.q(sql.c_str());
        q.bind(uid);
        while (q.step()) out.push_back(sql::sessionFrom(q));
        return out;
    });
}

// Decides what a presented refresh token is worth. The current hash is rotated, the one just
// before it is tolerated for graceSeconds, and anything else revokes the session as reuse. With a
// grace of 30 and a rotation at 1000, the old token gives withinGrace at 1029 and reused at 1030.
// If session is given, it receives the state after the call, or nullopt for an unknown sid.
template <class D>
RefreshUse SqlStore<D>::rotateRefreshToken(std::string_view sid, std::string_view presentedHash,
                                           std::string_view newHash, int64_t now,
                                           int64_t graceSeconds,
                                           std::optional<SessionRecord>* session) {
    RefreshUse use = RefreshUse::invalid;
    db_.write([&](Connection& c) {
        use = RefreshUse::invalid;
        std::optional<SessionRecord> s = sql::sessionBySid(c, sid);
        // An unusable session is handed back unchanged, so the caller can tell unknown, revoked
        // and expired apart, although all three give invalid.
        if (!s || s->revoked || s->expiresAt <= now) {
            if (session) *session = s;
            return;
        }
        if (presentedHash == s->refreshHash) {
            use = RefreshUse::rotated;
            // The old hash must be saved before it is overwritten. Only one is kept: after
            // rotating A to B and B to C, presenting A matches neither hash and counts as reused.
            s->previousHash = s->refreshHash;
            s->refreshHash = std::string(newHash);
            s->rotatedAt = now;
            // expires_at is not touched, so rotating a token does not prolong the session.
            c.q("UPDATE sessions SET refresh_hash = ?, previous_hash = ?, rotated_at = ? "
                "WHERE sid = ?")
                .bind(s->refreshHash)
                .bind(s->previousHash)
                .bind(now)
                .bind(sid)
                .run();
        } else if (!s->previousHash.empty() && presentedHash == s->previousHash &&
                   now - s->rotatedAt < graceSeconds) {
            // Nothing is written, so newHash is not stored and a token made for it would not be
            // accepted. The current hash stays the one set by the earlier rotation.
            use = RefreshUse::withinGrace;
        } else {
            use = RefreshUse::reused;
            // Set on the copy as well, so the record handed to the caller agrees with the row.
            s->revoked = true;
            c.q("UPDATE sessions SET revoked = 1 WHERE sid = ?").bind(sid).run();
        }
        if (session) *session = s;
    });
    return use;
}

namespace sql {
// Reads the columns in the order codeAt selects them; owner comes from the uid column. The code's
// own hash is not part of the record.
template <class Q>
OneTimeCode codeFrom(Q& q) {
    OneTimeCode c;
    c.owner = q.text(0);
    c.kind = q.text(1);
    c.expiresAt = q.integer(2);
    c.data = q.text(3);
    c.secretHash = q.text(4);
    c.triesLeft = int(q.integer(5));
    return c;
}
// The kind is part of the match, so a code issued for one purpose is not found under another.
// Expiry and tries are not looked at; peekCode, takeCode and checkCode each apply their own rules.
template <class C>
std::optional<OneTimeCode> codeAt(C& c, std::string_view hash, std::string_view kind) {
    auto q =
        c.q("SELECT uid, kind, expires_at, data, secret_hash, tries_left FROM action_codes "
            "WHERE code_hash = ? AND kind = ?");
    if (!q.bind(hash).bind(kind).step()) return std::nullopt;
    return codeFrom(q);
}

template <class C>
std::optional<std::string> identityOwnerOn(C& c, std::string_view provider,
                                           std::string_view subject) {
    auto q = c.q("SELECT uid FROM identities WHERE provider = ? AND subject = ?");
    if (!q.bind(provider).bind(subject).step()) return std::nullopt;
    return q.text(0);
}
}  // namespace sql

// Replaces the codes the owner had of this kind, so a newly sent code ends the earlier one. The
// delete has to come first, as afterwards it would take the new row too.
template <class D>
void SqlStore<D>::putCode(std::string_view hash, const OneTimeCode& code) {
    db_.write([&](Connection& c) {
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

// Looks without using up the code, and leaves an expired one in place. triesLeft is not
// considered.
template <class D>
std::optional<OneTimeCode> SqlStore<D>::peekCode(std::string_view hash, std::string_view kind,
                                                 int64_t now) {
    return db_.read([&](Connection& c) -> std::optional<OneTimeCode> {
        auto code = sql::codeAt(c, hash, kind);
        if (code && code->expiresAt <= now) return std::nullopt;
        return code;
    });
}

// Uses up the code: a valid one is returned once and removed together with the owner's others of
// that kind. It checks neither secretHash nor triesLeft, which is the work of checkCode.
template <class D>
std::optional<OneTimeCode> SqlStore<D>::takeCode(std::string_view hash, std::string_view kind,
                                                 int64_t now) {
    std::optional<OneTimeCode> taken;
    db_.write([&](Connection& c) {
        taken.reset();
        std::optional<OneTimeCode> code = sql::codeAt(c, hash, kind);
        if (!code) return;
        c.q("DELETE FROM action_codes WHERE code_hash = ?").bind(hash).run();
        // By now the expired row itself is deleted, and the owner's other codes are left alone.
        if (code->expiresAt <= now) return;
        c.q("DELETE FROM action_codes WHERE uid = ? AND kind = ?")
            .bind(code->owner)
            .bind(kind)
            .run();
        // Moved only here, because code->owner is still bound in the delete above.
        taken = std::move(code);
    });
    return taken;
}

template <class D>
void SqlStore<D>::dropCodes(std::string_view owner, std::string_view kind) {
    db_.write([&](Connection& c) {
        c.q("DELETE FROM action_codes WHERE uid = ? AND kind = ?").bind(owner).bind(kind).run();
    });
}

// Compares a secret against a code with limited tries. spent covers a code that is missing,
// expired or out of tries. With 3 tries left, two wrong secrets bring it to 1, the third deletes
// the row and still answers wrong, and a fourth call gets spent. A match removes all the owner's
// codes of this kind, and out is filled only then.
template <class D>
CodeCheck SqlStore<D>::checkCode(std::string_view hash, std::string_view kind,
                                 std::string_view secretHash, int64_t now, OneTimeCode* out) {
    CodeCheck result = CodeCheck::spent;
    db_.write([&](Connection& c) {
        result = CodeCheck::spent;
        std::optional<OneTimeCode> code = sql::codeAt(c, hash, kind);
        if (!code) return;
        if (code->expiresAt <= now || code->triesLeft <= 0) {
            c.q("DELETE FROM action_codes WHERE code_hash = ?").bind(hash).run();
            return;
        }
        // The sizes are compared first, so equalConstantTime is only called on inputs of equal
        // length.
        bool same = code->secretHash.size() == secretHash.size() &&
                    crypto::equalConstantTime(code->secretHash, secretHash);
        if (same) {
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
        result = CodeCheck::wrong;
    });
    return result;
}

template <class D>
std::optional<std::string> SqlStore<D>::identityOwner(std::string_view provider,
                                                      std::string_view subject) {
    return db_.read([&](Connection& c) { return sql::identityOwnerOn(c, provider, subject); });
}

template <class D>
std::vector<std::pair<std::string, std::string>> SqlStore<D>::identitiesOf(std::string_view uid) {
    static const std::string sql =
        std::string("SELECT provider, subject FROM identities WHERE uid = ? ORDER BY provider") +
        D::kByteOrder + ", subject" + D::kByteOrder;
    return db_.read([&](Connection& c) {
        std::vector<std::pair<std::string, std::string>> out;
        auto q = c.q(sql.c_str());
        q.bind(uid);
        while (q.step()) out.emplace_back(q.text(0), q.text(1));
        return out;
    });
}

// Returns the uid that owns the identity. If it is already known, that is the existing owner and
// user is ignored; otherwise user and identity are inserted together. Callers learn whether a user
// was created by comparing the result with user.uid.
template <class D>
std::string SqlStore<D>::createUserWithIdentity(const UserRecord& user, std::string_view provider,
                                                std::string_view subject, int64_t now) {
    std::string owner;
    db_.write([&](Connection& c) {
        if (auto known = sql::identityOwnerOn(c, provider, subject)) {
            owner = *known;
            return;
        }
        UserRecord u = user;
        if (!u.email.empty()) {
            auto q = c.q("SELECT 1 FROM users WHERE email = ?");
            // An address held by another account does not join the two: the new user is stored
            // without an email, and the caller is not told.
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

// Links an identity and saves user in the same write. The user is also saved when the identity was
// already theirs, but takenByOther leaves everything unchanged. onlyOne replaces the user's other
// identities of this provider, though only when a new link is made.
template <class D>
LinkResult SqlStore<D>::linkIdentity(std::string_view provider, std::string_view subject,
                                     const UserRecord& user, bool onlyOne, int64_t now) {
    LinkResult result = LinkResult::linked;
    db_.write([&](Connection& c) {
        result = LinkResult::linked;
        if (auto known = sql::identityOwnerOn(c, provider, subject)) {
            result = *known == user.uid ? LinkResult::alreadyLinked : LinkResult::takenByOther;
            if (result == LinkResult::takenByOther) return;
        }
        if (result == LinkResult::linked) {
            // Must precede the insert, since the new row would match this delete as well.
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

// The limit holds for sessions and for codes separately, and not for deleted_identities: with 100,
// up to 200 rows go plus every outdated deleted identity. Revoked sessions go whatever their
// expiry. The limit sits in a subselect because DELETE with LIMIT is not portable SQL.
template <class D>
int64_t SqlStore<D>::purgeAccounts(int64_t now, int limit) {
    int64_t removed = 0;
    db_.write([&](Connection& c) {
        removed = c.q("DELETE FROM sessions WHERE sid IN (SELECT sid FROM sessions "
                      "WHERE expires_at <= ? OR revoked = 1 LIMIT ?)")
                      .bind(now)
                      .bind(int64_t(limit))
                      .changes();
        removed += c.q("DELETE FROM action_codes WHERE code_hash IN (SELECT "
                       "code_hash FROM action_codes WHERE expires_at <= ? LIMIT ?)")
                       .bind(now)
                       .bind(int64_t(limit))
                       .changes();
        removed += c.q("DELETE FROM deleted_identities WHERE deleted_at <= ?")
                       .bind(now - kDeletedIdentitySeconds)
                       .changes();
    });
    return removed;
}

// The table holds a hash of the subject, so the argument is hashed the way deleteUser does it.
// nullopt means no deletion is on record, which is also the case once purgeAccounts has dropped
// the entry.
template <class D>
std::optional<int64_t> SqlStore<D>::identityDeletedAt(std::string_view provider,
                                                      std::string_view subject) {
    std::string hash = crypto::sha256Hex(subject);
    return db_.read([&](Connection& c) -> std::optional<int64_t> {
        auto q =
            c.q("SELECT deleted_at FROM deleted_identities WHERE provider = ? AND "
                "subject_hash = ?");
        if (!q.bind(provider).bind(hash).step()) return std::nullopt;
        return q.integer(0);
    });
}

}  // namespace quillo::server
