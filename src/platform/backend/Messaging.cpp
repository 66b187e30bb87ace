#include "platform/backend/Messaging.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <map>
#else
#include <curl/curl.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "platform/backend/Auth.h"
#include "platform/backend/HttpClient.h"
#include "platform/backend/Reply.h"
#include "platform/credentials/CredentialStore.h"

namespace quillo::backend {

namespace {

constexpr const char* kCredentialEntry = "MessagingToken";
constexpr size_t kMaxPending = 100;
constexpr size_t kMaxLine = 64 * 1024;

std::unique_ptr<Messaging>& slot() {
    static std::unique_ptr<Messaging> m;
    return m;
}

PushMessage messageFrom(const Json& j) {
    PushMessage m;
    m.messageId = std::to_string(replyInteger(j, "id"));
    m.from = replyText(j, "from");
    m.link = replyText(j, "link");
    m.notification = {replyText(j, "title"), replyText(j, "body"), replyText(j, "channel")};
    // Entries that are not strings are left out: {"a":"x","n":5} yields only a.
    if (auto it = j.find("data"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items())
            if (v.is_string()) m.data.emplace_back(k, v.template get<std::string>());
    return m;
}

[[maybe_unused]] const bool kKeys =
    qe::Settings::declare({"MessagingRetrySeconds", "MessagingMaxRetrySeconds"});

size_t onStreamData(char* data, size_t size, size_t n, void* user);
#ifndef __EMSCRIPTEN__
int onStreamProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
#endif

}  // namespace

// The stream's thread and what it shares with the main thread.
struct Messaging::Shared {
    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    std::string url;     // BackendUrl/v1/messaging/stream
    std::string token;   // the secret: only in the request header
    int64_t lastId = 0;  // the newest message received; a reconnect asks for those after it
    bool haveLastId = false;
    std::atomic<bool> connected{false};
    std::atomic<int> connections{0};
    double retry = 1, maxRetry = 60;
    std::weak_ptr<int> alive;
    Messaging* owner = nullptr;
    std::thread thread;
    void* multi = nullptr;  // CURLM*, woken to stop

    // Filled by the transfer.
    std::string buffer;
    long status = 0;
    bool tokenRefused = false;

    void line(std::string_view text);
    // After a stream ended: what the main thread must hear, and whether to open it again.
    bool ended(bool& quiet, double& wait);
#ifdef __EMSCRIPTEN__
    // The browser's streaming fetch; its callbacks come from the event loop.
    int stream = 0;  // the open stream's id, 0 when none
    uint64_t generation = 0;
    void open();
    void closed(long statusCode);
    bool quietNow = false;
    double waitNow = 1;
    void stop() {
        stopping = true;
        ++generation;  // a pending reopen finds itself stale
        close();
    }
    void close();
#else
    void run();
    bool transfer();
    void stop() {
        {
            std::lock_guard lock(m);
            stopping = true;
        }
        cv.notify_all();
        if (multi) curl_multi_wakeup(static_cast<CURLM*>(multi));
        if (thread.joinable()) thread.join();
        if (multi) curl_multi_cleanup(static_cast<CURLM*>(multi));
        multi = nullptr;
    }
#endif
    bool stopped() {
        std::lock_guard lock(m);
        return stopping;
    }
};

namespace {

size_t onStreamData(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<Messaging::Shared*>(user);
    s->buffer.append(data, size * n);
    for (size_t nl; (nl = s->buffer.find('\n')) != std::string::npos;) {
        std::string lineText = s->buffer.substr(0, nl);
        s->buffer.erase(0, nl + 1);
        s->line(lineText);
    }
    if (s->buffer.size() > kMaxLine) return 0;  // not our stream: end it
    return size * n;
}

#ifndef __EMSCRIPTEN__
int onStreamProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Messaging::Shared*>(user)->stopped() ? 1 : 0;
}
#endif

}  // namespace

void Messaging::Shared::line(std::string_view text) {
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return;
    // The first JSON object of a connection marks it open, whatever its type; exchange() returns
    // the old value, so later lines do not count again.
    if (!connected.exchange(true)) {
        ++connections;
        qe::MainThread::post([] { qe::Log::info("Push messaging connected"); });
    }
    if (replyText(j, "type") != "message") return;
    int64_t id = replyInteger(j, "id", -1);
    {
        std::lock_guard lock(m);
        // haveLastId lets the first message through whatever its id. After that ids must rise:
        // with lastId 7, a repeated 7 or a late 6 is dropped and 8 passes.
        if (id <= lastId && haveLastId) return;  // seen before a reconnect
        lastId = id;
        haveLastId = true;
    }
    PushMessage msg = messageFrom(j);
    std::weak_ptr<int> a = alive;
    Messaging* o = owner;
    qe::MainThread::post([a, o, msg = std::move(msg)] {
        if (a.expired()) return;
        o->pending_.push_back(msg);
        // With no handler to take them, 100 messages are kept; the 101st pushes out the oldest.
        if (o->pending_.size() > kMaxPending) o->pending_.erase(o->pending_.begin());
        o->deliver();
    });
}

bool Messaging::Shared::ended(bool& quiet, double& wait) {
    bool wasConnected = connected.exchange(false);
    if (stopped()) return false;
    if (tokenRefused) {
        // The backend no longer knows the token: the main thread registers again.
        std::weak_ptr<int> a = alive;
        Messaging* o = owner;
        qe::MainThread::post([a, o] {
            if (a.expired()) return;
            o->token_.clear();
            o->started_ = false;
            o->start();
        });
        return false;
    }
    if (wasConnected) {
        wait = retry;
        quiet = false;
        qe::MainThread::post(
            [] { qe::Log::warning("Push messaging: the stream was lost; opening it again"); });
    } else if (!quiet) {
        quiet = true;
        qe::MainThread::post([] {
            qe::Log::warning("Push messaging: the stream could not be opened; trying again");
        });
    }
    return true;
}

#ifdef __EMSCRIPTEN__
}  // namespace quillo::backend

