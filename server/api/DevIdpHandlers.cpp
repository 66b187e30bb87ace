// The development identity provider: an OpenID Connect provider for local test accounts (made
// with `admin devidp add`), so Google sign-in works end to end without Google. Authorization
// code flow with PKCE (S256 only) for native apps, redirecting only to loopback addresses.
#include <algorithm>
#include <cstring>
#include <map>

#include "server/api/Handlers.h"
#include "server/api/Pages.h"
#include "server/api/Png.h"
#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/net/Http.h"
#include "server/util/Text.h"

namespace quillo::server::api {

namespace {
using idp::AuthRequest;

std::string words(const std::string& lang, const char* en, const char* tr) {
    // Any language other than "tr" gets the English text.
    return lang == "tr" ? tr : en;
}

// OAuth's own error form, which clients of a token endpoint read.
void oauthError(http::Response& res, int status, const std::string& error,
                const std::string& description) {
    res.setHeader("Cache-Control", "no-store");
    http::json(res, status, {{"error", error}, {"error_description", description}});
}

std::map<std::string, std::string> formOf(const http::Request& req) {
    std::map<std::string, std::string> out;
    // With emplace the first of a repeated field is kept and later ones are ignored. Callers read
    // the map with [], which gives an empty string for a field that was not sent.
    for (auto& [k, v] : http::parseUrlEncoded(req.body)) out.emplace(k, v);
    return out;
}
}  // namespace

void DevIdpHandlers::discovery(const Req&, Res& res) {
    // Every endpoint is built from the one issuer text. OpenID Connect clients compare the issuer
    // exactly, so it must match the one in the ID tokens, down to a trailing slash.
    std::string i = provider_.issuer();
    http::json(res, 200,
               {{"issuer", i},
                {"authorization_endpoint", i + "/authorize"},
                {"token_endpoint", i + "/token"},
                {"revocation_endpoint", i + "/revoke"},
                {"userinfo_endpoint", i + "/userinfo"},
                {"jwks_uri", i + "/jwks"},
                {"response_types_supported", {"code"}},
                {"subject_types_supported", {"public"}},
                {"id_token_signing_alg_values_supported", {"RS256"}},
                {"scopes_supported", {"openid", "email", "profile"}},
                {"token_endpoint_auth_methods_supported", {"none"}},
                {"code_challenge_methods_supported", {"S256"}},
                {"grant_types_supported", {"authorization_code", "refresh_token"}}});
}

void DevIdpHandlers::jwks(const Req&, Res& res) {
    res.setHeader("Cache-Control", "public, max-age=3600");
    // The key goes through text to become a Json value of this code's own kind. The explicit array
    // keeps "keys" a list although it holds a single key.
    http::json(res, 200,
               {{"keys", Json::array({Json::parse(provider_.key().get().publicJwk().dump())})}});
}

namespace {
// The whole authorization request travels in hidden fields, so nothing is kept between showing the
// page and the post. The method and response type can be constants because the form is only built
// after requestProblem has accepted the request.
std::string loginForm(const AuthRequest& a, const std::string& message, const std::string& email) {
    auto hidden = [](const char* name, const std::string& v) {
        return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" +
               pages::escape(v) + "\">";
    };
    const std::string& l = a.lang;
    std::string html;
    if (!message.empty()) html += "<p class=\"error\">" + pages::escape(message) + "</p>";
    // The relative action posts to "authorize" beside the page, whatever path the provider stands
    // under. The login button comes before cancel on purpose to be kept so: pressing Enter in a
    // field uses a form's first submit button.
    html += "<p>" +
            words(l, "A test account of this Quillomar server.",
                  "Bu Quillomar sunucusunun bir deneme hesabı.") +
            "</p><form method=\"post\" action=\"authorize\">" + hidden("client_id", a.clientId) +
            hidden("redirect_uri", a.redirectUri) + hidden("state", a.state) +
            hidden("nonce", a.nonce) + hidden("code_challenge", a.challenge) +
            hidden("code_challenge_method", "S256") + hidden("response_type", "code") +
            hidden("scope", a.scope) + hidden("lang", l) + "<label>" +
            words(l, "E-mail", "E-posta") +
            "<input type=\"email\" name=\"email\" autocomplete=\"username\" value=\"" +
            pages::escape(email) + "\"></label><label>" + words(l, "Password", "Şifre") +
            "<input type=\"password\" name=\"password\" autocomplete=\"current-password\">"
            "</label><button type=\"submit\" name=\"action\" value=\"login\">" +
            words(l, "Sign in", "Giriş yap") +
            "</button><button type=\"submit\" name=\"action\" value=\"cancel\">" +
            words(l, "Cancel", "Vazgeç") + "</button></form>";
    return html;
}

// The redirect target as a CSP source: its origin and path (a loopback redirect has been checked:
// no blanks or quotes), the path left off when it holds what a source may not.
std::string cspSource(const std::string& redirectUri) {
    size_t pathAt = redirectUri.find('/', std::string_view("http://").size());
    std::string origin = redirectUri.substr(0, pathAt);
    std::string path = pathAt == std::string::npos
                           ? ""
                           : redirectUri.substr(pathAt, redirectUri.find('?') - pathAt);
    // A semicolon or comma would end the source or the policy early, so such a path is dropped and
    // the whole origin allowed instead. The unsigned type matters: isalnum is undefined for
    // negative values.
    for (unsigned char c : path)
        if (!std::isalnum(c) && !std::strchr("/-._~%", c)) return origin;
    return origin + path;
}

// The sign-in form's page: it may post to us, and our answer may send the browser on to the
// request's own redirect target, and nowhere else.
void loginPage(http::Response& res, int status, const AuthRequest& a, const std::string& title,
               const std::string& html) {
    pages::send(res, status, a.lang, title, html, cspSource(a.redirectUri));
}

// Keeps a query the redirect address already has: /cb?x=1 becomes /cb?x=1&code=..., while /cb gets
// a "?" first.
std::string withQuery(const std::string& uri, const std::string& query) {
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + query;
}
}  // namespace

void DevIdpHandlers::authorizePage(const Req& req, Res& res) {
    // The fields are filled by position and are all texts, so two swapped lines would compile and
    // mix up the values. The order must follow the declaration of AuthRequest.
    AuthRequest a{req.param("client_id"), req.param("redirect_uri"),   req.param("state"),
                  req.param("nonce"),     req.param("code_challenge"), req.param("scope"),
                  pages::language(req)};
    std::string why = idp::requestProblem(a, config_.devIdpClients, req.param("response_type"),
                                          req.param("code_challenge_method"));
    // A bad request is never redirected: the redirect address itself may be what is wrong.
    if (!why.empty())
        return pages::send(res, 400, a.lang, words(a.lang, "Invalid request", "Geçersiz istek"),
                           "<p>" + pages::escape(why) + "</p>");
    // The login hint only fills in the e-mail field; it is not checked here and chooses no
    // account.
    loginPage(res, 200, a, words(a.lang, "Sign in", "Giriş"),
              loginForm(a, {}, req.param("login_hint")));
}

void DevIdpHandlers::authorize(const Req& req, Res& res) {
    auto f = formOf(req);
    AuthRequest a{f["client_id"],
                  f["redirect_uri"],
                  f["state"],
                  f["nonce"],
                  f["code_challenge"],
                  f["scope"],
                  f["lang"] == "tr" ? "tr" : "en"};
    // The same test as for the page, needed again because the hidden fields come back from the
    // browser and may have changed. It has to stay before any use of the redirect below, which
    // trusts a.redirectUri.
    std::string why = idp::requestProblem(a, config_.devIdpClients, f["response_type"],
                                          f["code_challenge_method"]);
    if (!why.empty())
        return pages::send(res, 400, a.lang, words(a.lang, "Invalid request", "Geçersiz istek"),
                           "<p>" + pages::escape(why) + "</p>");
    // Used for success and for cancel alike, so the client gets its state back either way. The
    // state is encoded so that an "&" in it cannot start a new parameter. The last two headers
    // keep the code out of caches and out of the Referer of later requests.
    auto redirect = [&](const std::string& query) {
        res.status = 302;
        res.setHeader("Location", withQuery(a.redirectUri, query + "&state=" + encodeUrl(a.state)));
        res.setHeader("Cache-Control", "no-store");
        res.setHeader("Referrer-Policy", "no-referrer");
    };
    // Handled before the sign-in, so cancelling works with empty fields and tries no password. Any
    // other action, or none, counts as a sign-in.
    if (f["action"] == "cancel") return redirect("error=access_denied");
    auto code = provider_.signIn(a, f["email"], f["password"], callerAddress(config_, req));
    if (code) return redirect("code=" + *code);
    const Refusal& r = code.refusal();
    std::string message =
        r.kind == Refusal::Kind::invalid
            ? words(a.lang, "Enter an e-mail and a password.", "Bir e-posta ve şifre girin.")
        : r.kind == Refusal::Kind::tooMany
            ? words(a.lang, "Too many attempts; try again later.",
                    "Çok fazla deneme; daha sonra tekrar deneyin.")
            : words(a.lang, "Wrong e-mail or password.", "E-posta ya da şifre yanlış.");
    // Follows the same three cases as the message above: 400 for missing input, 429 for too many
    // attempts and 401 for everything else.
    int status = r.kind == Refusal::Kind::invalid   ? 400
                 : r.kind == Refusal::Kind::tooMany ? 429
                                                    : 401;
    // The form is shown again with the e-mail in lower case; the password has to be typed anew.
    loginPage(res, status, a, words(a.lang, "Sign in", "Giriş"),
              loginForm(a, message, lower(f["email"])));
    // The wait is at least one second: with retryAt equal to the current time the difference is 0,
    // and the header says 1.
    if (r.kind == Refusal::Kind::tooMany)
        res.setHeader("Retry-After",
                      std::to_string(std::max<int64_t>(r.retryAt - config_.now(), 1)));
}

void DevIdpHandlers::token(const Req& req, Res& res) {
    auto f = formOf(req);
    // Filled by position, as above. Fields that do not belong to the grant type arrive as empty
    // strings.
    auto reply = provider_.token({f["grant_type"], f["client_id"], f["code"], f["redirect_uri"],
                                  f["code_verifier"], f["refresh_token"]});
    if (!reply) {
        // The refusal's own code becomes the OAuth error. Only the unauthorized kind answers 401;
        // all others answer 400.
        const Refusal& r = reply.refusal();
        return oauthError(res, r.kind == Refusal::Kind::unauthorized ? 401 : 400, r.code,
                          r.message);
    }
    res.setHeader("Cache-Control", "no-store");
    http::json(res, 200, *reply);
}

void DevIdpHandlers::revoke(const Req& req, Res& res) {
    provider_.revoke(formOf(req)["token"]);
    // RFC 7009: an unknown token is answered the same way.
    res.status = 200;
}

void DevIdpHandlers::userInfo(const Req& req, Res& res) {
    // RFC 6750: the token in the header, or in a form body of a POST.
    std::string token = http::bearer(req);
    // A token in the header wins; the body is looked at only when the header gives none.
    if (token.empty() && req.method == "POST") token = formOf(req)["access_token"];
    if (token.empty()) {
        // Without a token the challenge names no error; a token that was sent and refused gets
        // invalid_token in the header further down.
        res.setHeader("WWW-Authenticate", "Bearer");
        return oauthError(res, 401, "invalid_token", "send the access token");
    }
    auto claims = provider_.userInfo(token);
    if (!claims) {
        res.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return oauthError(res, 401, claims.refusal().code, claims.refusal().message);
    }
    http::json(res, 200, *claims);
}

void DevIdpHandlers::avatar(const Req& req, Res& res) {
    std::string name = req.capture(0);
    const std::string ext = ".png";
    // The first test demands at least one character before ".png". It also has to come before
    // compare, because for a shorter name the subtraction would wrap round and compare would
    // throw.
    if (name.size() <= ext.size() || name.size() > 200 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return http::error(res, 404, "NOT_FOUND", "no such picture");
    res.setHeader("Cache-Control", "public, max-age=86400");
    // For "ab.png" the picture is made from "ab". No account is looked up, so the answer does not
    // tell whether one exists.
    res.setContent(png::identicon(name.substr(0, name.size() - ext.size())), "image/png");
}

}  // namespace quillo::server::api
