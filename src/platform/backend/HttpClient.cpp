#include "platform/backend/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <list>
#include <memory>
#include <set>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/core/Log.h"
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

std::coroutine_handle<>& laneNext() {
    static thread_local std::coroutine_handle<> next;
    return next;
}

void runLane(std::coroutine_handle<> h) {
    // The chain waits inside the part that has not ended; its caller does not run before.
    auto saved = std::exchange(laneNext(), {});
    while (h) {
        h.resume();
        h = std::exchange(laneNext(), {});
    }
    laneNext() = saved;
}

#ifdef __EMSCRIPTEN__
// The browser: no threads. One job of all clients runs at a time on the main thread, suspended
// while its call is out; the next starts when it has ended.
namespace {
struct Turn {
    HttpClient* client;
    std::function<LaneTask<>()> make;
    uint64_t epoch;
    std::optional<LaneTask<>> task;
};
// A list: a dropped turn leaves the running one in place.
std::list<Turn>& turns() {
    static std::list<Turn> queue;
    return queue;
}
bool gRunning = false;

// In a later turn of the browser's event loop, not on the caller's stack.
void soon(std::function<void()> fn) {
    auto* held = new std::function<void()>(std::move(fn));
    emscripten_async_call(
        [](void* p) {
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
            (*f)();
        },
        held, 0);
}

void startNext();

// Resumes the running job where it waits; when it has ended, the next one starts.
void resumeRunning(std::coroutine_handle<> where) {
    Turn& t = turns().front();
    tJobEpoch = t.epoch;
    if (where)
        runLane(where);
    else
        t.task->start();
    if (!t.task->finished()) return;
    try {
        t.task->rethrow();
    } catch (const std::exception& e) {
        qe::Log::error(std::string("backend call failed: ") + e.what());
    }
    turns().pop_front();
    gRunning = false;
    qe::Network::end();
    startNext();
}

void startNext() {
    if (gRunning || turns().empty()) return;
    gRunning = true;
    Turn& t = turns().front();
    tJobEpoch = t.epoch;
    t.task.emplace(t.make());
    resumeRunning({});
}
}  // namespace
#endif

HttpClient::HttpClient([[maybe_unused]] int lanes) {
    // The worker must outlive every client (statics end in reverse order of construction).
    qe::WebWorker::instance();
    {
        std::lock_guard lock(clients().m);
        clients().all.insert(this);
    }
#ifndef __EMSCRIPTEN__
    for (int i = 0; i < lanes; ++i) threads_.emplace_back([this] { workerLoop(); });
#endif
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
        {
            // Calls block here, so the job runs to its end at once.
            LaneTask<> task = job.run();
            task.start();
            task.rethrow();
        }
        job.run = nullptr;  // what it holds goes before the call counts as done
        qe::Network::end();
    }
}

void HttpClient::post(std::function<LaneTask<>()> job) {
#ifdef __EMSCRIPTEN__
    if (stopping_) return;
    qe::Network::begin();
    turns().push_back({this, std::move(job), gEpoch.load(), std::nullopt});
    soon(startNext);
#else
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back({std::move(job), gEpoch.load()});
        qe::Network::begin();
    }
    cv_.notify_one();
#endif
}

void HttpClient::dropQueued() {
#ifdef __EMSCRIPTEN__
    // The running job (first) ends by itself; its calls are answered as cancelled.
    auto& q = turns();
    for (auto it = std::next(q.begin(), gRunning ? 1 : 0); it != q.end();) {
        if (it->client != this) {
            ++it;
            continue;
        }
        it = q.erase(it);
        qe::Network::end();
    }
#else
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }
    for (size_t i = 0; i < dropped.size(); ++i) qe::Network::end();
#endif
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
    post([this, req = std::move(req), onWorker = std::move(onWorker)]() -> LaneTask<> {
        onWorker(co_await request(req));
    });
}

bool HttpClient::callCancelled() {
    std::lock_guard lock(mutex_);
    return stopping_ || tJobEpoch != gEpoch.load();
}

namespace {
qe::WebJob jobFor(const HttpRequest& req) {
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
    return job;
}

void fill(HttpResponse& out, qe::WebResult r) {
    if (r.kind == qe::WebResult::Kind::ConnectionError ||
        r.kind == qe::WebResult::Kind::DataProcessingError) {
        out.transportError = r.error;
        return;
    }
    out.status = int(r.status);
    out.body = std::move(r.body);
    out.retryAfter = retryAfterSeconds(r.header("Retry-After"));
}
}  // namespace

bool HttpClient::Call::await_ready() {
    if (client.callCancelled()) {
        response.canceled = true;
        return true;
    }
#ifdef __EMSCRIPTEN__
    return false;
#else
    response = client.perform(req);
    return true;
#endif
}

#ifdef __EMSCRIPTEN__
void HttpClient::Call::await_suspend(std::coroutine_handle<> job) {
    // Resumed once: by the answer, or as cancelled when the transfer is dropped unanswered.
    struct Wait {
        Call* call = nullptr;
        std::coroutine_handle<> job;
        bool answered = false;
        ~Wait() {
            if (answered) return;
            call->response.canceled = true;
            // Not from inside the cancel that drops the transfer.
            soon([job = job] { resumeRunning(job); });
        }
    };
    auto wait = std::make_shared<Wait>();  // made in place: a moved-from copy would resume too
    wait->call = this;
    wait->job = job;
    qe::WebJob web = jobFor(req);
    web.done = [wait](qe::WebResult r) {
        wait->answered = true;
        fill(wait->call->response, std::move(r));
        resumeRunning(wait->job);
    };
    qe::WebWorker::instance().submit(std::move(web));
}
#else
void HttpClient::Call::await_suspend(std::coroutine_handle<>) {}

HttpResponse HttpClient::perform(const HttpRequest& req) {
    HttpResponse out;
    qe::WebJob job = jobFor(req);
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
    fill(out, std::move(r));
    return out;
}
#endif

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
