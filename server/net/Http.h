#pragma once
// Request and reply helpers shared by the route files.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/net/HttpMessage.h"
#include "server/util/Json.h"

namespace quillo::server::http {

void json(Response& res, int status, const Json& body);
void error(Response& res, int status, const std::string& code, const std::string& message);
// A failure the caller cannot mend: logged with the request and answered 500.
void internalError(const Request& req, Response& res, std::exception_ptr failure);
// The body as a JSON object (bounded depth), or nullopt with the error already sent.
std::optional<Json> objectBody(const Request& req, Response& res, int maxDepth);
// A text member, or nullopt (error sent) when required and missing or not a string.
std::optional<std::string> textMember(const Json& body, const char* name, Response& res,
                                      bool required = true);
std::string bearer(const Request& req);
// The same, without a copy: valid while req is.
std::string_view bearerView(const Request& req);
// The caller's address: the peer, or with trustForwardedFor and a peer among the trusted
// proxies, the X-Forwarded-For entry added by the nearest trusted proxy (entries further left
// are the client's own words).
std::string clientAddress(const Request& req, bool trustForwardedFor,
                          const std::vector<std::string>& trustedProxies);
// An address in one canonical text (IPv4-mapped IPv6 as IPv4), or "" when it is not one.
std::string canonicalAddress(std::string_view text);
// URL-encoded pairs in their order.
std::vector<std::pair<std::string, std::string>> parseUrlEncoded(const std::string& body);

}  // namespace quillo::server::http
