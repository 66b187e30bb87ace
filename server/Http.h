#pragma once
// Request and reply helpers shared by the route files.
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "server/JsonTree.h"

namespace quillo::server::http {

void json(httplib::Response& res, int status, const Json& body);
void error(httplib::Response& res, int status, const std::string& code, const std::string& message);
// The body as a JSON object (bounded depth), or nullopt with the error already sent.
std::optional<Json> objectBody(const httplib::Request& req, httplib::Response& res, int maxDepth);
// A text member, or nullopt (error sent) when required and missing or not a string.
std::optional<std::string> textMember(const Json& body, const char* name, httplib::Response& res,
                                      bool required = true);
std::string bearer(const httplib::Request& req);
// URL-encoded pairs in their order.
std::vector<std::pair<std::string, std::string>> parseUrlEncoded(const std::string& body);
bool validEmail(const std::string& email);
std::string lower(std::string s);

}  // namespace quillo::server::http
