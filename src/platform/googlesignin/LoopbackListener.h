#pragma once
// A small HTTP listener on 127.0.0.1 (a free port) for an OAuth redirect (RFC 8252 §7.3). Each
// GET to `path` is handed to the handler on the listener's thread, with its query decoded; the
// handler's HTML is the browser's page. Anything else gets 404. Stops on destruction.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quillo::googlesignin {

class LoopbackListener {
  public:
    using Query = std::map<std::string, std::string>;
    struct Page {
        int status = 200;
        std::string html;
    };
    // Throws std::runtime_error when no port can be had.
    LoopbackListener(std::string path, std::function<Page(const Query&)> handler);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const;
    // The address to redirect to: http://127.0.0.1:PORT/path.
    std::string redirectUri() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes a query string (a=1&b=%20) into its pairs; the first of a repeated name wins.
LoopbackListener::Query parseQuery(const std::string& query);

}  // namespace quillo::googlesignin
