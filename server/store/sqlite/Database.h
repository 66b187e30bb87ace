#pragma once
// SQLite plumbing shared by every concern of the SQLite store: connections with cached prepared
// statements, one writer thread that commits queued writes in groups (one sync for many
// requests), a bounded pool of reader connections, and a thread that checkpoints the WAL. WAL
// mode lets the readers run beside the writer; the file is read through a memory map.
//
// With full sync a group is answered once a sync of the WAL that began after its commit is
// done. The syncs run on a thread of their own, so the writer goes on with the next group while
// the disk takes the last: a group's commit is seen by readers a sync before it is answered.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quillo::server::sqlite {

[[noreturn]] void fail(sqlite3* db, const char* what);

// A prepared statement in use: binds in order, steps, reads columns; reset and cleared when it
// goes away.
class Query {
  public:
    Query(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
    ~Query() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(std::string_view v) {
        sqlite3_bind_text(st_, ++n_, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(const char* v) { return bind(std::string_view(v)); }
    // NULL for an empty text (columns where NULL means "none", e.g. a UNIQUE one).
    Query& bindOrNull(std::string_view v) {
        if (!v.empty()) return bind(v);
        sqlite3_bind_null(st_, ++n_);
        return *this;
    }
    Query& bind(const std::string& v) { return bind(std::string_view(v)); }
    Query& bind(int64_t v) {
        sqlite3_bind_int64(st_, ++n_, v);
        return *this;
    }
    Query& bind(const std::optional<std::string>& v) {
        if (!v) {
            sqlite3_bind_null(st_, ++n_);
            return *this;
        }
        return bind(std::string_view(*v));
    }
    Query& bindBlob(std::string_view v) {
        sqlite3_bind_blob(st_, ++n_, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(double v) {
        sqlite3_bind_double(st_, ++n_, v);
        return *this;
    }
    // True while a row is there.
    bool step() {
        stepped_ = true;
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "step");
    }
    void run() { step(); }
    // Runs the statement unless it ran, and returns the rows it wrote.
    int64_t changes() {
        if (!stepped_) run();
        return sqlite3_changes(db_);
    }
    std::string text(int col) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
    }
    std::string blob(int col) {
        auto p = static_cast<const char*>(sqlite3_column_blob(st_, col));
        return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
    }
    bool isNull(int col) { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
    double real(int col) { return sqlite3_column_double(st_, col); }

  private:
    sqlite3* db_;
    sqlite3_stmt* st_;
    int n_ = 0;
    bool stepped_ = false;
};

// One connection with its prepared statements, kept for the connection's lifetime.
class Connection {
  public:
    Connection(const std::string& path, bool fullSync);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql);
    // Statements are cached by the address of their text, which must outlive the connection
    // (a literal or a static string).
    Query q(const char* sql);
    bool hasColumn(const char* table, const char* column);
    sqlite3* handle() { return db_; }

    // Runs fn inside one read transaction, so all its statements see the same state.
    template <class F>
    auto snapshot(F&& fn) {
        q("BEGIN").run();
        struct End {
            Connection& c;
            ~End() { c.endRead(); }
        } end{*this};
        return fn();
    }

  private:
    sqlite3_stmt* prepared(const char* sql);
    void endRead();  // never throws
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> stmts_;
};

class Database {
  public:
    // Creates the file (mode 0600: it holds password hashes and session data) when missing.
    // At most maxReaders reader connections are open at once; more readers wait for one.
    Database(const std::string& path, bool fullSync, int maxReaders);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    using WriteFn = std::function<void(Connection&)>;
    // As the PostgreSQL store's; the one writer runs the writes one after another, so each is
    // serializable whichever is asked for.
    enum class Isolation { serializable, readCommitted };
    // Runs fn on the writer connection inside the next group commit and returns once that is
    // durable; rethrows fn's failure (its changes are rolled back, the group's others kept).
    void write(WriteFn fn, Isolation = Isolation::serializable);
    // The same without waiting: done runs on a thread of the store once the group is durable,
    // with fn's failure if any (or the store's, e.g. when it is closing) and the time fn took on
    // the writer. Never throws.
    using DoneFn = std::function<void(std::exception_ptr, std::chrono::nanoseconds)>;
    void writeThen(WriteFn fn, DoneFn done);

    // Runs fn on a reader connection of the pool.
    template <class F>
    auto read(F&& fn) {
        Lease lease(*this);
        return fn(*lease.conn);
    }

    int maxReaders() const { return maxReaders_; }
    int openReaders();  // connections the pool holds now
    int busyReaders();  // of them, those reading now

  private:
    struct Pending;
    struct Lease {
        explicit Lease(Database& db);
        ~Lease();
        Database& db;
        std::unique_ptr<Connection> conn;
    };
    void writerLoop();
    void syncLoop();
    void checkpointLoop();
    void finish(std::deque<Pending*>& batch, std::exception_ptr failure);
    static int walHook(void* self, sqlite3*, const char*, int pages);

    std::string path_;
    bool fullSync_;
    int maxReaders_;
    std::unique_ptr<Connection> writer_;

    std::mutex readersMutex_;
    std::condition_variable readerFree_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int open_ = 0;

    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::deque<Pending*> queue_;
    bool stopping_ = false;
    std::thread writerThread_;

    // Committed groups waiting for their sync, oldest first.
    std::mutex syncMutex_;
    std::condition_variable syncCv_;
    std::deque<std::deque<Pending*>> syncQueue_;
    bool syncStop_ = false;
    int walFd_ = -1;
    std::thread syncThread_;

    // Checkpoints run here rather than inside the writer's commits, where each would hold up
    // every write queued behind it for the whole copy and its sync.
    std::unique_ptr<Connection> checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointCv_;
    bool checkpointDue_ = false;
    bool checkpointStop_ = false;
    std::thread checkpointThread_;
    // Pages in the WAL after the last commit, and where the checkpointer was last called (both
    // the writer's). While the writer wants to start the WAL over, the checkpointer keeps out of
    // its way; a pass holds passMutex_.
    int walPages_ = 0;
    int calledAt_ = 0;
    std::atomic<bool> restartWanted_{false};
    std::mutex passMutex_;
};

}  // namespace quillo::server::sqlite
