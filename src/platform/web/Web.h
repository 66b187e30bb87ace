#pragma once
// Web requests on a background worker (libcurl). Each call returns at once with an Async that
// completes on the main thread in frame step 3:
//
//   Routine HOME::probe() {
//       WebResult r = co_await Web::get(Settings::text("ProbeUrl"), weak_from_this());
//       if (r.ok()) ...
//   }
//
// Passing an owner (a component's weak_from_this()) means a request whose owner is destroyed
// before it completes delivers nothing: the Async never completes and its callbacks never run.
// Without an owner the completion always runs.
//
// Redirects are followed (the result is the final response's). Only http and https are spoken,
// also after a redirect. The whole request is bounded by the setting WebTimeoutSeconds (15 by
// default; fractions allowed). Every failed request is logged as a warning naming only the
// address's scheme, host and path: the query and any user info may carry tokens. Requests in
// flight count in Network (platform/web/Network.h).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Async.h"

namespace qe {

struct WebResult {
    enum class Kind {
        Success,
        ConnectionError,      // no answer: refused, unreachable, timed out, cut off
        ProtocolError,        // an answer with HTTP status 400 or more, or a redirect loop
        DataProcessingError,  // an answer that is not HTTP, or an address that cannot be used
    };
    Kind kind = Kind::ConnectionError;
    long status = 0;
    std::string body;                                          // raw bytes
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response, in order
    std::string contentType;
    std::string error;  // why it failed; empty on success

    bool ok() const { return kind == Kind::Success; }
    // The first header of that name (case-insensitive); empty when absent.
    std::string header(std::string_view name) const;
};

const char* webResultKindName(WebResult::Kind kind);

class Web {
  public:
    using Fields = std::vector<std::pair<std::string, std::string>>;
    using Owner = std::weak_ptr<const void>;

    static Async<WebResult> get(const std::string& url);
    static Async<WebResult> get(const std::string& url, Owner owner);
    // A GET whose failure is an expected answer: it is not logged (connectivity probes).
    static Async<WebResult> probe(const std::string& url, Owner owner);
    // POSTs `fields`, in the order given, as an application/x-www-form-urlencoded body.
    static Async<WebResult> postForm(const std::string& url, const Fields& fields);
    static Async<WebResult> postForm(const std::string& url, const Fields& fields, Owner owner);
    // The image's bytes and content type; decoding them is the presentation layer's job.
    static Async<WebResult> downloadImage(const std::string& url);
    static Async<WebResult> downloadImage(const std::string& url, Owner owner);

    // The HTML form encoding: letters, digits and *-._ stay, space becomes '+', every other byte
    // (UTF-8 included) becomes %XX; pairs joined by '&'.
    static std::string formEncode(const Fields& fields);
    // scheme://host[:port]/path of a URL, for logs; "(invalid URL)" when it does not parse.
    static std::string redactUrl(const std::string& url);
};

}  // namespace qe
