#include "server/store/sqlite/Database.h"

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <stdexcept>

#include "server/util/MarkedWait.h"

namespace quillo::server::sqlite {

void fail(sqlite3* db, const char* what) {
    throw std::runtime_error(std::string("store: ") + what + ": " + sqlite3_errmsg(db));
}

namespace {
// SQLite counts every allocation under one process-wide mutex for sqlite3_memory_used, which
// nothing here reads; the store's reader threads would take turns on it. Only possible before
// SQLite starts, so left as it is if something started it first.
void configureOnce() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}
}  // namespace

Connection::Connection(const std::string& path, bool fullSync) {
    configureOnce();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("store: cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    // With full syncs the log is synced at each commit, so closing need not copy it into the
    // file and sync that too (a first start's creatives, at every exit of a short run); the next
    // open reads it. Without, that copy is what makes an exit durable.
    if (fullSync) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    exec("PRAGMA journal_mode=WAL");
    exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    // Pages come straight from the file's memory map instead of a read into each connection's
    // own cache: a store of many players no longer fits those caches, and every commit of the
    // writer empties the readers' caches in any case.
    exec("PRAGMA mmap_size=1073741824");
    // The file grows in steps, so the connections' maps are made again now and then, not at
    // every checkpoint that adds a page.
    int chunk = 8 << 20;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
}

Connection::~Connection() {
    for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
    sqlite3_close(db_);
}

void Connection::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw std::runtime_error(std::string("store: ") + msg);
    }
}

sqlite3_stmt* Connection::prepared(const char* sql) {
    auto it = stmts_.find(sql);
    if (it == stmts_.end()) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            fail(db_, "prepare");
        it = stmts_.emplace(sql, st).first;
    }
    return it->second;
}

Query Connection::q(const char* sql) {
    return Query(db_, prepared(sql));
}

void Connection::endRead() {
    sqlite3_stmt* commit = nullptr;
    try {
        commit = prepared("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        return;
    }
    sqlite3_step(commit);
    sqlite3_reset(commit);
}

bool Connection::hasColumn(const char* table, const char* column) {
    return q("SELECT 1 FROM pragma_table_info(?) WHERE name = ?").bind(table).bind(column).step();
}

struct Database::Pending {
    WriteFn fn;
    DoneFn done;
    std::chrono::nanoseconds spent{0};
    std::exception_ptr error;  // fn's own, its savepoint rolled back
};

namespace {
// The WAL is copied back into the file once it holds this many pages (SQLite's own default).
constexpr int kCheckpointPages = 1000;
// The WAL starts over only when a write begins with all of it copied back, which the
// checkpointer's passes, overtaken by the writer's commits, never see: past this many pages the
// writer copies the little left itself, between two groups, and the next group starts it over
// (else the WAL grows for as long as writes go on).
constexpr int kRestartPages = 4 * kCheckpointPages;
}  // namespace

int Database::walHook(void* self, sqlite3*, const char*, int pages) {
    auto* db = static_cast<Database*>(self);
    db->walPages_ = pages;
    if (pages < db->calledAt_) db->calledAt_ = 0;  // started over
    // A pass for every quarter of the threshold: each copies a page once for all its writes.
    if (pages >= kCheckpointPages && pages >= db->calledAt_ + kCheckpointPages / 4) {
        db->calledAt_ = pages;
        {
            std::lock_guard lock(db->checkpointMutex_);
            db->checkpointDue_ = true;
        }
        db->checkpointCv_.notify_one();
    }
    return SQLITE_OK;
}

void Database::checkpointLoop() {
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
        checkpointCv_.wait(lock, [&] { return checkpointDue_ || checkpointStop_; });
        if (checkpointStop_) return;
        checkpointDue_ = false;
        lock.unlock();
        // Passive: it copies what no reader still needs and never holds up the writer or the
        // readers; what it leaves is copied next time.
        if (!restartWanted_) {
            std::lock_guard pass(passMutex_);
            sqlite3_wal_checkpoint_v2(checkpointer_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                      nullptr, nullptr);
        }
        lock.lock();
    }
}

Database::Database(const std::string& path, bool fullSync, int maxReaders)
    : path_(path), fullSync_(fullSync), maxReaders_(maxReaders < 1 ? 1 : maxReaders) {
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("store: cannot create " + path);
    ::close(fd);
    writer_ = std::make_unique<Connection>(path, fullSync);
    // The sync thread syncs the WAL after each commit instead.
    if (fullSync) writer_->exec("PRAGMA synchronous=NORMAL");
    checkpointer_ = std::make_unique<Connection>(path, fullSync);
    // After the pragma, which would install SQLite's own hook.
    writer_->exec("PRAGMA wal_autocheckpoint=0");
    sqlite3_wal_hook(writer_->handle(), &Database::walHook, this);
    checkpointThread_ = std::thread([this] { checkpointLoop(); });
    syncThread_ = std::thread([this] { syncLoop(); });
    writerThread_ = std::thread([this] { writerLoop(); });
}

Database::~Database() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueCv_.notify_all();
    writerThread_.join();
    {
        std::lock_guard lock(syncMutex_);
        syncStop_ = true;
    }
    syncCv_.notify_one();
    syncThread_.join();
    if (walFd_ >= 0) ::close(walFd_);
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointStop_ = true;
    }
    checkpointCv_.notify_one();
    checkpointThread_.join();
}

