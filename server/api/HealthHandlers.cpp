// Health, readiness and metrics for the operator's tools.
#include "server/api/Handlers.h"
#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/net/Http.h"
#include "server/net/HttpServer.h"

namespace quillo::server::api {

namespace {
// Appends one metric in the Prometheus text format: its help line, its type line and its sample.
// Counters go through here too, by way of the type argument. The value is cut to a whole number,
// so 7 is written as "7" and not "7.000000".
void gauge(std::string& out, const char* name, const char* help, const char* type, double value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
           name + " " + std::to_string(int64_t(value)) + "\n";
}
}  // namespace

// Does not touch the store, so a process whose store is down still counts as alive; readyz() is
// the one that reports that.
void HealthHandlers::healthz(const Req&, Res& res) {
    http::json(res, 200, {{"status", "ok"}});
}

void HealthHandlers::readyz(const Req&, Res& res) {
    // A failed ping arrives as an exception. It is caught here so that the probe gets a 503 with a
    // retry hint.
    try {
        store_.ping();
    } catch (const std::exception&) {
        res.setHeader("Retry-After", "1");
        return http::error(res, 503, "STORE_UNAVAILABLE", "the store does not answer");
    }
    http::json(res, 200, {{"status", "ready"}});
}

// Either proof is enough: the configured token or a listed address. A wrong token is not refused
// at once but falls through to the address list. With no token and no addresses configured, nobody
// may read.
bool HealthHandlers::mayReadMetrics(const Req& req) const {
    // An empty setting turns the token way off, so an empty token can never match it.
    if (!config_.metricsToken.empty()) {
        std::string_view token = http::bearerView(req);
        if (!token.empty() && crypto::equalConstantTime(token, config_.metricsToken)) return true;
    }
    std::string address = callerAddress(config_, req);
    for (auto& a : config_.metricsAddresses)
        if (http::canonicalAddress(a) == address) return true;
    return false;
}

void HealthHandlers::metrics(const Req& req, Res& res) {
    if (!mayReadMetrics(req))
        return http::error(res, 403, "PERMISSION_DENIED",
                           "the metrics are for the configured addresses or the metrics token");
    // network_ stays null until setNetwork() is called; the reply then holds only the metrics
    // added below.
    std::string out = network_ ? network_->metrics() : std::string();
    auto& gate = crypto::passwordGate();
    gauge(out, "quillomar_password_hashes_running", "Password hashes computing now.", "gauge",
          gate.busy());
    gauge(out, "quillomar_password_hash_queue", "Password hashes waiting for the hash gate.",
          "gauge", gate.waiting());
    // Taken once, so that the three connection figures come from the same reading.
    StorePool pool = store_.pool();
    gauge(out, "quillomar_store_connections", "Store connections open.", "gauge", pool.open);
    gauge(out, "quillomar_store_connections_busy", "Store connections in use.", "gauge", pool.busy);
    gauge(out, "quillomar_store_connections_max", "The most store connections opened at once.",
          "gauge", pool.max);
    gauge(out, "quillomar_store_unavailable_total",
          "Requests answered 503 because the store could not be reached.", "counter",
          double(failures().storeUnavailable.load()));
    gauge(out, "quillomar_internal_errors_total", "Requests answered 500.", "counter",
          double(failures().internal.load()));
    auto& hub = messaging_.hub();
    gauge(out, "quillomar_push_streams", "Push message streams open.", "gauge",
          double(hub.streams()));
    gauge(out, "quillomar_push_messages_streamed_total", "Push messages written to streams.",
          "counter", double(hub.streamed()));
    // This content type names the text format that gauge() writes.
    res.setContent(std::move(out), "text/plain; version=0.0.4; charset=utf-8");
}

}  // namespace quillo::server::api
