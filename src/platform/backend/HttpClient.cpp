#include "platform/backend/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <memory>
#include <set>

#include "engine/core/ProcessState.h"
#include "platform/web/Network.h"
#include "platform/web/WebWorker.h"

namespace quillo::backend {

namespace {

// Every live client, so a reset can reach them all.
struct Clients {
    std::mutex m;
    std::set<HttpClient*> all;
};
Clients& clients() {
    static Clients* c = new Clients;  // never destroyed: clients end during static teardown
    return *c;
}

// Transfers of the backend clients carry this tag, so the clients can cancel theirs alone.
const char kTag = 0;

// Bumped by every cancelAll(); a job posted before it is cancelled, call by call.
std::atomic<uint64_t> gEpoch{0};
thread_local uint64_t tJobEpoch = 0;

long retryAfterSeconds(const std::string& value) {
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
        return -1;  // the HTTP-date form is not used by our backend
    return value.size() > 9 ? -1 : std::stol(value);
}

}  // namespace

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient& HttpClient::ordered() {
    static HttpClient client(1);
    return client;
}

HttpClient::HttpClient(int lanes) {
    // The worker must outlive every client (statics end in reverse order of construction).
    qe::WebWorker::instance();
    {
        std::lock_guard lock(clients().m);
        clients().all.insert(this);
    }
    for (int i = 0; i < lanes; ++i) threads_.emplace_back([this] { workerLoop(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(clients().m);
        clients().all.erase(this);
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    dropQueued();
    cv_.notify_all();
    // A lane blocked in perform() gets its answer as cancelled.
    qe::WebWorker::instance().cancel(&kTag);
    for (auto& t : threads_) t.join();
}

void HttpClient::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        tJobEpoch = job.epoch;
        job.run();
        job.run = nullptr;  // what it holds goes before the call counts as done
        qe::Network::end();
    }
}

void HttpClient::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back({std::move(fn), gEpoch.load()});
        qe::Network::begin();
    }
    cv_.notify_one();
}

void HttpClient::dropQueued() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }
    for (size_t i = 0; i < dropped.size(); ++i) qe::Network::end();
}

void HttpClient::cancelAll() {
    ++gEpoch;
    {
        std::lock_guard lock(clients().m);
        for (HttpClient* c : clients().all) c->dropQueued();
    }
    if (qe::WebWorker::started()) qe::WebWorker::instance().cancel(&kTag);
}

void HttpClient::send(HttpRequest req, std::function<void(HttpResponse)> onWorker) {
    post([this, req = std::move(req), onWorker = std::move(onWorker)] { onWorker(perform(req)); });
}

HttpResponse HttpClient::perform(const HttpRequest& req) {
    HttpResponse out;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || tJobEpoch != gEpoch.load()) {
            out.canceled = true;
            return out;
        }
    }
    qe::WebJob job;
    job.method = req.method;
    job.url = req.url;
    job.headers = req.headers;
    if (req.method != "GET") {
        job.body = req.body;
        job.headers.push_back("Content-Type: " + req.contentType);
    }
    job.timeoutMs = 30000;
    job.connectTimeoutMs = 10000;
    job.quiet = true;  // the clients report their own failures
    job.followRedirects = false;
    // Connections are kept for the next call (the service holds an idle one as memory, not a
    // thread, and closes it at once when it stops): a round's calls each skip a connect.
    job.tag = &kTag;
    // The job alone holds the promise: a job dropped by a cancel breaks it, and get() says so.
    auto promise = std::make_shared<std::promise<qe::WebResult>>();
    auto answer = promise->get_future();
    job.done = [p = std::move(promise)](qe::WebResult r) { p->set_value(std::move(r)); };
    qe::WebWorker::instance().submit(std::move(job));

    qe::WebResult r;
    try {
        r = answer.get();
    } catch (const std::future_error&) {  // dropped by a cancel or at exit
        out.canceled = true;
        return out;
    }
    if (r.kind == qe::WebResult::Kind::ConnectionError ||
        r.kind == qe::WebResult::Kind::DataProcessingError) {
        out.transportError = r.error;
        return out;
    }
    out.status = int(r.status);
    out.body = std::move(r.body);
    out.retryAfter = retryAfterSeconds(r.header("Retry-After"));
    return out;
}

std::string encodeSegment(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {
[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::CancelWork, "backend calls", [] { HttpClient::cancelAll(); });
}  // namespace

}  // namespace quillo::backend