extern "C" {
void quillo_stream_open(int id, const char* url, const char* headers);
void quillo_stream_close(int id);
}

namespace quillo::backend {
namespace {
std::map<int, Messaging::Shared*>& streams() {
    static std::map<int, Messaging::Shared*> open;
    return open;
}
int gNextStream = 1;
}  // namespace

void Messaging::Shared::open() {
    if (stopping) return;
    std::string target = url + (haveLastId ? "?after=" + std::to_string(lastId) : "");
    std::string auth = "Authorization: Bearer " + token;
    buffer.clear();
    status = 0;
    stream = gNextStream++;
    streams()[stream] = this;
    quillo_stream_open(stream, target.c_str(), auth.c_str());
    auth.assign(auth.size(), '\0');
}

void Messaging::Shared::close() {
    if (!stream) return;
    quillo_stream_close(stream);
    streams().erase(stream);
    stream = 0;
}

void Messaging::Shared::closed(long statusCode) {
    streams().erase(stream);
    stream = 0;
    status = statusCode;
    tokenRefused = status == 401;
    if (!ended(quietNow, waitNow)) return;
    double wait = waitNow;
    waitNow = std::min(waitNow * 2, maxRetry);
    // Opened again after the wait, unless stopped or restarted meanwhile.
    struct Reopen {
        Shared* shared;
        uint64_t generation;
    };
    emscripten_async_call(
        [](void* p) {
            std::unique_ptr<Reopen> r(static_cast<Reopen*>(p));
            if (r->shared->generation == r->generation) r->shared->open();
        },
        new Reopen{this, generation}, int(wait * 1000));
}
}  // namespace quillo::backend

extern "C" {
EMSCRIPTEN_KEEPALIVE void quillo_stream_connected(int) {}

EMSCRIPTEN_KEEPALIVE void quillo_stream_data(int id, char* data, int len) {
    std::unique_ptr<char, decltype(&std::free)> held(data, &std::free);
    auto it = quillo::backend::streams().find(id);
    if (it == quillo::backend::streams().end()) return;
    auto* s = it->second;
    if (quillo::backend::onStreamData(data, 1, size_t(len), s) != size_t(len)) {
        s->close();  // not our stream
        s->closed(0);
    }
}

EMSCRIPTEN_KEEPALIVE void quillo_stream_ended(int id, int status) {
    auto it = quillo::backend::streams().find(id);
    if (it != quillo::backend::streams().end()) it->second->closed(status);
}
}

