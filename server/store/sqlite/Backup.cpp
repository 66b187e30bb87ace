// Copies of a SQLite store: the online backup API copies every page inside one read
// transaction, so the copy is the store as one moment saw it, while the writer goes on (WAL).
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "server/store/sqlite/SqliteStore.h"

namespace quillo::server {

namespace {
struct Handle {
    sqlite3* db = nullptr;
    Handle(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path + ": " + why);
        }
        sqlite3_busy_timeout(db, 10000);
    }
    ~Handle() { sqlite3_close(db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Copies every page of `from` into `to` in one step.
void copyPages(sqlite3* from, sqlite3* to, const std::string& what) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) throw std::runtime_error(what + ": " + sqlite3_errmsg(to));
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw std::runtime_error(what + ": " + sqlite3_errstr(rc));
}

// The first line of PRAGMA integrity_check, and whether the file is one of our stores.
std::string integrityOf(sqlite3* db, bool& isStore) {
    std::string verdict;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (verdict.empty()) verdict = sqlite3_errmsg(db);
    isStore = sqlite3_prepare_v2(db, "SELECT MAX(version) FROM schema_version", -1, &st, nullptr) ==
              SQLITE_OK;
    sqlite3_finalize(st);
    return verdict;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}
}  // namespace

std::string SqliteStore::backupTo(const std::string& path) {
    if (sameFile(path, path_)) throw std::runtime_error("the copy cannot replace the store itself");
    // Written beside the target and renamed once whole, so a failed copy leaves no half file.
    std::string partial = path + ".partial";
    std::remove(partial.c_str());
    std::string verdict;
    {
        Handle from(path_, SQLITE_OPEN_READONLY);
        // It holds password hashes and sessions: for the owner only, as the store is.
        mode_t old = ::umask(077);
        Handle to(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ::umask(old);
        copyPages(from.db, to.db, "backup of " + path_);
        // One file, nothing beside it: the copy leaves WAL mode.
        sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        bool isStore = false;
        verdict = integrityOf(to.db, isStore);
    }
    if (verdict != "ok") {
        std::remove(partial.c_str());
        throw std::runtime_error("the copy failed its integrity check: " + verdict);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
    return verdict;
}

void SqliteStore::restoreFrom(const std::string& path) {
    if (sameFile(path, path_)) throw std::runtime_error("the copy is the store itself");
    Handle from(path, SQLITE_OPEN_READONLY);
    bool isStore = false;
    std::string verdict = integrityOf(from.db, isStore);
    if (verdict != "ok") throw std::runtime_error(path + " fails its integrity check: " + verdict);
    if (!isStore) throw std::runtime_error(path + " is not a copy of a Quillomar store");
    Handle to(path_, SQLITE_OPEN_READWRITE);
    copyPages(from.db, to.db, "restore into " + path_);
}

}  // namespace quillo::server
