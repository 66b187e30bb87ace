#include "server/store/pg/Database.h"

#include <random>
#include <thread>
#include <unordered_map>

#include "server/store/Store.h"
#include "server/util/MarkedWait.h"

namespace quillo::server::pg {

namespace {
struct Statement {
    std::string name;
    std::string text;  // with $1, $2… for the '?'
};

// Every statement text the store uses, named once for the whole process.
const Statement& statement(const char* sql) {
    static std::mutex m;
    static std::unordered_map<const char*, Statement> known;
    std::lock_guard lock(m);
    auto it = known.find(sql);
    if (it != known.end()) return it->second;
    Statement s;
    // Appended, not "q" + …: GCC 12 at -O3 warns falsely (-Wrestrict) on literal + string.
    s.name = "q";
    s.name += std::to_string(known.size());
    int n = 0;
    bool quoted = false;
    for (const char* p = sql; *p; ++p) {
        if (*p == '\'') quoted = !quoted;
        if (*p == '?' && !quoted) {
            s.text += '$';
            s.text += std::to_string(++n);
        } else
            s.text += *p;
    }
    return known.emplace(sql, std::move(s)).first->second;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first line of a libpq message (it names the socket or host, never the password).
std::string firstLine(const char* what) {
    std::string s(what);
    size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

// A conflict with a concurrent transaction: running again sees what that one did. A unique
// key taken by a concurrent insert is one too, a few times (after that it is a real clash).
bool retryable(const std::exception& e, int attempt) {
    if (dynamic_cast<const pqxx::serialization_failure*>(&e) ||
        dynamic_cast<const pqxx::deadlock_detected*>(&e))
        return true;
    if (auto* sql = dynamic_cast<const pqxx::sql_error*>(&e)) {
        const std::string& s = sql->sqlstate();
        if (s == "40001" || s == "40P01") return true;
        if (s == "23505" || dynamic_cast<const pqxx::unique_violation*>(&e)) return attempt < 3;
    }
    return false;
}
}  // namespace

bool unreachable(const std::exception& e) {
    if (dynamic_cast<const pqxx::broken_connection*>(&e)) return true;
    if (dynamic_cast<const pqxx::in_doubt_error*>(&e)) return true;
    if (dynamic_cast<const pqxx::statement_completion_unknown*>(&e)) return true;
    if (auto* sql = dynamic_cast<const pqxx::sql_error*>(&e)) {
        // The server gives every error of its own a state; libpq's own (the connection
        // dropped mid-statement) come without one.
        const std::string& s = sql->sqlstate();
        return s.empty() || s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03" ||
               s == "53300";
    }
    return false;
}

Query& Query::bind(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    params_.emplace_back(std::string(buf));
    return *this;
}

Query& Query::bindBlob(std::string_view v) {
    static const char* hex = "0123456789abcdef";
    std::string s = "\\x";
    s.reserve(2 + v.size() * 2);
    for (unsigned char ch : v) {
        s += hex[ch >> 4];
        s += hex[ch & 15];
    }
    params_.emplace_back(std::move(s));
    return *this;
}

void Query::run() {
    if (ran_) return;
    ran_ = true;
    result_ = c_.tx_.exec_prepared(name_, pqxx::prepare::make_dynamic_params(params_));
}

bool Query::step() {
    run();
    if (next_ >= result_.size()) return false;
    at_ = next_++;
    return true;
}

int64_t Query::changes() {
    run();
    return int64_t(result_.affected_rows());
}

std::string Query::blob(int col) {
    auto f = row()[col];
    if (f.is_null()) return {};
    return pqxx::binarystring(f).str();
}

Connection::Connection(const std::string& url) : conn_(url), tx_(conn_) {}

Query Connection::q(const char* sql) {
    const Statement& s = statement(sql);
    if (prepared_.insert(sql).second) conn_.prepare(s.name, s.text);
    return Query(*this, s.name);
}

void Connection::exec(const std::string& sql) {
    tx_.exec(sql);
}

void Connection::rollbackQuietly() {
    try {
        tx_.exec("ROLLBACK");
    } catch (const std::exception&) {
        // nothing left to roll back, or the connection is gone
    }
}

Database::Database(std::string url, int poolSize)
    : url_(std::move(url)), poolSize_(poolSize < 1 ? 1 : poolSize) {
    // A database that does not answer must not hold a request for long.
    if (url_.find("connect_timeout") == std::string::npos)
        url_ +=
            (url_.find('?') == std::string::npos ? "?" : "&") + std::string("connect_timeout=5");
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::acquire(bool& fresh) {
    std::unique_lock lock(m_);
    free_.wait(lock, [&] { return !idle_.empty() || open_ < poolSize_; });
    if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        fresh = false;
        return c;
    }
    if (nowMs() < downUntilMs_.load())
        throw StoreUnavailable("store: PostgreSQL cannot be reached");
    ++open_;
    lock.unlock();
    try {
        auto c = std::make_unique<Connection>(url_);
        fresh = true;
        return c;
    } catch (const std::exception& e) {
        lock.lock();
        --open_;
        lock.unlock();
        free_.notify_one();
        downUntilMs_ = nowMs() + 250;
        throw StoreUnavailable("store: PostgreSQL cannot be reached: " + firstLine(e.what()));
    }
}

void Database::release(std::unique_ptr<Connection> c, bool healthy) {
    std::vector<std::unique_ptr<Connection>> stale;
    {
        std::lock_guard lock(m_);
        if (healthy) {
            idle_.push_back(std::move(c));
        } else {
            // One connection found broken: the idle ones most likely went with it (a restart).
            --open_;
            open_ -= int(idle_.size());
            stale.swap(idle_);
        }
    }
    free_.notify_all();
    c.reset();
}

int Database::openConnections() {
    std::lock_guard lock(m_);
    return open_;
}

int Database::busyConnections() {
    std::lock_guard lock(m_);
    return open_ - int(idle_.size());
}

void Database::run(const std::function<void(Connection&)>& fn) {
    // Mostly a wait for the database server: let another handler run meanwhile.
    MarkedWait waiting;
    for (int attempt = 0;; ++attempt) {
        bool fresh = false;
        auto c = acquire(fresh);
        try {
            fn(*c);
        } catch (const std::exception& e) {
            if (!unreachable(e)) {
                release(std::move(c), true);
                throw;
            }
            release(std::move(c), false);
            // A pooled connection may have died while idle: once more on a new one.
            if (!fresh && attempt == 0) continue;
            throw StoreUnavailable("store: PostgreSQL cannot be reached: " + firstLine(e.what()));
        }
        release(std::move(c), true);
        return;
    }
}

void Database::write(const std::function<void(Connection&)>& fn, Isolation isolation) {
    thread_local std::minstd_rand random{std::random_device{}()};
    // Mostly a wait for the database server and its commit: let another handler run meanwhile.
    MarkedWait waiting;
    for (int attempt = 0;; ++attempt) {
        bool fresh = false;
        auto c = acquire(fresh);
        bool committing = false;
        try {
            c->exec(isolation == Isolation::serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                                                         : "BEGIN");
            fn(*c);
            committing = true;
            c->exec("COMMIT");
        } catch (const std::exception& e) {
            if (unreachable(e)) {
                release(std::move(c), false);
                if (committing)
                    throw StoreUnavailable(
                        "store: PostgreSQL went away during a commit; it may not have applied");
                if (!fresh && attempt == 0) continue;
                throw StoreUnavailable("store: PostgreSQL cannot be reached: " +
                                       firstLine(e.what()));
            }
            c->rollbackQuietly();
            release(std::move(c), true);
            if (retryable(e, attempt) && attempt < 50) {
                // Another transaction touched the same rows: wait a little and run again.
                int64_t spread = int64_t(100) << std::min(attempt, 6);
                std::this_thread::sleep_for(std::chrono::microseconds(random() % spread));
                continue;
            }
            throw;
        } catch (...) {
            c->rollbackQuietly();
            release(std::move(c), true);
            throw;
        }
        release(std::move(c), true);
        return;
    }
}

}  // namespace quillo::server::pg
