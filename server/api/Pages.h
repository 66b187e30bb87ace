#pragma once
// The few HTML pages the service shows in a browser: mail links and the development provider's
// sign-in. Every page is in the player's language, escapes what it echoes, and forbids framing,
// scripts and referrers (its address may carry a code).
#include <string>

#include "server/net/HttpMessage.h"

namespace quillo::server::pages {

// A page's text in both languages.
struct Text {
    const char* en;
    const char* tr;
};
inline std::string say(const std::string& lang, Text t) {
    return lang == "tr" ? t.tr : t.en;
}

// "tr" or "en": the `lang` parameter, else Accept-Language.
std::string language(const http::Request& req);
std::string escape(const std::string& text);
// A whole page; `inner` is HTML already escaped where needed. Its forms post to the service
// only, and a form's redirect may go on to `formTarget` besides (a CSP source: an origin, with a
// path).
void send(http::Response& res, int status, const std::string& lang, const std::string& title,
          const std::string& inner, const std::string& formTarget = {});

}  // namespace quillo::server::pages
