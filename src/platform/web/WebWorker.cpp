/*
 * Runs the HTTP transfers on one thread around a curl multi handle. submit() and cancel() leave
 * their requests in queues guarded by m_ and wake that thread; run() takes the queues over,
 * applies the cancels, starts the new jobs, lets libcurl move data, and passes finished transfers
 * through finish() to their done callback. Easy handles are touched on that thread alone, while
 * other threads only wake the multi handle as long as it runs. Each Network::begin in submit() is
 * matched by one Network::end, whether the job is delivered, cancelled or dropped at shutdown.
 */
#include "platform/web/WebWorker.h"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/ProcessState.h"
#include "platform/web/Network.h"

namespace qe {
namespace {

// Lets started() answer without calling instance(), which would build the worker. Atomic because
// the asking thread need not be the one that built it.
std::atomic<bool> gStarted{false};

// One running job with everything libcurl points into. makeEasy() gives libcurl the address of
// this object and of errbuf, so it must not move while the handle lives; run() therefore keeps it
// behind a unique_ptr.
struct Transfer {
    WebJob job;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    WebResult result;
    char errbuf[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The handle goes first because it still refers to the header list, which libcurl does not
        // copy. By now it must already be out of the multi handle.
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
    static_cast<Transfer*>(user)->result.body.append(data, size * n);
    // Returning any other count would make libcurl abort the transfer with a write error.
    return size * n;
}

// Called once per header line, with data that is not null-terminated. "Content-Type:
// text/plain\r\n" is stored as "Content-Type" and "text/plain"; a line without a colon, such as
// the blank one that ends the headers, is skipped.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto& headers = static_cast<Transfer*>(user)->result.headers;
    std::string_view line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();  // a new response begins (after a redirect or a 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * n;
}

// The status counts only when the transfer itself succeeded. A complete 404 is a ProtocolError,
// but a 404 whose body is cut off by the time limit is a ConnectionError.
WebResult::Kind classify(CURLcode rc, long status) {
    switch (rc) {
        case CURLE_OK:
            return status >= 400 ? WebResult::Kind::ProtocolError : WebResult::Kind::Success;
        case CURLE_TOO_MANY_REDIRECTS:
            return WebResult::Kind::ProtocolError;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:  // also what a reply that is not HTTP gives
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return WebResult::Kind::DataProcessingError;
        default:
            return WebResult::Kind::ConnectionError;
    }
}

// Error texts are shown and logged; make sure the query of the address never rides along.
std::string scrubQuery(std::string text, const std::string& url) {
    auto q = url.find('?');
    if (q == std::string::npos || q + 1 >= url.size()) return text;
    std::string query = url.substr(q + 1);
    for (auto at = text.find(query); at != std::string::npos; at = text.find(query, at))
        text.replace(at, query.size(), "...");
    return text;
}

// Sets up the handle for t.job without starting it. The header list is stored in t, not freed
// here, because libcurl reads it during the transfer. On null, run() reports the failure.
CURL* makeEasy(Transfer& t) {
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    const WebJob& j = t.job;
    curl_easy_setopt(e, CURLOPT_URL, j.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (j.followRedirects) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    }
    if (j.freshConnection) curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    // Addresses come from remote configuration too: never let one read a local file or speak
    // another protocol, directly or through a redirect.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, j.timeoutMs);
    // Zero cannot be passed on as it is: libcurl would take it as its own default connect timeout
    // instead of the job's limit.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     j.connectTimeoutMs > 0 ? j.connectTimeoutMs : j.timeoutMs);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Quillomar");
#if LIBCURL_VERSION_NUM >= 0x075700
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);  // exit never waits on a stuck name lookup
#endif
    for (const auto& h : j.headers) t.headerList = curl_slist_append(t.headerList, h.c_str());
    if (j.method != "GET") {
        // Setting post fields makes the request a POST, so another method such as PUT needs its
        // name put in place of that verb.
        if (j.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, j.method.c_str());
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes. Without it
        // libcurl would measure the body with strlen and cut it at the first zero byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(j.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, j.body.c_str());
        // No "Expect: 100-continue" round trip for a small body.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    return e;
}

// Fills in what the callbacks could not: status, content type, kind and error text. It reads from
// the easy handle, so it has to run before complete() destroys the transfer.
void finish(Transfer& t, CURLcode rc) {
    WebResult& r = t.result;
    // Stays 0 when no response arrived.
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (const char* ct = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
        r.contentType = ct;
    r.kind = classify(rc, r.status);
    if (rc != CURLE_OK)
        r.error = scrubQuery(t.errbuf[0] ? t.errbuf : curl_easy_strerror(rc), t.job.url);
    else if (r.status >= 400)
        r.error = "HTTP " + std::to_string(r.status);
    if (!r.ok() && !t.job.quiet)
        Log::warning("web: " + t.job.method + " " + Web::redactUrl(t.job.url) +
                     " failed: " + webResultKindName(r.kind) + ", " + r.error);
}

}  // namespace

WebWorker& WebWorker::instance() {
    static WebWorker worker;
    return worker;
}

bool WebWorker::started() {
    return gStarted;
}

WebWorker::WebWorker() {
    // The worker logs and posts until it is joined at exit, so the log and the main-thread queue
    // must be built before it (statics are destroyed in reverse order of construction).
    Log::all();
    // Called for its side effect, like the line above: the queue gets built now.
    MainThread::pending();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Must exist before the thread starts, since run() reads multi_ at once.
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
    gStarted = true;
}

// The order matters: set the flag, wake the thread out of its poll, join it, and only then free
// the multi handle it was using. run() has detached its remaining easy handles by then.
WebWorker::~WebWorker() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    if (thread_.joinable()) thread_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}

void WebWorker::submit(WebJob job) {
    {
        std::lock_guard lock(m_);
        if (stopping_) return;  // at exit: the job is dropped
        // Counted before the worker can see the job. If the worker could finish first,
        // Network::end would find 0 and do nothing, and the late begin would leave the count at 1
        // for good.
        Network::begin();
        incoming_.push_back(std::move(job));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// Waits for the worker thread, so it must not be called from that thread, for example inside a
// done callback: the wait would never end.
void WebWorker::cancel(const void* tag) {
    std::unique_lock lock(m_);
    if (stopping_) return;
    // Tickets tell callers apart. If requests 1 and 2 are taken in the same round, cancelDone_
    // becomes 2 and both return; if 2 arrives after the swap, the round sets it to 1 and only the
    // first returns.
    uint64_t ticket = ++cancelAsked_;
    cancelTags_.push_back(tag);
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    cancelled_.wait(lock, [&] { return cancelDone_ >= ticket || stopping_; });
}

void WebWorker::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::map<CURL*, std::unique_ptr<Transfer>> active;
    // The transfer and its handle are destroyed before the callback runs. Network::end comes last,
    // so once the count reaches zero the result has already been passed on, which Network::settle
    // relies on.
    auto complete = [&](std::unique_ptr<Transfer> t) {
        auto done = std::move(t->job.done);
        WebResult result = std::move(t->result);
        t.reset();
        done(std::move(result));
        Network::end();
    };
    // A null among the tags matches every job, including those without a tag.
    auto matches = [](const std::vector<const void*>& tags, const void* tag) {
        for (const void* t : tags)
            if (!t || t == tag) return true;
        return false;
    };
    for (;;) {
        std::deque<WebJob> fresh;
        std::vector<const void*> cancelTags;
        uint64_t cancelTicket = 0;
        {
            std::lock_guard lock(m_);
            // Leaves before taking the queue, so jobs not yet started are still in incoming_ and
            // get counted off after the loop.
            if (stopping_) break;
            fresh.swap(incoming_);
            cancelTags.swap(cancelTags_);
            // Read under the same lock as the tags, so it covers exactly the requests taken in
            // this round.
            cancelTicket = cancelAsked_;
        }
        // Cancels come before new jobs are started, so a job queued ahead of its cancel never
        // reaches the network from here. A matching job queued after it but taken in the same
        // round is dropped too.
        if (!cancelTags.empty()) {
            // Dropped, not delivered: destroying a job is all its owner hears.
            std::deque<WebJob> kept;
            for (auto& job : fresh)
                if (matches(cancelTags, job.tag))
                    Network::end();
                else
                    kept.push_back(std::move(job));
            fresh.swap(kept);
            for (auto it = active.begin(); it != active.end();) {
                if (!matches(cancelTags, it->second->job.tag)) {
                    ++it;
                    continue;
                }
                // Must come before the erase, which destroys the Transfer and with it the easy
                // handle.
                curl_multi_remove_handle(multi, it->first);
                it = active.erase(it);
                Network::end();
            }
            {
                std::lock_guard lock(m_);
                cancelDone_ = cancelTicket;
            }
            cancelled_.notify_all();
        }
        for (auto& job : fresh) {
            auto t = std::make_unique<Transfer>();
            t->job = std::move(job);
            t->easy = makeEasy(*t);
            if (!t->easy || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                t->result.kind = WebResult::Kind::ConnectionError;
                t->result.error = "cannot start the transfer";
                if (!t->job.quiet)
                    Log::warning("web: " + t->job.method + " " + Web::redactUrl(t->job.url) +
                                 " failed: " + t->result.error);
                complete(std::move(t));
                continue;
            }
            CURL* key = t->easy;
            active.emplace(key, std::move(t));
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = active.find(msg->easy_handle);
            if (it == active.end()) continue;
            // Copied now because the message does not outlive curl_multi_remove_handle.
            CURLcode rc = msg->data.result;
            auto t = std::move(it->second);
            active.erase(it);
            curl_multi_remove_handle(multi, t->easy);
            finish(*t, rc);
            complete(std::move(t));
        }
        // Sleeps until there is socket activity, a wakeup or one second has passed. A wakeup sent
        // before the poll begins is not lost: it makes this call return at once, so work queued
        // while the loop was busy is picked up in the next round.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down: drop what is still running without delivering it.
    for (auto& [easy, t] : active) {
        // Each handle is detached before clear() frees it.
        curl_multi_remove_handle(multi, easy);
        Network::end();
    }
    active.clear();
    std::deque<WebJob> left;
    {
        std::lock_guard lock(m_);
        left.swap(incoming_);
    }
    for (size_t i = 0; i < left.size(); ++i) Network::end();
    // Releases callers of cancel() whose request was never taken; their wait also ends on
    // stopping_.
    cancelled_.notify_all();
}

namespace {
// Nothing asked before a reset may land after it.
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::CancelWork, "web transfers", [] {
        // The check keeps a reset from building the worker and its thread just to find nothing to
        // cancel.
        if (WebWorker::started()) WebWorker::instance().cancel();
    });
}  // namespace

}  // namespace qe