void Database::finish(std::deque<Pending*>& batch, std::exception_ptr failure) {
    for (Pending* p : batch) {
        try {
            p->done(failure ? failure : p->error, p->spent);
        } catch (...) {
            // a waiter's own failure is not the writer's
        }
        delete p;
    }
    batch.clear();
}

void Database::syncLoop() {
    std::unique_lock lock(syncMutex_);
    for (;;) {
        syncCv_.wait(lock, [&] { return syncStop_ || !syncQueue_.empty(); });
        if (syncQueue_.empty()) return;  // stopping, nothing left
        std::deque<std::deque<Pending*>> groups;
        groups.swap(syncQueue_);
        lock.unlock();
        // One sync answers every group committed before it began.
        std::exception_ptr failure;
        if (::fdatasync(walFd_) != 0)
            failure = std::make_exception_ptr(std::runtime_error("store: the WAL did not sync"));
        for (auto& g : groups) finish(g, failure);
        lock.lock();
    }
}

void Database::writerLoop() {
    for (;;) {
        std::deque<Pending*> batch;
        {
            std::unique_lock lock(queueMutex_);
            queueCv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, nothing left
            batch.swap(queue_);
        }
        // One transaction (one sync) for the whole group; each write has its own savepoint so a
        // refused one leaves the others.
        std::exception_ptr commitError;
        try {
            writer_->q("BEGIN IMMEDIATE").run();
            for (size_t i = 0; i < batch.size(); ++i) {
                writer_->q("SAVEPOINT w").run();
                auto start = std::chrono::steady_clock::now();
                try {
                    batch[i]->fn(*writer_);
                    writer_->q("RELEASE w").run();
                } catch (...) {
                    batch[i]->error = std::current_exception();
                    writer_->exec("ROLLBACK TO w");
                    writer_->exec("RELEASE w");
                }
                batch[i]->spent = std::chrono::steady_clock::now() - start;
            }
            writer_->q("COMMIT").run();
        } catch (...) {
            commitError = std::current_exception();
            try {
                writer_->exec("ROLLBACK");
            } catch (...) {
                // no transaction left to roll back
            }
        }
        if (!commitError && fullSync_ && walFd_ < 0) {
            walFd_ = ::open((path_ + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
            if (walFd_ < 0)
                commitError = std::make_exception_ptr(std::runtime_error("store: no WAL to sync"));
        }
        if (commitError || !fullSync_) {
            finish(batch, commitError);
        } else {
            {
                std::lock_guard lock(syncMutex_);
                syncQueue_.push_back(std::move(batch));
            }
            syncCv_.notify_one();
        }
        // Copies what the checkpointer's passes left (a reader still on the WAL may keep it
        // from starting over: then again after the next group), unless a pass is on.
        restartWanted_ = walPages_ >= kRestartPages;
        if (restartWanted_) {
            std::unique_lock pass(passMutex_, std::try_to_lock);
            if (pass)
                sqlite3_wal_checkpoint_v2(writer_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                          nullptr, nullptr);
        }
    }
}

void Database::writeThen(WriteFn fn, DoneFn done) {
    auto p = std::make_unique<Pending>(Pending{std::move(fn), std::move(done)});
    {
        std::lock_guard lock(queueMutex_);
        if (!stopping_) {
            queue_.push_back(p.release());
        }
    }
    if (p) {
        p->done(std::make_exception_ptr(std::runtime_error("store: closing")), {});
        return;
    }
    queueCv_.notify_one();
}

void Database::write(WriteFn fn, Isolation) {
    std::promise<void> done;
    auto fut = done.get_future();
    writeThen(std::move(fn), [&done](std::exception_ptr e, std::chrono::nanoseconds) {
        if (e)
            done.set_exception(e);
        else
            done.set_value();
    });
    // A sync takes a while: let another handler run meanwhile.
    MarkedWait waiting;
    fut.get();
}

Database::Lease::Lease(Database& d) : db(d) {
    std::unique_lock lock(db.readersMutex_);
    auto free = [&] { return !db.idle_.empty() || db.open_ < db.maxReaders_; };
    if (!free()) {
        MarkedWait waiting;
        db.readerFree_.wait(lock, free);
    }
    if (!db.idle_.empty()) {
        conn = std::move(db.idle_.back());
        db.idle_.pop_back();
        return;
    }
    ++db.open_;
    lock.unlock();
    try {
        conn = std::make_unique<Connection>(db.path_, db.fullSync_);
    } catch (...) {
        lock.lock();
        --db.open_;
        lock.unlock();
        db.readerFree_.notify_one();
        throw;
    }
}

Database::Lease::~Lease() {
    {
        std::lock_guard lock(db.readersMutex_);
        db.idle_.push_back(std::move(conn));
    }
    db.readerFree_.notify_one();
}

int Database::openReaders() {
    std::lock_guard lock(readersMutex_);
    return open_;
}

int Database::busyReaders() {
    std::lock_guard lock(readersMutex_);
    return open_ - int(idle_.size());
}

}  // namespace quillo::server::sqlite
