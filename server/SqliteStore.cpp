/*
 * Keeps accounts, sessions, counters, JSON nodes, config, forms, mail and games data in one SQLite
 * file. Changes go through write(), which queues a function for a single writer thread and blocks
 * until the transaction holding it has ended. Queries go through read(), which borrows a pooled
 * connection and sees what is already committed. Both hand their function a Conn, whose q() gives
 * a cached statement to bind, step and read by column. A check and the change that depends on it
 * belong in one write() function, because nothing else can write between them there.
 */
#include "server/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

namespace quillo::server {
namespace {

// Run at each start, so every statement has to be harmless on a file that already has its tables.
// IF NOT EXISTS leaves an existing table as it is: a column added to this text does not reach
// older files. In sent_at and unlocked_at, 0 means "not yet".
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '', photo_url TEXT NOT NULL DEFAULT '',
  phone_number TEXT NOT NULL DEFAULT '', provider_id TEXT NOT NULL DEFAULT 'password',
  email_verified INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  sid TEXT PRIMARY KEY, uid TEXT NOT NULL, refresh_hash TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL, auth_time INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sessions_uid ON sessions(uid);
CREATE TABLE IF NOT EXISTS action_codes(
  code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, kind TEXT NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS failures(
  key TEXT PRIMARY KEY, count INTEGER NOT NULL, window_start INTEGER NOT NULL,
  locked_until INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS nodes(key TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY, type TEXT NOT NULL, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS forms(
  id INTEGER PRIMARY KEY AUTOINCREMENT, form TEXT NOT NULL, created_at INTEGER NOT NULL,
  fields TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS forms_form ON forms(form, id);
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY AUTOINCREMENT, created_at INTEGER NOT NULL, kind TEXT NOT NULL,
  recipient TEXT NOT NULL, language TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL,
  sent_at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS games_players(
  player_id TEXT PRIMARY KEY, display_name TEXT NOT NULL, secret_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS games_scores(
  leaderboard TEXT NOT NULL, player_id TEXT NOT NULL, score INTEGER NOT NULL,
  achieved_at INTEGER NOT NULL, PRIMARY KEY(leaderboard, player_id));
CREATE INDEX IF NOT EXISTS games_scores_rank
  ON games_scores(leaderboard, score DESC, achieved_at, player_id);
CREATE TABLE IF NOT EXISTS games_achievements(
  id TEXT PRIMARY KEY, title TEXT NOT NULL, target REAL NOT NULL);
CREATE TABLE IF NOT EXISTS games_progress(
  achievement TEXT NOT NULL, player_id TEXT NOT NULL, progress REAL NOT NULL,
  unlocked_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(achievement, player_id));
)sql";

// sqlite3_errmsg describes the connection's latest failed call, so call this before anything else
// uses db.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw std::runtime_error(std::string("store: ") + what + ": " + sqlite3_errmsg(db));
}

}  // namespace

// One connection with its prepared statements, kept for the connection's lifetime.
class SqliteStore::Conn {
  public:
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must never use one
    // Conn at the same time. The writer thread and the reader pool see to that.
    Conn(const std::string& path, bool fullSync) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the message and has to be
            // closed. It is null when SQLite could not allocate it.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("store: cannot open " + path + ": " + msg);
        }
        // Waits up to 10 seconds for a lock held by another connection or process before a
        // statement fails as busy.
        sqlite3_busy_timeout(db_, 10000);
        // With the write-ahead log, readers go on working from the last commit while the writer is
        // busy.
        exec("PRAGMA journal_mode=WAL");
        // FULL syncs the log at every commit. NORMAL syncs less often: a power cut may lose the
        // latest commits but does not corrupt the file.
        exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    }
    // Statements go first, since sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    ~Conn() {
        for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw std::runtime_error(std::string("store: ") + msg);
        }
    }
    sqlite3* db() { return db_; }

