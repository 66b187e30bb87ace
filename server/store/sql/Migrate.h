#pragma once
// The schema's history: each step runs once, in order, and the store records the last one it ran
// (schema_version). A change of tables is a new step at the end, never an edit of one that has
// run. Each store's steps and tables are in its Schema.cpp.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

namespace quillo::server::sql {

template <class D>
struct Migration {
    int version;
    const char* what;
    void (*apply)(typename D::Connection&);
};

template <class D, size_t N>
void migrate(typename D::Connection& c, const Migration<D> (&steps)[N]) {
    D::lockSchema(c);
    c.exec(D::kSchemaVersionTable);
    int64_t current = 0;
    {
        auto q = c.q("SELECT COALESCE(MAX(version), 0) FROM schema_version");
        if (q.step()) current = q.integer(0);
    }
    int64_t known = steps[N - 1].version;
    if (current > known)
        throw std::runtime_error(std::string("store: the ") + D::kStoreKind +
                                 "'s schema (version " + std::to_string(current) +
                                 ") is newer than this backend knows (" + std::to_string(known) +
                                 ")");
    for (const auto& step : steps) {
        if (step.version <= current) continue;
        step.apply(c);
        c.q("INSERT INTO schema_version(version, what, applied_at) VALUES(?,?,?)")
            .bind(int64_t(step.version))
            .bind(step.what)
            .bind(int64_t(std::time(nullptr)))
            .run();
    }
}

}  // namespace quillo::server::sql
