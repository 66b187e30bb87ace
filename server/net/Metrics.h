#pragma once
// Requests by route and status with their latencies, for the service's /metrics page. Each
// network thread writes only its own shard (plain loads and stores, no locked instruction on
// the request path); a reader adds the shards up and may see a count a moment old.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::server::http {

class RequestMetrics {
  public:
    // Upper bounds of the latency buckets, in seconds (Prometheus' "le").
    static constexpr std::array<double, 14> kBuckets = {
        0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
    // The statuses counted one by one; any other is counted under its class ("2xx"…).
    static constexpr std::array<int, 22> kStatuses = {200, 201, 204, 206, 301, 302, 304, 400,
                                                      401, 403, 404, 405, 408, 409, 413, 414,
                                                      415, 429, 431, 500, 502, 503};

    // One name per route of the router ("GET /v1/db/*"); requests that matched none, and those
    // refused before they were routed (a limit, a timeout), have rows of their own.
    RequestMetrics(std::vector<std::string> routes, size_t shards);
    ~RequestMetrics();

    static constexpr int kUnmatched = -1;
    static constexpr int kRefused = -2;
    // On shard's own thread only.
    void record(size_t shard, int route, int status, double seconds);

    // quillomar_http_requests_total and quillomar_http_request_duration_seconds, in the
    // Prometheus text format; rows that never counted are left out.
    std::string prometheus() const;

    size_t shards() const { return shards_.size(); }

  private:
    struct Row;
    struct Shard;
    static size_t statusSlot(int status);
    size_t rowOf(int route) const;

    std::vector<std::string> names_;
    std::vector<std::unique_ptr<Shard>> shards_;
};

}  // namespace quillo::server::http