    // A prepared statement, reset and cleared when the query object goes away.
    class Query {
      public:
        // Borrows the statement from the cache and does not finalize it. Two live Query objects
        // for the same SQL text on one connection would share a cursor and bindings, so let one go
        // out of scope before making the next. To keep a query, store the result of q() first and
        // bind afterwards: a copy taken from a chained bind() would outlive the temporary that
        // resets the statement.
        Query(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
        ~Query() {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
        // Values fill the ? marks from left to right, starting at 1, so the order of the bind
        // calls must match the SQL. SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument
        // need not outlive the call.
        Query& bind(std::string_view v) {
            sqlite3_bind_text(st_, ++n_, v.data(), int(v.size()), SQLITE_TRANSIENT);
            return *this;
        }
        Query& bind(const char* v) { return bind(std::string_view(v)); }
        Query& bind(const std::string& v) { return bind(std::string_view(v)); }
        Query& bind(int64_t v) {
            sqlite3_bind_int64(st_, ++n_, v);
            return *this;
        }
        Query& bind(double v) {
            sqlite3_bind_double(st_, ++n_, v);
            return *this;
        }
        // True while a row is there.
        bool step() {
            // Anything other than a row or the end, such as a broken constraint or a busy timeout,
            // becomes an exception. Inside write() that exception undoes the caller's whole
            // function.
            int rc = sqlite3_step(st_);
            if (rc == SQLITE_ROW) return true;
            if (rc == SQLITE_DONE) return false;
            lastRc_ = rc;
            fail(db_, "step");
        }
        // For statements that yield no rows: one step carries them out in full.
        void run() { step(); }
        std::string text(int col) {
            // The text is fetched before its length because fetching may convert the value, and
            // the length must be that of the converted form. NULL reads as an empty string, and
            // zero bytes inside the text are kept.
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
            return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
        }
        int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
        double real(int col) { return sqlite3_column_double(st_, col); }
        int lastRc() const { return lastRc_; }

      private:
        sqlite3* db_;
        sqlite3_stmt* st_;
        int n_ = 0;
        int lastRc_ = 0;
    };

    // Statements are cached by the address of their (literal) text.
    Query q(const char* sql) {
        // The key is the pointer, not the characters, so the text must stay at its address,
        // unchanged, for as long as the connection lives. Literals do, and so do the
        // function-level static strings used for the user queries. A temporary string's c_str()
        // could later share its address with different SQL and fetch the wrong statement.
        auto it = stmts_.find(sql);
        if (it == stmts_.end()) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
                SQLITE_OK)
                fail(db_, "prepare");
            it = stmts_.emplace(sql, st).first;
        }
        return Query(db_, it->second);
    }
    // Rows touched by the latest INSERT, UPDATE or DELETE on this connection; read it before
    // running another one.
    int changes() { return sqlite3_changes(db_); }

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> stmts_;
};

// One queued write. It lives on the stack of the thread inside write(), which stays there until
// done is fulfilled, so the queue can hold plain pointers. The writer must not touch an entry
// after fulfilling it.
struct SqliteStore::Pending {
    WriteFn fn;
    std::promise<void> done;
};

// Creates the file with the narrow mode before SQLite opens it, and SQLite gives its log and
// shared-memory files the mode of the main file. The schema is in place before the thread starts,
// and from then on writer_ belongs to that thread.
SqliteStore::SqliteStore(const std::string& path, bool fullSync)
    : path_(path), fullSync_(fullSync) {
    // The file holds password hashes and session data: owner only.
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("store: cannot create " + path);
    ::close(fd);
    writer_ = std::make_unique<Conn>(path, fullSync);
    writer_->exec(kSchema);
    writerThread_ = std::thread([this] { writerLoop(); });
}

// Writes already queued are still carried out: the loop leaves only once the queue is empty, and
// join waits for that. No other thread may be inside read() or write() by the time the members are
// destroyed.
SqliteStore::~SqliteStore() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueCv_.notify_all();
    writerThread_.join();
}

