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
    exec("PRAGMA journal_mode=WAL");
    exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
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
};

Database::Database(const std::string& path, bool fullSync, int maxReaders)
    : path_(path), fullSync_(fullSync), maxReaders_(maxReaders < 1 ? 1 : maxReaders) {
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("store: cannot create " + path);
    ::close(fd);
    writer_ = std::make_unique<Connection>(path, fullSync);
    writerThread_ = std::thread([this] { writerLoop(); });
}

Database::~Database() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueCv_.notify_all();
    writerThread_.join();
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
        std::vector<std::exception_ptr> errors(batch.size());
        std::exception_ptr commitError;
        try {
            writer_->exec("BEGIN IMMEDIATE");
            for (size_t i = 0; i < batch.size(); ++i) {
                writer_->exec("SAVEPOINT w");
                try {
                    batch[i]->fn(*writer_);
                    writer_->exec("RELEASE w");
                } catch (...) {
                    errors[i] = std::current_exception();
                    writer_->exec("ROLLBACK TO w");
                    writer_->exec("RELEASE w");
                }
            }
            writer_->exec("COMMIT");
        } catch (...) {
            commitError = std::current_exception();
            try {
                writer_->exec("ROLLBACK");
            } catch (...) {
                // no transaction left to roll back
            }
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            try {
                batch[i]->done(commitError ? commitError : errors[i]);
            } catch (...) {
                // a waiter's own failure is not the writer's
            }
            delete batch[i];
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
        p->done(std::make_exception_ptr(std::runtime_error("store: closing")));
        return;
    }
    queueCv_.notify_one();
}

void Database::write(WriteFn fn, Isolation) {
    std::promise<void> done;
    auto fut = done.get_future();
    writeThen(std::move(fn), [&done](std::exception_ptr e) {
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
