/*
 * Builds whole HTML pages and the headers that restrict them. A handler picks the language with
 * language(), escapes outside text with escape() while it composes the body, and hands both to
 * send(), which wraps them in the shared layout. No state is kept between calls.
 */
#include "server/api/Pages.h"

#include "server/core/Mailer.h"

namespace quillo::server::pages {

// The parameter counts only in exactly these spellings; "TR" or "de" falls through to the
// browser's header.
std::string language(const http::Request& req) {
    std::string lang = req.param("lang");
    if (lang == "tr" || lang == "en") return lang;
    return Mailer::pickLanguage(req.header("Accept-Language"));
}

// Working byte by byte leaves UTF-8 intact, since the bytes of its longer characters are never one
// of these five. Escape a text once only: a second pass turns "&amp;" into "&amp;amp;".
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void send(http::Response& res, int status, const std::string& lang, const std::string& title,
          const std::string& inner, const std::string& formTarget) {
    res.status = status;
    // Browsers hold a form's redirect to form-action too.
    std::string formAction = "'self'" + (formTarget.empty() ? "" : " " + formTarget);
    // Scripts fall under default-src 'none'; inline styles must be allowed for the style element
    // below.
    res.setHeader("Content-Security-Policy",
                  "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action " +
                      formAction + "; frame-ancestors 'none'");
    res.setHeader("X-Frame-Options", "DENY");
    res.setHeader("Referrer-Policy", "no-referrer");
    res.setHeader("Cache-Control", "no-store");
    // Only the title is escaped here; lang and inner go in unchanged.
    res.setContent("<!doctype html><html lang=\"" + lang +
                       "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width, initial-scale=1\"><title>" +
                       escape(title) +
                       "</title><style>body{font-family:sans-serif;max-width:26em;margin:3em auto;"
                       "padding:0 1em;background:#0e102e;color:#fff}input{display:block;width:100%;"
                       "margin:.4em 0 1em;padding:.6em;font-size:1em;box-sizing:border-box}"
                       "button{padding:.6em 1.4em;font-size:1em;margin-right:.6em}"
                       ".error{color:#ff8a80}.danger{background:#c62828;color:#fff;border:0}</"
                       "style></head><body><h1>" +
                       escape(title) + "</h1>" + inner + "</body></html>",
                   "text/html; charset=utf-8");
}

}  // namespace quillo::server::pages