// Takes everything queued so far as one group. While a group commits, new writes pile up and form
// the next one, so ten waiting callers cost one commit rather than ten.
void SqliteStore::writerLoop() {
    for (;;) {
        std::deque<Pending*> batch;
        {
            std::unique_lock lock(queueMutex_);
            queueCv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, nothing left
            // Swapping empties the shared queue at once, so callers can queue again while the
            // group runs without the lock.
            batch.swap(queue_);
        }
        // One transaction (one sync) for the whole group; each write has its own savepoint so a
        // refused one leaves the others.
        std::vector<std::exception_ptr> errors(batch.size());
        std::exception_ptr commitError;
        try {
            // IMMEDIATE takes the write lock up front. A function that reads and then writes
            // therefore cannot find that another process changed the data in between.
            writer_->exec("BEGIN IMMEDIATE");
            for (size_t i = 0; i < batch.size(); ++i) {
                writer_->exec("SAVEPOINT w");
                try {
                    batch[i]->fn(*writer_);
                    writer_->exec("RELEASE w");
                } catch (...) {
                    // Kept under the write's own index, so its caller alone gets the exception.
                    // ROLLBACK TO undoes the changes but leaves the savepoint open, hence the
                    // RELEASE after it.
                    errors[i] = std::current_exception();
                    writer_->exec("ROLLBACK TO w");
                    writer_->exec("RELEASE w");
                }
            }
            writer_->exec("COMMIT");
        } catch (...) {
            commitError = std::current_exception();
            // Called directly with its result ignored: if BEGIN was what failed there is no
            // transaction to roll back, and a throw from here would escape the thread.
            sqlite3_exec(writer_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        // Callers wake after the commit, so a write() that returns has been committed. A failed
        // commit is reported to the whole group, including writes whose own function succeeded.
        for (size_t i = 0; i < batch.size(); ++i) {
            if (commitError)
                batch[i]->done.set_exception(commitError);
            else if (errors[i])
                batch[i]->done.set_exception(errors[i]);
            else
                batch[i]->done.set_value();
        }
    }
}

// Blocks until the group holding fn has ended, and rethrows what fn or the commit threw. fn runs
// on the writer thread, so it may capture the caller's locals by reference. It must not call
// write() itself: the writer would wait for itself forever.
void SqliteStore::write(WriteFn fn) {
    Pending p{std::move(fn), {}};
    auto fut = p.done.get_future();
    {
        std::lock_guard lock(queueMutex_);
        // Once closing has begun the loop may already have ended, and a queued write would then
        // wait without end.
        if (stopping_) throw std::runtime_error("store: closing");
        queue_.push_back(&p);
    }
    queueCv_.notify_one();
    fut.get();
}

template <class F>
auto SqliteStore::read(F&& fn) {
    // Takes the most recently returned connection, or opens a new one outside the lock when none
    // is free. The pool thus grows to the highest number of simultaneous reads and keeps those
    // connections until the store closes.
    std::unique_ptr<Conn> conn;
    {
        std::lock_guard lock(readersMutex_);
        if (!readers_.empty()) {
            conn = std::move(readers_.back());
            readers_.pop_back();
        }
    }
    if (!conn) conn = std::make_unique<Conn>(path_, fullSync_);
    // Returns the connection even when fn throws. It is declared after conn so that it is
    // destroyed first, while conn still holds the connection; fn's own queries are gone by then,
    // so the statements go back reset.
    struct Return {
        SqliteStore* self;
        std::unique_ptr<Conn>& conn;
        ~Return() {
            std::lock_guard lock(self->readersMutex_);
            self->readers_.push_back(std::move(conn));
        }
    } giveBack{this, conn};
    return fn(*conn);
}

// ---- users

namespace {
// userFrom reads these columns by position, so the two must change together.
const char* kUserCols =
    "uid, email, password_hash, display_name, photo_url, phone_number, provider_id, "
    "email_verified, created_at";

UserRecord userFrom(SqliteStore::Conn::Query& q) {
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
    return u;
}

// Expects sid, uid, refresh_hash, created_at, auth_time, expires_at, revoked, in the order both
// session queries select them.
SessionRecord sessionFrom(SqliteStore::Conn::Query& q) {
    SessionRecord s;
    s.sid = q.text(0);
    s.uid = q.text(1);
    s.refreshHash = q.text(2);
    s.createdAt = q.integer(3);
    s.authTime = q.integer(4);
    s.expiresAt = q.integer(5);
    s.revoked = q.integer(6) != 0;
    return s;
}
}  // namespace

// False means the email is taken. Check and insert share one write function, so two sign-ups with
// the same address cannot both pass the check. A repeated uid is not checked for and throws from
// the primary key.
bool SqliteStore::createUser(const UserRecord& u) {
    bool created = false;
    write([&](Conn& c) {
        {
            auto q = c.q("SELECT 1 FROM users WHERE email = ?");
            if (q.bind(u.email).step()) return;
        }
        c.q("INSERT INTO users(uid, email, password_hash, display_name, photo_url, phone_number, "
            "provider_id, email_verified, created_at) VALUES(?,?,?,?,?,?,?,?,?)")
            .bind(u.uid)
            .bind(u.email)
            .bind(u.passwordHash)
            .bind(u.displayName)
            .bind(u.photoUrl)
            .bind(u.phoneNumber)
            .bind(u.providerId)
            .bind(int64_t(u.emailVerified))
            .bind(u.createdAt)
            .run();
        created = true;
    });
    return created;
}

std::optional<UserRecord> SqliteStore::userById(std::string_view uid) {
    // Static so that the text is built once and keeps the fixed address that the statement cache
    // relies on.
    static const std::string sql = std::string("SELECT ") + kUserCols + " FROM users WHERE uid = ?";
    return read([&](Conn& c) -> std::optional<UserRecord> {
        auto q = c.q(sql.c_str());
        if (!q.bind(uid).step()) return std::nullopt;
        return userFrom(q);
    });
}

std::optional<UserRecord> SqliteStore::userByEmail(std::string_view email) {
    static const std::string sql =
        std::string("SELECT ") + kUserCols + " FROM users WHERE email = ?";
    return read([&](Conn& c) -> std::optional<UserRecord> {
        auto q = c.q(sql.c_str());
        if (!q.bind(email).step()) return std::nullopt;
        return userFrom(q);
    });
}

// Replaces every column but uid and created_at, so pass a complete record. An unknown uid changes
// nothing and raises no error; an email that belongs to another user breaks the UNIQUE rule and
// throws.
void SqliteStore::saveUser(const UserRecord& u) {
    write([&](Conn& c) {
        c.q("UPDATE users SET email = ?, password_hash = ?, display_name = ?, photo_url = ?, "
            "phone_number = ?, provider_id = ?, email_verified = ? WHERE uid = ?")
            .bind(u.email)
            .bind(u.passwordHash)
            .bind(u.displayName)
            .bind(u.photoUrl)
            .bind(u.phoneNumber)
            .bind(u.providerId)
            .bind(int64_t(u.emailVerified))
            .bind(u.uid)
            .run();
    });
}

// The uid settles the order of users created at the same time, which keeps the listing stable.
std::vector<UserRecord> SqliteStore::users() {
    static const std::string sql =
        std::string("SELECT ") + kUserCols + " FROM users ORDER BY created_at, uid";
    return read([&](Conn& c) {
        std::vector<UserRecord> out;
        auto q = c.q(sql.c_str());
        while (q.step()) out.push_back(userFrom(q));
        return out;
    });
}

// ---- sessions

void SqliteStore::createSession(const SessionRecord& s) {
    write([&](Conn& c) {
        c.q("INSERT INTO sessions(sid, uid, refresh_hash, created_at, auth_time, expires_at, "
            "revoked) VALUES(?,?,?,?,?,?,?)")
            .bind(s.sid)
            .bind(s.uid)
            .bind(s.refreshHash)
            .bind(s.createdAt)
            .bind(s.authTime)
            .bind(s.expiresAt)
            .bind(int64_t(s.revoked))
            .run();
    });
}

// Expired and revoked sessions are returned too, here and in sessionByRefreshHash; callers have to
// check expiresAt and revoked.
std::optional<SessionRecord> SqliteStore::sessionById(std::string_view sid) {
    return read([&](Conn& c) -> std::optional<SessionRecord> {
        auto q =
            c.q("SELECT sid, uid, refresh_hash, created_at, auth_time, expires_at, revoked FROM "
                "sessions WHERE sid = ?");
        if (!q.bind(sid).step()) return std::nullopt;
        return sessionFrom(q);
    });
}

std::optional<SessionRecord> SqliteStore::sessionByRefreshHash(std::string_view hash) {
    return read([&](Conn& c) -> std::optional<SessionRecord> {
        auto q =
            c.q("SELECT sid, uid, refresh_hash, created_at, auth_time, expires_at, revoked FROM "
                "sessions WHERE refresh_hash = ?");
        if (!q.bind(hash).step()) return std::nullopt;
        return sessionFrom(q);
    });
}

void SqliteStore::setSessionAuthTime(std::string_view sid, int64_t authTime) {
    write([&](Conn& c) {
        c.q("UPDATE sessions SET auth_time = ? WHERE sid = ?").bind(authTime).bind(sid).run();
    });
}

// The row is kept and marked, so a later lookup can still tell a revoked session from an unknown
// one.
void SqliteStore::revokeSession(std::string_view sid) {
    write([&](Conn& c) { c.q("UPDATE sessions SET revoked = 1 WHERE sid = ?").bind(sid).run(); });
}

void SqliteStore::revokeUserSessions(std::string_view uid) {
    write([&](Conn& c) { c.q("UPDATE sessions SET revoked = 1 WHERE uid = ?").bind(uid).run(); });
}

// ---- action codes

void SqliteStore::createActionCode(std::string_view hash, std::string_view uid,
                                   std::string_view kind, int64_t expiresAt) {
    write([&](Conn& c) {
        c.q("INSERT INTO action_codes(code_hash, uid, kind, expires_at) VALUES(?,?,?,?)")
            .bind(hash)
            .bind(uid)
            .bind(kind)
            .bind(expiresAt)
            .run();
    });
}

// Reads and deletes in one write function, so of two requests bringing the same code just one gets
// the uid. A code of another kind is left in place and gives nullopt.
std::optional<std::string> SqliteStore::consumeActionCode(std::string_view hash,
                                                          std::string_view kind, int64_t now) {
    std::optional<std::string> uid;
    write([&](Conn& c) {
        {
            auto q =
                c.q("SELECT uid, expires_at FROM action_codes WHERE code_hash = ? AND kind = ?");
            if (!q.bind(hash).bind(kind).step()) return;
            // The moment of expiry already counts as expired: with expires_at 100 the code works
            // at 99 and not at 100. An expired code is deleted below all the same.
            if (q.integer(1) > now) uid = q.text(0);
        }
        c.q("DELETE FROM action_codes WHERE code_hash = ?").bind(hash).run();
    });
    return uid;
}

// ---- failures

FailureState SqliteStore::failures(std::string_view key) {
    return read([&](Conn& c) {
        FailureState f;
        auto q = c.q("SELECT count, window_start, locked_until FROM failures WHERE key = ?");
        if (q.bind(key).step()) {
            f.count = int(q.integer(0));
            f.windowStart = q.integer(1);
            f.lockedUntil = q.integer(2);
        }
        return f;
    });
}

// Counts one failure in a window that starts with the first of them, and returns the new state.
// With 3 failures allowed in 60 seconds and a lock of 300, failures at 1000, 1020 and 1030 count
// 1, 2, 3, and the last sets lockedUntil to 1330. An existing lock is not checked here, so callers
// compare lockedUntil with the time themselves.
FailureState SqliteStore::recordFailure(std::string_view key, int64_t now, int64_t windowSeconds,
                                        int maxFailures, int64_t lockSeconds) {
    FailureState f;
    write([&](Conn& c) {
        f = {};
        {
            auto q = c.q("SELECT count, window_start, locked_until FROM failures WHERE key = ?");
            if (q.bind(key).step()) {
                f.count = int(q.integer(0));
                f.windowStart = q.integer(1);
                f.lockedUntil = q.integer(2);
            }
        }
        // An elapsed window starts afresh, but lockedUntil is carried over, so a lock longer than
        // the window survives.
        if (now - f.windowStart >= windowSeconds) {
            f.count = 0;
            f.windowStart = now;
        }
        f.count++;
        if (f.count >= maxFailures) {
            f.lockedUntil = now + lockSeconds;
            // Counting restarts with the lock, so after it ends the full number of failures is
            // needed for another one.
            f.count = 0;
            f.windowStart = now;
        }
        c.q("INSERT INTO failures(key, count, window_start, locked_until) VALUES(?,?,?,?) "
            "ON CONFLICT(key) DO UPDATE SET count = excluded.count, "
            "window_start = excluded.window_start, locked_until = excluded.locked_until")
            .bind(key)
            .bind(int64_t(f.count))
            .bind(f.windowStart)
            .bind(f.lockedUntil)
            .run();
    });
    return f;
}

void SqliteStore::clearFailures(std::string_view key) {
    write([&](Conn& c) { c.q("DELETE FROM failures WHERE key = ?").bind(key).run(); });
}

// ---- nodes

std::optional<std::string> SqliteStore::readNode(std::string_view key) {
    return read([&](Conn& c) -> std::optional<std::string> {
        auto q = c.q("SELECT json FROM nodes WHERE key = ?");
        if (!q.bind(key).step()) return std::nullopt;
        return q.text(0);
    });
}

// Read, decide and write as one step: fn gets the current JSON, or nullopt when there is none, and
// no other write can come between. A non-empty error is returned and leaves the node alone; a
// value replaces the node; no value deletes it. fn runs on the writer thread, so it should be
// quick and must not write to the store.
std::string SqliteStore::updateNode(
    std::string_view key, const std::function<NodeUpdate(const std::optional<std::string>&)>& fn) {
    std::string error;
    write([&](Conn& c) {
        std::optional<std::string> current;
        {
            auto q = c.q("SELECT json FROM nodes WHERE key = ?");
            if (q.bind(key).step()) current = q.text(0);
        }
        NodeUpdate u = fn(current);
        error = u.error;
        if (!error.empty()) return;
        if (u.value)
            c.q("INSERT INTO nodes(key, json) VALUES(?, ?) "
                "ON CONFLICT(key) DO UPDATE SET json = excluded.json")
                .bind(key)
                .bind(*u.value)
                .run();
        else if (current)
            c.q("DELETE FROM nodes WHERE key = ?").bind(key).run();
    });
    return error;
}

// ---- config

namespace {
// Must run inside the same write as the config change, so that no reader sees new values under an
// old version. The first change stores 1, the next 2.
void bumpConfigVersion(SqliteStore::Conn& c) {
    c.q("INSERT INTO meta(key, value) VALUES('config_version', 1) "
        "ON CONFLICT(key) DO UPDATE SET value = value + 1")
        .run();
}
}  // namespace

// Raises the version even when the stored type and value were already the same.
void SqliteStore::setConfig(const ConfigEntry& e) {
    write([&](Conn& c) {
        c.q("INSERT INTO config(key, type, value) VALUES(?,?,?) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value")
            .bind(e.key)
            .bind(e.type)
            .bind(e.value)
            .run();
        bumpConfigVersion(c);
    });
}

bool SqliteStore::deleteConfig(std::string_view key) {
    bool removed = false;
    write([&](Conn& c) {
        c.q("DELETE FROM config WHERE key = ?").bind(key).run();
        // Taken before the version bump, which would replace the count. Deleting an unknown key
        // leaves the version as it was.
        removed = c.changes() > 0;
        if (removed) bumpConfigVersion(c);
    });
    return removed;
}

ConfigSnapshot SqliteStore::config() {
    return read([&](Conn& c) {
        // One read transaction so the version matches the values.
        c.exec("BEGIN");
        ConfigSnapshot s;
        // An error must end the transaction before the connection goes back to the pool, or the
        // next config() to borrow it would fail at BEGIN.
        try {
            {
                auto q = c.q("SELECT value FROM meta WHERE key = 'config_version'");
                if (q.step()) s.version = q.integer(0);
            }
            auto q = c.q("SELECT key, type, value FROM config ORDER BY key");
            while (q.step()) s.entries.push_back({q.text(0), q.text(1), q.text(2)});
        } catch (...) {
            c.exec("ROLLBACK");
            throw;
        }
        c.exec("COMMIT");
        return s;
    });
}

// ---- forms

void SqliteStore::addFormRow(const FormRow& row) {
    // Stored as an array of [name, value] pairs, not as an object, so that order and repeated
    // names survive.
    nlohmann::json fields = nlohmann::json::array();
    for (auto& [k, v] : row.fields) fields.push_back({k, v});
    // Bytes that are not valid UTF-8 become replacement characters; by default dump would throw
    // and the form would be lost.
    std::string text = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    write([&](Conn& c) {
        c.q("INSERT INTO forms(form, created_at, fields) VALUES(?,?,?)")
            .bind(row.form)
            .bind(row.createdAt)
            .bind(text)
            .run();
    });
}

std::vector<FormRow> SqliteStore::formRows(std::string_view form) {
    return read([&](Conn& c) {
        std::vector<FormRow> out;
        auto q =
            c.q("SELECT id, form, created_at, fields FROM forms WHERE ? = '' OR form = ? "
                "ORDER BY id");
        // The two ? marks are separate parameters, so the name is bound twice.
        q.bind(form).bind(form);
        while (q.step()) {
            FormRow r;
            r.id = q.integer(0);
            r.form = q.text(1);
            r.createdAt = q.integer(2);
            // Parsed without exceptions: text that is not JSON gives a row with no fields, and an
            // entry that is not a pair of strings is skipped, so one bad row does not stop the
            // listing.
            auto fields = nlohmann::json::parse(q.text(3), nullptr, false);
            if (fields.is_array())
                for (auto& p : fields)
                    if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string())
                        r.fields.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
            out.push_back(std::move(r));
        }
        return out;
    });
}

// ---- outbox

int64_t SqliteStore::addMail(const Mail& m) {
    int64_t id = 0;
    write([&](Conn& c) {
        c.q("INSERT INTO outbox(created_at, kind, recipient, language, subject, body) "
            "VALUES(?,?,?,?,?,?)")
            .bind(m.createdAt)
            .bind(m.kind)
            .bind(m.recipient)
            .bind(m.language)
            .bind(m.subject)
            .bind(m.body)
            .run();
        // Read inside the write function, because a later insert in the same group would change
        // it.
        id = sqlite3_last_insert_rowid(c.db());
    });
    return id;
}

void SqliteStore::markMailSent(int64_t id, int64_t when) {
    write([&](Conn& c) {
        c.q("UPDATE outbox SET sent_at = ? WHERE id = ?").bind(when).bind(id).run();
    });
}

std::vector<Mail> SqliteStore::mails() {
    return read([&](Conn& c) {
        std::vector<Mail> out;
        auto q =
            c.q("SELECT id, created_at, kind, recipient, language, subject, body, sent_at FROM "
                "outbox ORDER BY id");
        while (q.step()) {
            Mail m;
            m.id = q.integer(0);
            m.createdAt = q.integer(1);
            m.kind = q.text(2);
            m.recipient = q.text(3);
            m.language = q.text(4);
            m.subject = q.text(5);
            m.body = q.text(6);
            m.sentAt = q.integer(7);
            out.push_back(std::move(m));
        }
        return out;
    });
}

// ---- games service

void SqliteStore::createGamesPlayer(const GamesPlayer& p) {
    write([&](Conn& c) {
        c.q("INSERT INTO games_players(player_id, display_name, secret_hash, created_at) "
            "VALUES(?,?,?,?)")
            .bind(p.playerId)
            .bind(p.displayName)
            .bind(p.secretHash)
            .bind(p.createdAt)
            .run();
    });
}

std::optional<GamesPlayer> SqliteStore::gamesPlayer(std::string_view playerId) {
    return read([&](Conn& c) -> std::optional<GamesPlayer> {
        auto q =
            c.q("SELECT player_id, display_name, secret_hash, created_at FROM games_players "
                "WHERE player_id = ?");
        if (!q.bind(playerId).step()) return std::nullopt;
        return GamesPlayer{q.text(0), q.text(1), q.text(2), q.integer(3)};
    });
}

namespace {
// The rank is one more than the number of strictly higher scores, so 90, 80, 80, 70 rank 1, 2, 2,
// 4. topScores has to give the same ranks.
const char* kPlayerScoreSql =
    "SELECT s.player_id, p.display_name, s.score, s.achieved_at, "
    "(SELECT COUNT(*) FROM games_scores b WHERE b.leaderboard = s.leaderboard "
    "AND b.score > s.score) + 1 "
    "FROM games_scores s JOIN games_players p ON p.player_id = s.player_id "
    "WHERE s.leaderboard = ? AND s.player_id = ?";

// Takes the connection as a parameter so that submitScore can call it inside its own write and see
// the row it has just stored. ScoreEntry wants the rank before the time, hence column 4 before
// column 3.
std::optional<ScoreEntry> playerScoreOn(SqliteStore::Conn& c, std::string_view leaderboard,
                                        std::string_view playerId) {
    auto q = c.q(kPlayerScoreSql);
    if (!q.bind(leaderboard).bind(playerId).step()) return std::nullopt;
    return ScoreEntry{q.text(0), q.text(1), q.integer(2), q.integer(4), q.integer(3)};
}
}  // namespace

// Keeps a player's best score and returns that, not the one submitted: 70 after a best of 80 gives
// back 80. An equal score changes nothing either, so the earlier time stays and keeps its place
// among ties.
ScoreEntry SqliteStore::submitScore(std::string_view leaderboard, std::string_view playerId,
                                    int64_t score, int64_t now) {
    ScoreEntry entry;
    write([&](Conn& c) {
        c.q("INSERT INTO games_scores(leaderboard, player_id, score, achieved_at) "
            "VALUES(?,?,?,?) ON CONFLICT(leaderboard, player_id) DO UPDATE SET "
            "score = excluded.score, achieved_at = excluded.achieved_at "
            "WHERE excluded.score > games_scores.score")
            .bind(leaderboard)
            .bind(playerId)
            .bind(score)
            .bind(now)
            .run();
        auto e = playerScoreOn(c, leaderboard, playerId);
        // The join finds no row for an unknown player. Throwing rolls back to the savepoint, which
        // also removes the score just inserted.
        if (!e) throw std::runtime_error("store: the games player does not exist");
        entry = *e;
    });
    return entry;
}

// Ties go to the earlier score, then to the player id. Ranks follow from the position: after 90,
// 80, 80 the list holds three entries, so a 70 gets rank 4.
std::vector<ScoreEntry> SqliteStore::topScores(std::string_view leaderboard, int limit) {
    return read([&](Conn& c) {
        std::vector<ScoreEntry> out;
        auto q =
            c.q("SELECT s.player_id, p.display_name, s.score, s.achieved_at "
                "FROM games_scores s JOIN games_players p ON p.player_id = s.player_id "
                "WHERE s.leaderboard = ? ORDER BY s.score DESC, s.achieved_at, s.player_id "
                "LIMIT ?");
        q.bind(leaderboard).bind(int64_t(limit));
        while (q.step()) {
            ScoreEntry e{q.text(0), q.text(1), q.integer(2), 0, q.integer(3)};
            // Equal scores share the rank of the first of them.
            e.rank = !out.empty() && out.back().score == e.score ? out.back().rank
                                                                 : int64_t(out.size()) + 1;
            out.push_back(std::move(e));
        }
        return out;
    });
}

std::optional<ScoreEntry> SqliteStore::playerScore(std::string_view leaderboard,
                                                   std::string_view playerId) {
    return read([&](Conn& c) { return playerScoreOn(c, leaderboard, playerId); });
}

int64_t SqliteStore::scoreCount(std::string_view leaderboard) {
    return read([&](Conn& c) {
        auto q = c.q("SELECT COUNT(*) FROM games_scores WHERE leaderboard = ?");
        return q.bind(leaderboard).step() ? q.integer(0) : 0;
    });
}

// A leaderboard exists through its scores, so one that nobody has scored on is not listed.
std::vector<LeaderboardInfo> SqliteStore::leaderboards() {
    return read([&](Conn& c) {
        std::vector<LeaderboardInfo> out;
        auto q =
            c.q("SELECT leaderboard, COUNT(*), MAX(score) FROM games_scores GROUP BY leaderboard "
                "ORDER BY leaderboard");
        while (q.step()) out.push_back({q.text(0), q.integer(1), q.integer(2)});
        return out;
    });
}

// Ids that already exist keep their title and target, so the same list can be added again without
// undoing setAchievementTarget. The list goes in as a whole or, on an error, not at all.
void SqliteStore::addAchievements(const std::vector<AchievementDef>& defs) {
    write([&](Conn& c) {
        for (auto& d : defs)
            c.q("INSERT INTO games_achievements(id, title, target) VALUES(?,?,?) "
                "ON CONFLICT(id) DO NOTHING")
                .bind(d.id)
                .bind(d.title)
                .bind(d.target)
                .run();
    });
}

// An unknown id is created with the id as its title; a known one keeps its title.
void SqliteStore::setAchievementTarget(std::string_view id, double target, int64_t now) {
    write([&](Conn& c) {
        c.q("INSERT INTO games_achievements(id, title, target) VALUES(?,?,?) "
            "ON CONFLICT(id) DO UPDATE SET target = excluded.target")
            .bind(id)
            .bind(id)
            .bind(target)
            .run();
        // Unlocks players who had already come far enough: if the target drops from 100 to 50,
        // someone at 60 is unlocked now. Raising the target locks nobody again, since rows with an
        // unlock time are not touched.
        c.q("UPDATE games_progress SET unlocked_at = ? "
            "WHERE achievement = ? AND unlocked_at = 0 AND progress >= ?")
            .bind(now)
            .bind(id)
            .bind(target)
            .run();
    });
}

std::vector<AchievementInfo> SqliteStore::achievements() {
    return read([&](Conn& c) {
        std::vector<AchievementInfo> out;
        auto q =
            c.q("SELECT a.id, a.title, a.target, (SELECT COUNT(*) FROM games_progress p WHERE "
                "p.achievement = a.id AND p.unlocked_at > 0) FROM games_achievements a "
                "ORDER BY a.rowid");
        while (q.step()) out.push_back({{q.text(0), q.text(1), q.real(2)}, q.integer(3)});
        return out;
    });
}

// Progress is the highest value reported, not a sum: 20 after 30 leaves 30. An unknown achievement
// gives nullopt and stores nothing.
std::optional<AchievementState> SqliteStore::reportProgress(std::string_view id,
                                                            std::string_view playerId,
                                                            double progress, int64_t now) {
    std::optional<AchievementState> state;
    write([&](Conn& c) {
        AchievementState s;
        {
            auto q = c.q("SELECT id, title, target FROM games_achievements WHERE id = ?");
            if (!q.bind(id).step()) return;
            s.def = {q.text(0), q.text(1), q.real(2)};
        }
        {
            auto q =
                c.q("SELECT progress, unlocked_at FROM games_progress "
                    "WHERE achievement = ? AND player_id = ?");
            if (q.bind(id).bind(playerId).step()) {
                s.progress = q.real(0);
                s.unlockedAt = q.integer(1);
            }
        }
        s.progress = std::max(s.progress, progress);
        // newlyUnlocked is set just by the report that first reaches the target; later ones find
        // unlockedAt filled in. The time is at least 1 because 0 stands for locked.
        if (!s.unlockedAt && s.progress >= s.def.target) {
            s.unlockedAt = std::max<int64_t>(now, 1);
            s.newlyUnlocked = true;
        }
        c.q("INSERT INTO games_progress(achievement, player_id, progress, unlocked_at) "
            "VALUES(?,?,?,?) ON CONFLICT(achievement, player_id) DO UPDATE SET "
            "progress = excluded.progress, unlocked_at = excluded.unlocked_at")
            .bind(id)
            .bind(playerId)
            .bind(s.progress)
            .bind(s.unlockedAt)
            .run();
        state = s;
    });
    return state;
}

// Lists every achievement, with zeros where the player has no progress. The player is matched in
// the join condition; in a WHERE clause it would drop those rows.
std::vector<AchievementState> SqliteStore::playerAchievements(std::string_view playerId) {
    return read([&](Conn& c) {
        std::vector<AchievementState> out;
        auto q =
            c.q("SELECT a.id, a.title, a.target, COALESCE(p.progress, 0), "
                "COALESCE(p.unlocked_at, 0) FROM games_achievements a LEFT JOIN games_progress p "
                "ON p.achievement = a.id AND p.player_id = ? ORDER BY a.rowid");
        q.bind(playerId);
        while (q.step()) {
            AchievementState s;
            s.def = {q.text(0), q.text(1), q.real(2)};
            s.progress = q.real(3);
            s.unlockedAt = q.integer(4);
            out.push_back(std::move(s));
        }
        return out;
    });
}

// Whatever follows the seven characters of "sqlite:" is the file path, so "sqlite:data/app.db"
// opens data/app.db. Another scheme or a missing path throws, as does a file that cannot be
// opened.
std::unique_ptr<Store> openStore(const std::string& url, bool fullSync) {
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.empty()) throw std::runtime_error("store: sqlite: needs a file path");
        return std::make_unique<SqliteStore>(path, fullSync);
    }
    throw std::runtime_error("store: unsupported store '" + url + "' (use sqlite:PATH)");
}

}  // namespace quillo::server
