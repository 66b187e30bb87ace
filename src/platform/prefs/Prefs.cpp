/*
 * Keeps typed preferences in one SQLite table, one row per key with the kind of its value. Each
 * public call takes the mutex, asks current() for the store and runs a prepared statement on it,
 * so the statements are never used by two calls at once. open() swaps in a file store and close()
 * drops whichever is there; the next call that needs a store then builds an empty in-memory one.
 * Failed writes are logged rather than returned.
 */
#include "platform/prefs/Prefs.h"

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"

namespace qe {
namespace {

// These numbers are written to the kind column, so renumbering them would make existing files read
// back with the wrong types.
enum Kind : int { kInt = 0, kFloat = 1, kText = 2 };

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// A connection with its statements prepared once.
class Store {
  public:
    // Statements are finalized by hand because members are destroyed only after this body, which
    // would be after the connection was closed.
    ~Store() {
        get_.reset();
        set_.reset();
        del_.reset();
        clear_.reset();
        all_.reset();
        if (db_) sqlite3_close_v2(db_);
    }

    // Returns an error text, empty on success.
    std::string open(const std::string& path) {
        // An empty path means a private in-memory database. Prefs::open() turns empty paths away,
        // so only current() asks for this.
        const bool memory = path.empty();
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (memory) flags |= SQLITE_OPEN_MEMORY;
        // SQLite usually hands back a connection even when opening fails, and the message is read
        // from it. A null one means it could not be allocated. The destructor closes it in either
        // case.
        if (sqlite3_open_v2(memory ? ":memory:" : path.c_str(), &db_, flags, nullptr) != SQLITE_OK)
            return db_ ? sqlite3_errmsg(db_) : "out of memory";
        path_ = path;
        // Waits up to 5 seconds for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(db_, 5000);
        if (!memory) {
            // WAL keeps the main file consistent at every instant; FULL syncs the log on each
            // commit so a write survives a power cut as well as a killed process.
#ifdef __EMSCRIPTEN__
            // The page's file system has no shared memory: one connection holds the file.
            if (!exec("PRAGMA locking_mode=EXCLUSIVE")) return error();
#endif
            if (queryText("PRAGMA journal_mode=WAL") != "wal")
                return "cannot enable WAL: " + error();
            if (!exec("PRAGMA synchronous=FULL")) return error();
        }
        // The value column has no declared type, so SQLite keeps an integer, real or text just as
        // it was bound.
        if (!exec("CREATE TABLE IF NOT EXISTS prefs ("
                  "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)"))
            return error();
        // The chain stops at the first statement that fails, so error() still describes that one.
        if (!prepare(get_, "SELECT kind, value FROM prefs WHERE key = ?1") ||
            !prepare(
                set_,
                "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value") ||
            !prepare(del_, "DELETE FROM prefs WHERE key = ?1") ||
            !prepare(clear_, "DELETE FROM prefs") ||
            !prepare(all_, "SELECT key, kind, value FROM prefs ORDER BY key"))
            return error();
        return {};
    }

    const std::string& path() const {
        return path_;
    }

    // Runs fn on the row of `key` (kind, statement) if there is one.
    template <class F>
    void lookup(const std::string& key, F&& fn) {
        // Reset runs after fn returns, so the row is valid only inside fn, which must copy out
        // what it wants to keep.
        Reset r{get_.get()};
        bindKey(get_.get(), key);
        if (sqlite3_step(get_.get()) == SQLITE_ROW)
            fn(sqlite3_column_int(get_.get(), 0), get_.get());
    }

    // bindValue receives the statement and the index 3 of the value parameter. An existing row
    // gets both a new kind and a new value, so a key may change type from one set to the next.
    template <class Bind>
    void write(const std::string& key, Kind kind, Bind&& bindValue) {
        Reset r{set_.get()};
        bindKey(set_.get(), key);
        sqlite3_bind_int(set_.get(), 2, kind);
        bindValue(set_.get(), 3);
        step(set_.get(), "write " + key);
    }

    void remove(const std::string& key) {
        Reset r{del_.get()};
        bindKey(del_.get(), key);
        // Deleting an absent key also ends in SQLITE_DONE, so it is not logged as a failure.
        step(del_.get(), "delete " + key);
    }

    void removeAll() {
        Reset r{clear_.get()};
        step(clear_.get(), "delete all");
    }

    void checkpoint() {
        // A passive checkpoint copies what it can without waiting for other readers or writers.
        // The in-memory store has no log to fold back.
        if (!path_.empty())
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    std::vector<PrefEntry> entries() {
        std::vector<PrefEntry> out;
        Reset r{all_.get()};
        while (sqlite3_step(all_.get()) == SQLITE_ROW) {
            PrefEntry e;
            e.key = columnText(all_.get(), 0);
            switch (sqlite3_column_int(all_.get(), 1)) {
                case kInt:
                    e.value = int(sqlite3_column_int64(all_.get(), 2));
                    break;
                case kFloat:
                    e.value = columnFloat(all_.get(), 2);
                    break;
                default:
                    e.value = columnText(all_.get(), 2);
                    break;
            }
            out.push_back(std::move(e));
        }
        return out;
    }

    // The text is fetched before its byte count because fetching may convert the value and change
    // its length. Using the count keeps embedded NUL characters; a NULL column gives an empty
    // string.
    static std::string columnText(sqlite3_stmt* s, int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
        return p ? std::string(p, size_t(sqlite3_column_bytes(s, col))) : std::string();
    }
    static float columnFloat(sqlite3_stmt* s, int col) {
        // SQLite stores NaN as NULL.
        if (sqlite3_column_type(s, col) == SQLITE_NULL) return std::nanf("");
        // Floats were widened to double when written, so narrowing gives back the same number.
        return float(sqlite3_column_double(s, col));
    }

  private:
    // Readies a shared statement for its next use on every way out of a method. Resetting alone
    // would leave the old key and value bound.
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    };

