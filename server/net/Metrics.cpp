/*
 * Counts answered requests in a grid of routes by statuses and latency buckets, one grid per
 * shard, and renders the sums as Prometheus text. The constructor fixes the size of every grid, so
 * record() only picks a shard, a row and its slots and adds to them without a lock. prometheus()
 * walks the same slots across the shards, which means that the slot order used for writing and for
 * printing must stay the same.
 */
#include "server/net/Metrics.h"

#include <algorithm>
#include <cstdio>

namespace quillo::server::http {

namespace {
constexpr size_t kStatusSlots = RequestMetrics::kStatuses.size() + 5;  // + "1xx".."5xx"
constexpr size_t kBucketSlots = RequestMetrics::kBuckets.size() + 1;   // + "+Inf"

// Written by one thread only: a plain add, seen by readers as a whole value.
void bump(std::atomic<uint64_t>& v, uint64_t by = 1) {
    // The load and the store are separate steps, so a second writer on the same counter would lose
    // adds.
    v.store(v.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

std::string quoted(const std::string& label) {
    std::string out;
    for (char c : label) {
        if (c == '\\' || c == '"') out += '\\';
        // A raw newline would end the sample line early, so it is written as a backslash and an n.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}
}  // namespace

struct RequestMetrics::Row {
    std::array<std::atomic<uint64_t>, kStatusSlots> statuses{};
    std::array<std::atomic<uint64_t>, kBucketSlots> buckets{};
    std::atomic<uint64_t> micros{0};
};

struct RequestMetrics::Shard {
    // Atomics can be neither copied nor moved, so the vector is built at its full size and must
    // not grow.
    explicit Shard(size_t rows) : rows(rows) {}
    std::vector<Row> rows;
};

RequestMetrics::RequestMetrics(std::vector<std::string> routes, size_t shards)
    : names_(std::move(routes)) {
    // rowOf() relies on these two being the last rows, in this order.
    names_.push_back("unmatched");
    names_.push_back("refused");
    // At least one shard, so that the modulo in record() never divides by zero.
    for (size_t i = 0; i < std::max<size_t>(1, shards); ++i)
        shards_.push_back(std::make_unique<Shard>(names_.size()));
}

RequestMetrics::~RequestMetrics() = default;

// Unlisted statuses share the five slots after the listed ones: 418 gives class 4 and slot 22 + 3
// = 25, printed as "4xx". The clamp keeps odd values inside the array, so 0 counts as 1xx and 700
// as 5xx.
size_t RequestMetrics::statusSlot(int status) {
    auto it = std::find(kStatuses.begin(), kStatuses.end(), status);
    if (it != kStatuses.end()) return size_t(it - kStatuses.begin());
    int cls = std::clamp(status / 100, 1, 5);
    return kStatuses.size() + size_t(cls - 1);
}

// With three routes, rows 0 to 2 are theirs, 3 is unmatched and 4 is refused. An index out of
// range lands in unmatched.
size_t RequestMetrics::rowOf(int route) const {
    size_t routes = names_.size() - 2;
    if (route == kRefused) return routes + 1;
    if (route < 0 || size_t(route) >= routes) return routes;
    return size_t(route);
}

void RequestMetrics::record(size_t shard, int route, int status, double seconds) {
    Row& r = shards_[shard % shards_.size()]->rows[rowOf(route)];
    bump(r.statuses[statusSlot(status)]);
    // Finds the first bound not below the time: 0.003 and exactly 0.005 both go to the 0.005
    // bucket, and 12 runs past the end into +Inf.
    size_t b =
        size_t(std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds) - kBuckets.begin());
    bump(r.buckets[b]);
    bump(r.micros, uint64_t(std::max(0.0, seconds) * 1e6));
}

std::string RequestMetrics::prometheus() const {
    // The member pointer lets one lambda add up either array of a row.
    auto sum = [this](size_t row, auto member, size_t slot) {
        uint64_t n = 0;
        for (auto& s : shards_) n += (s->rows[row].*member)[slot].load(std::memory_order_relaxed);
        return n;
    };
    std::string out =
        "# HELP quillomar_http_requests_total Requests answered, by route and status.\n"
        "# TYPE quillomar_http_requests_total counter\n";
    for (size_t row = 0; row < names_.size(); ++row)
        for (size_t slot = 0; slot < kStatusSlots; ++slot) {
            uint64_t n = sum(row, &Row::statuses, slot);
            if (n == 0) continue;
            std::string status = slot < kStatuses.size()
                                     ? std::to_string(kStatuses[slot])
                                     : std::to_string(slot - kStatuses.size() + 1) + "xx";
            out += "quillomar_http_requests_total{route=\"" + quoted(names_[row]) + "\",status=\"" +
                   status + "\"} " + std::to_string(n) + "\n";
        }
    out +=
        "# HELP quillomar_http_request_duration_seconds Time from a request read to its reply "
        "sent.\n"
        "# TYPE quillomar_http_request_duration_seconds histogram\n";
    for (size_t row = 0; row < names_.size(); ++row) {
        uint64_t total = 0;
        for (size_t b = 0; b < kBucketSlots; ++b) total += sum(row, &Row::buckets, b);
        if (total == 0) continue;
        std::string label = "route=\"" + quoted(names_[row]) + "\"";
        uint64_t cumulative = 0;
        for (size_t b = 0; b < kBucketSlots; ++b) {
            // Slots hold separate counts but the format wants running totals: 2, 0, 1 is printed
            // as 2, 2, 3.
            cumulative += sum(row, &Row::buckets, b);
            std::string le = b < kBuckets.size() ? number(kBuckets[b]) : "+Inf";
            out += "quillomar_http_request_duration_seconds_bucket{" + label + ",le=\"" + le +
                   "\"} " + std::to_string(cumulative) + "\n";
        }
        uint64_t micros = 0;
        for (auto& s : shards_) micros += s->rows[row].micros.load(std::memory_order_relaxed);
        out += "quillomar_http_request_duration_seconds_sum{" + label + "} " +
               number(double(micros) / 1e6) + "\n";
        // Reuses the running total so that the count equals the +Inf bucket even if requests were
        // recorded meanwhile.
        out += "quillomar_http_request_duration_seconds_count{" + label + "} " +
               std::to_string(cumulative) + "\n";
    }
    return out;
}

}  // namespace quillo::server::http
