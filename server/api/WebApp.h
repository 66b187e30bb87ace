#pragma once
// The game's web build under /play/, served from Backend.WebRoot: each file with its type, in
// the precompressed form the browser accepts, cached for good when its name carries its hash
// and revalidated otherwise, and with the headers that confine the page (a content security
// policy that lets in only what the game uses, nosniff, no framing). Only plain names inside the
// folder are served: no listing, no "..", no encoded separators, nothing a symlink leads out to.
#include <string>
#include <string_view>

#include "server/core/WebFolder.h"
#include "server/net/HttpMessage.h"

namespace quillo::server::api {

class WebAppHandlers {
  public:
    explicit WebAppHandlers(const std::string& webRoot) : folder_(webRoot) {}
    // GET and HEAD /play/…
    void file(const http::Request&, http::Response&);
    // /play without its slash: the page's relative addresses need it.
    void toFolder(const http::Request&, http::Response&);
    bool configured() const { return !folder_.root().empty(); }
    const std::string& root() const { return folder_.root(); }

    // The policy every /play/ reply carries.
    static const char* const kContentSecurityPolicy;
    // The media type of a file name, by its extension.
    static std::string_view contentType(std::string_view name);

  private:
    web::Folder folder_;
};

}  // namespace quillo::server::api