    std::string error() const {
        return sqlite3_errmsg(db_);
    }

    bool exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    std::string queryText(const char* sql) {
        Stmt s;
        if (!prepare(s, sql) || sqlite3_step(s.get()) != SQLITE_ROW) return {};
        return columnText(s.get(), 0);
    }

    // Leaves out untouched on failure. The persistent flag tells SQLite that the statement will be
    // kept for a long time.
    bool prepare(Stmt& out, const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            return false;
        out.reset(s);
        return true;
    }

    static void bindKey(sqlite3_stmt* s, const std::string& key) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string need not outlive
        // the call.
        sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    }

    void step(sqlite3_stmt* s, const std::string& what) {
        int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) Log::error("prefs: " + what + " failed: " + sqlite3_errstr(rc));
    }

    sqlite3* db_ = nullptr;
    std::string path_;
    Stmt get_, set_, del_, clear_, all_;
};

// A null store means none has been opened yet or the last one was closed.
struct State {
    std::mutex m;
    std::unique_ptr<Store> store;
};

// Built on first use, so it does not depend on the order in which static objects of different
// files are initialised.
State& state() {
    static State s;
    return s;
}

// The current store, opening the in-memory one on first use. Caller holds the mutex.
Store& current() {
    auto& s = state();
    if (!s.store) {
        auto mem = std::make_unique<Store>();
        std::string err = mem->open({});
        if (!err.empty()) Log::error("prefs: cannot create the in-memory store: " + err);
        s.store = std::move(mem);
    }
    return *s.store;
}

}  // namespace

bool Prefs::open(const std::string& path) {
    // The file is opened before the mutex is taken, so slow disk work does not hold up other
    // callers. On failure the current store stays in place.
    auto file = std::make_unique<Store>();
    std::string err = path.empty() ? "no path given" : file->open(path);
    auto& s = state();
    std::lock_guard lock(s.m);
    if (!err.empty()) {
        Log::error("prefs: cannot open " + path + ": " + err);
        return false;
    }
    // Replaces the old store, which closes its connection. Values held in memory until now are not
    // carried over to the file.
    s.store = std::move(file);
    return true;
}

void Prefs::close() {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.store.reset();
}

std::string Prefs::path() {
    std::lock_guard lock(state().m);
    return current().path();
}

int Prefs::getInt(const std::string& key, int def) {
    std::lock_guard lock(state().m);
    int out = def;
    current().lookup(key, [&](int kind, sqlite3_stmt* s) {
        // The kind must match exactly and nothing is converted: after setFloat("x", 1.5f),
        // getInt("x", 7) returns 7.
        if (kind == kInt) out = int(sqlite3_column_int64(s, 1));
    });
    return out;
}

float Prefs::getFloat(const std::string& key, float def) {
    std::lock_guard lock(state().m);
    float out = def;
    current().lookup(key, [&](int kind, sqlite3_stmt* s) {
        if (kind == kFloat) out = Store::columnFloat(s, 1);
    });
    return out;
}

std::string Prefs::getString(const std::string& key, const std::string& def) {
    std::lock_guard lock(state().m);
    std::string out = def;
    current().lookup(key, [&](int kind, sqlite3_stmt* s) {
        if (kind == kText) out = Store::columnText(s, 1);
    });
    return out;
}

void Prefs::setInt(const std::string& key, int value) {
    std::lock_guard lock(state().m);
    current().write(key, kInt, [&](sqlite3_stmt* s, int i) { sqlite3_bind_int64(s, i, value); });
}

void Prefs::setFloat(const std::string& key, float value) {
    std::lock_guard lock(state().m);
    current().write(key, kFloat, [&](sqlite3_stmt* s, int i) { sqlite3_bind_double(s, i, value); });
}

void Prefs::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(state().m);
    current().write(key, kText, [&](sqlite3_stmt* s, int i) {
        sqlite3_bind_text(s, i, value.data(), int(value.size()), SQLITE_TRANSIENT);
    });
}

bool Prefs::hasKey(const std::string& key) {
    std::lock_guard lock(state().m);
    bool found = false;
    // Finding a row is enough, so a key counts whatever its kind.
    current().lookup(key, [&](int, sqlite3_stmt*) { found = true; });
    return found;
}

void Prefs::deleteKey(const std::string& key) {
    std::lock_guard lock(state().m);
    current().remove(key);
}

void Prefs::deleteAll() {
    std::lock_guard lock(state().m);
    current().removeAll();
}

void Prefs::save() {
    std::lock_guard lock(state().m);
    current().checkpoint();
}

std::vector<PrefEntry> Prefs::entries() {
    std::lock_guard lock(state().m);
    return current().entries();
}

namespace {
// Registers close() for the Services stage of a process reset, so no open file or stored value
// carries over.
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::Services, "preferences", [] { Prefs::close(); });
}  // namespace

}  // namespace qe
