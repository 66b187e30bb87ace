#pragma once
// The service's own request and response, independent of the network layer that carries them.
// Route handlers see only these.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/util/Blob.h"
#include "server/util/Url.h"

namespace quillo::server::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

bool equalNoCase(std::string_view a, std::string_view b);

struct Request {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // percent-decoded, without the query
    std::string query;   // raw, without '?'
    Headers headers;
    std::string body;
    std::string remoteAddr;  // the peer of the connection
    // What the route's '{}' and '*' placeholders matched, in order.
    std::vector<std::string> captures;
    // The matched route's index in its router (-1: none), for the metrics and the access log.
    int route = -1;

    // The first header of that name (any case), or "". Repeated headers: header() gives the
    // first, headerList() all values joined with ", ".
    const std::string& header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    std::string headerList(std::string_view name) const;
    // A query parameter, decoded; "" when absent.
    bool hasParam(std::string_view name) const;
    std::string param(std::string_view name) const;
    const std::string& capture(size_t i) const;
};

// A reply written over time: the head goes out first (chunked framing), then each write()
// as it comes. Safe to use from any thread.
class Stream {
  public:
    virtual ~Stream() = default;
    // Queues data. False when the peer has gone or the queue is over the high mark: the writer
    // should then wait for onWritable before writing more.
    virtual bool write(std::string data) = 0;
    // Ends the reply; the connection then goes on with its next request.
    virtual void close() = 0;
    virtual bool closed() const = 0;
    virtual size_t buffered() const = 0;
    // Called once (from a network thread) when the queue falls under the low mark or the
    // stream closes; set it again for the next time.
    virtual void onWritable(std::function<void()> f) = 0;
    // Called once when the stream ends, by either side.
    virtual void onClose(std::function<void()> f) = 0;
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;
    // A body held elsewhere (a served file), sent as it is instead of `body`: the reply then
    // costs no copy of it.
    std::shared_ptr<const Blob> sharedBody;
    // Set for a streamed reply: runs on a worker once the head is sent.
    std::function<void(std::shared_ptr<Stream>)> stream;

    void setHeader(std::string name, std::string value);
    void setContent(std::string body, std::string type);
    const std::string& header(std::string_view name) const;
    // What goes out as the body: sharedBody when set, else body.
    std::string_view payload() const { return sharedBody ? sharedBody->bytes() : body; }

    // A reply that another thread completes (say, once a write is on disk), so that no worker
    // waits for it: the handler calls later(), hands the function on and returns; the reply goes
    // out when that function is called, once, from any thread, after this response is filled
    // in. Nothing may throw out of the handler after later().
    std::function<void()> later();
    bool deferred() const { return deferred_; }
    // Set by the transport before the handler runs: makes later()'s function.
    std::function<std::function<void()>()> finisher;
    // Time another thread spent on this request (a store's writer): it counts against the
    // caller's turns on the workers as the handler's own time does. Safe from any thread.
    void spent(std::chrono::nanoseconds t) const {
        if (charge) charge(t);
    }
    // Set by the transport before the handler runs.
    std::function<void(std::chrono::nanoseconds)> charge;

  private:
    bool deferred_ = false;
};

}  // namespace quillo::server::http
