// The browser's WebWorker: every transfer is a fetch() of the page, answered on the main thread
// by the browser's event loop. Nothing blocks and no thread is started.
#include <emscripten.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "platform/web/Network.h"
#include "platform/web/WebWorker.h"

extern "C" {
// The id links a fetch to its WebJob: quillo_fetch_done brings it back with the answer, and
// quillo_fetch_cancel takes it to stop the fetch. The body travels with its length because it may
// contain zero bytes.
void quillo_fetch(int id, const char* method, const char* url, const char* headers,
                  const char* body, int bodyLen, int timeoutMs, int follow);
void quillo_fetch_cancel(int id);
}

namespace qe {
namespace {

bool gStarted = false;

// The jobs waiting for an answer, by id. Ids count up from 1 and are not handed out again, so a
// late answer to a cancelled fetch finds no entry rather than another job. Whoever takes a job out
// of the map also makes its one Network::end call.
struct Transfers {
    int next = 1;
    std::map<int, WebJob> jobs;
};
Transfers& transfers() {
    static Transfers t;
    return t;
}

bool httpScheme(const std::string& url) {
    auto starts = [&](const char* s) {
        size_t n = std::char_traits<char>::length(s);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// Delivers the result of a job that is no longer in the map. The warning comes first because it
// needs the job's address, which is cleared before the callback runs. Network::end follows the
// callback, so the request counts as in flight until its result has been passed on.
void complete(WebJob job, WebResult r) {
    if (!r.ok() && !job.quiet)
        Log::warning("web: " + job.method + " " + Web::redactUrl(job.url) +
                     " failed: " + webResultKindName(r.kind) + ", " + r.error);
    auto done = std::move(job.done);
    job = {};
    done(std::move(r));
    Network::end();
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
    gStarted = true;
}

WebWorker::~WebWorker() = default;

void WebWorker::submit(WebJob job) {
    // Counted on both paths below, and balanced in complete() or cancel().
    Network::begin();
    // Addresses come from remote configuration too: only http and https are fetched.
    if (!httpScheme(job.url)) {
        WebResult r;
        r.kind = WebResult::Kind::DataProcessingError;
        r.error = "only http and https addresses are fetched";
        // Answered later, as a fetch would be: never on the caller's stack.
        auto* held = new std::pair<WebJob, WebResult>(std::move(job), std::move(r));
        emscripten_async_call(
            [](void* p) {
                // Takes back ownership of the pair, which had to pass through the call as a plain
                // pointer, and frees it after complete().
                std::unique_ptr<std::pair<WebJob, WebResult>> f(
                    static_cast<std::pair<WebJob, WebResult>*>(p));
                complete(std::move(f->first), std::move(f->second));
            },
            held, 0);
        return;
    }
    auto& t = transfers();
    int id = t.next++;
    std::string headers;
    // One header to a line, each ended by a newline: "A: 1" and "B: 2" become "A: 1\nB: 2\n".
    for (auto& h : job.headers) headers += h + "\n";
    // Stored before the fetch starts, so that its answer can find the job. The pointers passed on
    // come from the stored job, since the parameter has been moved from; adding other entries to a
    // std::map does not move this one.
    WebJob& kept = t.jobs[id] = std::move(job);
    quillo_fetch(id, kept.method.c_str(), kept.url.c_str(), headers.c_str(), kept.body.data(),
                 int(kept.body.size()), int(kept.timeoutMs), kept.followRedirects ? 1 : 0);
}

// A null tag drops every job in the map. There is no thread to wait for, so the work is done on
// return.
void WebWorker::cancel(const void* tag) {
    auto& jobs = transfers().jobs;
    for (auto it = jobs.begin(); it != jobs.end();) {
        if (tag && it->second.tag != tag) {
            ++it;
            continue;
        }
        quillo_fetch_cancel(it->first);
        // Dropped, not delivered: destroying a job is all its owner hears.
        WebJob dropped = std::move(it->second);
        // The job was moved out first, so its destructor runs at the end of this pass, when the
        // map no longer holds the entry.
        it = jobs.erase(it);
        Network::end();
    }
}

namespace {
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::CancelWork, "web transfers", [] {
        if (WebWorker::started()) WebWorker::instance().cancel();
    });
}  // namespace

}  // namespace qe

// kind: 0 an answer, 1 a protocol failure, 2 no connection. Takes the malloc'd texts.
extern "C" EMSCRIPTEN_KEEPALIVE void quillo_fetch_done(int id, int kind, int status, char* head,
                                                       char* body, int bodyLen, char* type,
                                                       char* error) {
    using namespace qe;
    WebResult r;
    r.status = status;
    // Uses the given length, so an image or other body with zero bytes arrives whole.
    r.body.assign(body, size_t(bodyLen));
    r.contentType = type;
    r.error = error;
    // A view into head, which is why the texts are freed only after the loop has copied the
    // headers out.
    std::string_view lines = head;
    while (!lines.empty()) {
        size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        // The last line may lack a newline; the view then becomes empty and the loop ends. "a:
        // 1\nb: 2" gives two headers, and a line without ": " is skipped.
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        if (auto colon = line.find(": "); colon != std::string_view::npos)
            r.headers.emplace_back(std::string(line.substr(0, colon)),
                                   std::string(line.substr(colon + 2)));
    }
    for (char* p : {head, body, type, error}) std::free(p);
    // An answer with status 404 becomes a ProtocolError here and gets the text "HTTP 404" below; a
    // failure that came with its own text keeps it.
    r.kind = kind == 2       ? WebResult::Kind::ConnectionError
             : kind == 1     ? WebResult::Kind::ProtocolError
             : status >= 400 ? WebResult::Kind::ProtocolError
                             : WebResult::Kind::Success;
    if (r.kind == WebResult::Kind::ProtocolError && r.error.empty())
        r.error = "HTTP " + std::to_string(status);
    auto& jobs = transfers().jobs;
    auto it = jobs.find(id);
    if (it == jobs.end()) return;  // cancelled meanwhile
    WebJob job = std::move(it->second);
    // Removed before complete(), so a cancel() from now on cannot find the job and end it a second
    // time.
    jobs.erase(it);
    complete(std::move(job), std::move(r));
}
