#include "platform/backend/HttpClient.h"

#include <curl/curl.h>

#include <atomic>

#include "platform/web/Network.h"

namespace quillo::backend {

namespace {
std::atomic<bool> gStopping{false};

struct CurlHandle {
    CURL* h = curl_easy_init();
    ~CurlHandle() {
        if (h) curl_easy_cleanup(h);
    }
};
thread_local CurlHandle tHandle;

size_t onBody(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}
int onProgress(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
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

HttpClient::HttpClient(int workers) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { workerLoop(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    gStopping = true;
    cv_.notify_all();
    for (auto& t : threads_) t.join();
    gStopping = false;
}

void HttpClient::workerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        qe::Network::end();
    }
}

void HttpClient::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        qe::Network::begin();
    }
    cv_.notify_one();
}

void HttpClient::send(HttpRequest req, std::function<void(HttpResponse)> onWorker) {
    post([this, req = std::move(req), onWorker = std::move(onWorker)] { onWorker(perform(req)); });
}

HttpResponse HttpClient::perform(const HttpRequest& req) {
    HttpResponse out;
    CURL* h = tHandle.h;
    if (!h || gStopping) {
        out.canceled = gStopping;
        out.transportError = "no HTTP handle";
        return out;
    }
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A game makes few calls; an idle kept-alive connection would only hold a server thread and
    // delay the embedded backend's stop at exit.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &gStopping);
    curl_slist* headers = nullptr;
    for (auto& hd : req.headers) headers = curl_slist_append(headers, hd.c_str());
    if (req.method != "GET") {
        headers = curl_slist_append(headers, ("Content-Type: " + req.contentType).c_str());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
    }
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(headers);
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        out.canceled = true;
        return out;
    }
    if (rc != CURLE_OK) {
        out.transportError = curl_easy_strerror(rc);
        out.body.clear();
        return out;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    out.status = int(status);
    curl_off_t retry = -1;
    if (curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &retry) == CURLE_OK && retry > 0)
        out.retryAfter = long(retry);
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

}  // namespace quillo::backend