namespace quillo::backend {
#else
bool Messaging::Shared::transfer() {
    CURL* e = curl_easy_init();
    if (!e) return false;
    std::string target;
    std::string auth;
    {
        std::lock_guard lock(m);
        // The first connection asks for no starting point; once message 41 has arrived, the
        // address ends in ?after=41.
        target = url + (haveLastId ? "?after=" + std::to_string(lastId) : "");
        auth = "Authorization: Bearer " + token;
    }
    buffer.clear();
    status = 0;
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    auth.assign(auth.size(), '\0');
    curl_easy_setopt(e, CURLOPT_URL, target.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onStreamData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onStreamProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 10L);
    // The backend writes a line at least every 15 seconds: silence means a dead connection.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Less than 1 byte per second for 45 seconds, the span of three such lines, ends the transfer.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 45L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A status of 400 or more fails the transfer without passing on its body, so an error reply in
    // JSON is not taken by line() for an open stream.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Quillomar");
    auto* mh = static_cast<CURLM*>(multi);
    curl_multi_add_handle(mh, e);
    CURLcode rc = CURLE_OK;
    for (bool done = false; !done && !stopped();) {
        int running = 0;
        curl_multi_perform(mh, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(mh, &left))
            if (msg->msg == CURLMSG_DONE) {
                rc = msg->data.result;
                done = true;
            }
        if (!done) curl_multi_poll(mh, nullptr, 0, 1000, nullptr);
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(mh, e);
    curl_easy_cleanup(e);
    curl_slist_free_all(headers);
    tokenRefused = status == 401;
    return rc == CURLE_OK;
}

void Messaging::Shared::run() {
    double wait = retry;
    bool quiet = false;  // a failure to connect is logged once, until the stream is back
    while (!stopped()) {
        transfer();
        if (!ended(quiet, wait)) return;
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::duration<double>(wait), [&] { return stopping; });
        wait = std::min(wait * 2, maxRetry);
    }
}
#endif

Messaging& Messaging::defaultInstance() {
    if (!slot()) slot() = std::make_unique<Messaging>();
    return *slot();
}

bool Messaging::hasDefaultToken() {
    return slot() && !slot()->token_.empty();
}

void Messaging::resetDefaultInstance() {
    slot().reset();
}

Messaging::Messaging(MessagingOptions options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()) {
    if (!options_.credentials) options_.credentials = credentials::CredentialStore::defaultStore();
    shared_->retry = options_.retrySeconds > 0
                         ? options_.retrySeconds
                         : std::max(0.05, qe::Settings::number("MessagingRetrySeconds", 1));
    // A setting below the first wait is raised to it: retry 5 with a setting of 2 gives 5.
    shared_->maxRetry =
        options_.maxRetrySeconds > 0
            ? options_.maxRetrySeconds
            : std::max(shared_->retry, qe::Settings::number("MessagingMaxRetrySeconds", 60));
    shared_->alive = alive_;
    shared_->owner = this;
}

Messaging::~Messaging() {
    // Comes first, so that callbacks still queued on the main thread find the object gone; the
    // stream thread is then joined while shared_ still exists.
    alive_.reset();
    shared_->stop();
    for (auto& [call, task] : waiting_) task.resolve(BackendResult<Unit>::canceled());
}

std::string Messaging::baseUrl() const {
    std::string url =
        options_.baseUrl.empty() ? qe::Settings::text("BackendUrl") : options_.baseUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

int Messaging::addTokenReceived(TokenHandler handler) {
    int id = nextId_++;
    tokenHandlers_.emplace_back(id, std::move(handler));
    if (!token_.empty()) {
        // Known already: the new handler hears it in the next frame, like everyone else did.
        std::weak_ptr<int> a = alive_;
        // The handler is looked up by id when this runs, since it may have been removed, or the
        // token refused, in the meantime.
        qe::MainThread::post([this, a, id] {
            if (a.expired() || token_.empty()) return;
            for (auto& [hid, h] : tokenHandlers_)
                if (hid == id) h(token_);
        });
    }
    start();
    return id;
}

void Messaging::removeTokenReceived(int id) {
    std::erase_if(tokenHandlers_, [&](auto& h) { return h.first == id; });
}

int Messaging::addMessageReceived(MessageHandler handler) {
    int id = nextId_++;
    messageHandlers_.emplace_back(id, std::move(handler));
    if (!pending_.empty()) {
        std::weak_ptr<int> a = alive_;
        qe::MainThread::post([this, a] {
            if (!a.expired()) deliver();
        });
    }
    start();
    return id;
}

void Messaging::removeMessageReceived(int id) {
    std::erase_if(messageHandlers_, [&](auto& h) { return h.first == id; });
}

void Messaging::deliver() {
    if (messageHandlers_.empty()) return;
    // Taken out first, so a deliver() called from within a handler does not hand these messages
    // out again.
    auto messages = std::exchange(pending_, {});
    for (auto& msg : messages) {
        auto handlers = messageHandlers_;  // a handler may remove itself
        for (auto& [id, h] : handlers) h(msg);
    }
}

// started_ stays true until a registration fails or a token is refused, so repeated calls send one
// request. A token saved earlier goes along in the header.
void Messaging::start() {
    if (started_) return;
    started_ = true;
    std::string saved = options_.credentials->get(kCredentialEntry).value_or("");
    HttpRequest req;
    req.method = "POST";
    req.url = baseUrl() + "/v1/messaging/register";
    req.body = "{}";
    if (!saved.empty()) req.headers.push_back("Authorization: Bearer " + saved);
    std::weak_ptr<int> a = alive_;
    HttpClient::shared().send(std::move(req), [this, a](HttpResponse r) {
        qe::MainThread::post([this, a, r = std::move(r)] {
            if (a.expired()) return;
            Json j = Json::parse(r.body, nullptr, false);
            std::string token = r.status == 200 && j.is_object() ? replyText(j, "token") : "";
            if (token.empty()) {
                // Offline or refused: try again when the next handler comes.
                qe::Log::warning("Push messaging: the device could not register (" +
                                 failureOf<Unit>(r).error + ")");
                // Cleared before the waiting calls fail, so a subscribeAsync() made while they
                // resolve can register again; exchange() gives such a call a fresh list.
                started_ = false;
                for (auto& [call, task] : std::exchange(waiting_, {}))
                    task.resolve(failureOf<Unit>(r));
                return;
            }
            registered(token);
        });
    });
}

void Messaging::registered(const std::string& token) {
    token_ = token;
    if (!options_.credentials->set(kCredentialEntry, token))
        qe::Log::warning("Push messaging: the token could not be kept on this device");
    auto handlers = tokenHandlers_;
    for (auto& [id, h] : handlers) h(token_);
    for (auto& [call, task] : std::exchange(waiting_, {})) sendTopic(call.first, call.second, task);

    // A new stream for this token (after a refused token, the old thread has ended).
    shared_->stop();
    {
        std::lock_guard lock(shared_->m);
        shared_->stopping = false;
        shared_->url = baseUrl() + "/v1/messaging/stream";
        shared_->token = token_;
    }
#ifdef __EMSCRIPTEN__
    shared_->waitNow = shared_->retry;
    shared_->open();
#else
    curl_global_init(CURL_GLOBAL_DEFAULT);
    shared_->multi = curl_multi_init();
    auto* s = shared_.get();
    shared_->thread = std::thread([s] { s->run(); });
#endif
}

Task<Unit> Messaging::tieToAccountAsync(Auth& auth) {
    Task<Unit> task;
    if (token_.empty() || !auth.currentUser()) {
        qe::MainThread::post([task] {
            task.resolve(BackendResult<Unit>::failed("NO_TOKEN", "not registered or signed in"));
        });
        return task;
    }
    HttpRequest req;
    req.method = "POST";
    req.url = auth.baseUrl() + "/v1/messaging/owner";
    req.body = Json{{"token", token_}}.dump();
    auth.authorizedRequest(std::move(req), [task](HttpResponse r) {
        qe::MainThread::post([task, r = std::move(r)] {
            task.resolve(r.status == 200 ? BackendResult<Unit>::ok({}) : failureOf<Unit>(r));
        });
    });
    return task;
}

// Before registration the call is parked as method and topic; registered() sends it, or a failed
// registration resolves it with that failure.
Task<Unit> Messaging::subscribeAsync(const std::string& topic) {
    Task<Unit> task;
    if (token_.empty()) {
        waiting_.push_back({{"POST", topic}, task});
        start();
    } else {
        sendTopic("POST", topic, task);
    }
    return task;
}

Task<Unit> Messaging::unsubscribeAsync(const std::string& topic) {
    Task<Unit> task;
    if (token_.empty()) {
        waiting_.push_back({{"DELETE", topic}, task});
        start();
    } else {
        sendTopic("DELETE", topic, task);
    }
    return task;
}

void Messaging::sendTopic(const std::string& method, const std::string& topic, Task<Unit> task) {
    HttpRequest req;
    req.method = method;
    // The topic becomes one path segment: A/B is sent as A%2FB, so a slash cannot add a path
    // level.
    req.url = baseUrl() + "/v1/messaging/topics/" + encodeSegment(topic);
    req.body = "{}";
    req.headers.push_back("Authorization: Bearer " + token_);
    HttpClient::shared().send(std::move(req), [task](HttpResponse r) {
        qe::MainThread::post([task, r = std::move(r)] {
            task.resolve(r.status == 200 ? BackendResult<Unit>::ok({}) : failureOf<Unit>(r));
        });
    });
}

Task<bool> Messaging::requestPermissionAsync() {
    Task<bool> task;
    task.resolveFromWorker(BackendResult<bool>::ok(true));
    return task;
}

bool Messaging::connected() const {
    return shared_->connected;
}

int Messaging::connections() const {
    return shared_->connections;
}

namespace {
[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::Services, "push messaging", [] { Messaging::resetDefaultInstance(); });
}  // namespace

}  // namespace quillo::backend
