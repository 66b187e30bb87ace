#pragma once
// PostgreSQL plumbing shared by every concern of the PostgreSQL store: a bounded pool of
// connections, statements prepared once per connection, and transactions that are retried when
// PostgreSQL reports a serialization conflict. A database that cannot be reached turns into
// StoreUnavailable (503) and the pool connects again on the next call.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillo::server::pg {

class Connection;

// A prepared statement in use, as sqlite::Query: binds in order, runs on the first step(),
// then walks the rows.
class Query {
  public:
    Query(Connection& c, const std::string& name) : c_(c), name_(name) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(std::string_view v) {
        params_.emplace_back(std::string(v));
        return *this;
    }
    Query& bind(const char* v) { return bind(std::string_view(v)); }
    // NULL for an empty text (columns where NULL means "none", e.g. a UNIQUE one).
    Query& bindOrNull(std::string_view v) {
        if (v.empty()) {
            params_.emplace_back(std::nullopt);
            return *this;
        }
        return bind(v);
    }
    Query& bind(const std::string& v) { return bind(std::string_view(v)); }
    Query& bind(int64_t v) {
        params_.emplace_back(std::to_string(v));
        return *this;
    }
    Query& bind(double v);
    Query& bind(const std::optional<std::string>& v) {
        params_.push_back(v);
        return *this;
    }
    Query& bindBlob(std::string_view v);  // into a bytea parameter

    // True while a row is there.
    bool step();
    void run();
    int64_t changes();  // rows the statement wrote
    bool isNull(int col) { return row()[col].is_null(); }
    std::string text(int col) {
        auto f = row()[col];
        return f.is_null() ? std::string() : std::string(f.c_str(), f.size());
    }
    std::string blob(int col);
    int64_t integer(int col) {
        auto f = row()[col];
        return f.is_null() ? 0 : f.as<int64_t>();
    }
    double real(int col) {
        auto f = row()[col];
        return f.is_null() ? 0 : f.as<double>();
    }

  private:
    pqxx::row row() { return result_[int(at_)]; }
    Connection& c_;
    const std::string& name_;
    std::vector<std::optional<std::string>> params_;
    pqxx::result result_;
    bool ran_ = false;
    size_t at_ = 0, next_ = 0;
};

class Connection {
  public:
    explicit Connection(const std::string& url);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Statements are prepared once per connection and named by the address of their text,
    // which must outlive the store (a literal or a static string). '?' marks a parameter.
    Query q(const char* sql);
    void exec(const std::string& sql);

    // Runs fn inside one read-only transaction, so all its statements see the same state.
    template <class F>
    auto snapshot(F&& fn) {
        exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        struct End {
            Connection& c;
            bool done = false;
            ~End() {
                if (!done) c.rollbackQuietly();
            }
        } end{*this};
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            exec("COMMIT");
            end.done = true;
        } else {
            auto out = fn();
            exec("COMMIT");
            end.done = true;
            return out;
        }
    }
    void rollbackQuietly();

  private:
    friend class Query;
    pqxx::connection conn_;
    pqxx::nontransaction tx_;
    std::unordered_set<const char*> prepared_;
};

class Database {
  public:
    // url: a libpq connection URI. The pool opens connections as they are needed, at most
    // poolSize at once; callers beyond that wait for one.
    Database(std::string url, int poolSize);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    enum class Isolation {
        serializable,  // as if writes ran one after another, like the SQLite store's
        readCommitted  // for writes that lock the rows they change themselves
    };
    // Runs fn inside one transaction that commits before write returns; a serialization
    // conflict runs fn again, so fn must set its results anew each time.
    void write(const std::function<void(Connection&)>& fn,
               Isolation isolation = Isolation::serializable);
    // Runs fn outside a transaction (each statement sees the latest commits; use snapshot() for
    // several that must agree).
    template <class F>
    auto read(F&& fn) {
        using R = decltype(fn(std::declval<Connection&>()));
        if constexpr (std::is_void_v<R>) {
            run([&](Connection& c) { fn(c); });
        } else {
            std::optional<R> out;
            run([&](Connection& c) { out.emplace(fn(c)); });
            return std::move(*out);
        }
    }

    int poolSize() const { return poolSize_; }
    int openConnections();
    int busyConnections();  // of them, those in use now
    const std::string& url() const { return url_; }

  private:
    struct Lease;
    void run(const std::function<void(Connection&)>& fn);
    std::unique_ptr<Connection> acquire(bool& fresh);
    void release(std::unique_ptr<Connection> c, bool healthy);

    std::string url_;
    int poolSize_;
    std::mutex m_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int open_ = 0;
    // After a failed connect, calls fail at once for a moment instead of each waiting on it.
    std::atomic<int64_t> downUntilMs_{0};
};

// True for errors that mean the database is out of reach (not a fault of the statement).
bool unreachable(const std::exception& e);

}  // namespace quillo::server::pg
