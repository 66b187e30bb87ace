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
constexpr const char* kCodeKind = "devidpCode";
constexpr const char* kRefreshKind = "devidpRefresh";
constexpr const char* kAccessKind = "devidpAccess";
constexpr int64_t kIdTokenSeconds = 3600;

struct AuthRequest {
    std::string clientId, redirectUri, state, nonce, challenge, scope, lang;
};

bool unreserved(const std::string& s, size_t min, size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    return true;
}

// RFC 8252: a native app's redirect is http to the loopback address on any port.
bool loopbackRedirect(const std::string& uri) {
    for (const char* host : {"http://127.0.0.1:", "http://[::1]:", "http://localhost:"}) {
        std::string h = host;
        if (uri.rfind(h, 0) != 0) continue;
        size_t i = h.size(), digits = 0;
        while (i < uri.size() && std::isdigit(static_cast<unsigned char>(uri[i]))) ++i, ++digits;
        if (digits == 0 || digits > 5) return false;
        if (i == uri.size()) return true;
        if (uri[i] != '/') return false;
        for (unsigned char c : uri.substr(i))
            if (c <= 0x20 || c >= 0x7f || c == '#' || c == '"' || c == '<' || c == '>')
                return false;
        return true;
    }
    return false;
}

std::string words(const std::string& lang, const char* en, const char* tr) {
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
    for (auto& [k, v] : http::parseUrlEncoded(req.body)) out.emplace(k, v);
    return out;
}
}  // namespace

void DevIdpHandlers::discovery(const Req&, Res& res) {
    std::string i = issuer_.devIssuer();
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
    http::json(res, 200, {{"keys", Json::array({Json::parse(key_.get().publicJwk().dump())})}});
}

namespace {
// The request's parameters, checked; an empty text when they are fine, else why not.
std::string checkRequest(const AuthRequest& a, const std::vector<std::string>& clients,
                         const std::string& responseType, const std::string& method) {
    if (std::find(clients.begin(), clients.end(), a.clientId) == clients.end())
        return "unknown client_id";
    if (!loopbackRedirect(a.redirectUri) || a.redirectUri.size() > 512)
        return "redirect_uri must be a loopback address (http://127.0.0.1:PORT/…)";
    if (responseType != "code") return "response_type must be code";
    if (method != "S256" || !unreserved(a.challenge, 43, 128))
        return "a code_challenge with code_challenge_method S256 is required";
    if (a.state.size() > 512 || a.nonce.size() > 512) return "state or nonce is too long";
    if ((" " + a.scope + " ").find(" openid ") == std::string::npos)
        return "scope must hold openid";
    return {};
}

std::string loginForm(const AuthRequest& a, const std::string& message, const std::string& email) {
    auto hidden = [](const char* name, const std::string& v) {
        return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" +
               pages::escape(v) + "\">";
    };
    const std::string& l = a.lang;
    std::string html;
    if (!message.empty()) html += "<p class=\"error\">" + pages::escape(message) + "</p>";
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

std::string withQuery(const std::string& uri, const std::string& query) {
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + query;
}
}  // namespace

void DevIdpHandlers::authorizePage(const Req& req, Res& res) {
    AuthRequest a{req.param("client_id"), req.param("redirect_uri"),   req.param("state"),
                  req.param("nonce"),     req.param("code_challenge"), req.param("scope"),
                  pages::language(req)};
    std::string why = checkRequest(a, config_.devIdpClients, req.param("response_type"),
                                   req.param("code_challenge_method"));
    // A bad request is never redirected: the redirect address itself may be what is wrong.
    if (!why.empty())
        return pages::send(res, 400, a.lang, words(a.lang, "Invalid request", "Geçersiz istek"),
                           "<p>" + pages::escape(why) + "</p>");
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
    std::string why =
        checkRequest(a, config_.devIdpClients, f["response_type"], f["code_challenge_method"]);
    if (!why.empty())
        return pages::send(res, 400, a.lang, words(a.lang, "Invalid request", "Geçersiz istek"),
                           "<p>" + pages::escape(why) + "</p>");
    auto redirect = [&](const std::string& query) {
        res.status = 302;
        res.setHeader("Location", withQuery(a.redirectUri, query + "&state=" + encodeUrl(a.state)));
        res.setHeader("Cache-Control", "no-store");
        res.setHeader("Referrer-Policy", "no-referrer");
    };
    if (f["action"] == "cancel") return redirect("error=access_denied");
    std::string email = lower(f["email"]);
    const std::string& password = f["password"];
    std::string title = words(a.lang, "Sign in", "Giriş");
    if (!accounts::validEmail(email) || password.empty() || password.size() > 1024)
        return loginPage(
            res, 400, a, title,
            loginForm(
                a, words(a.lang, "Enter an e-mail and a password.", "Bir e-posta ve şifre girin."),
                email));
    auto attempt =
        accounts::admitSignIn(store_, config_, email, callerAddress(config_, req), "devidp");
    if (!attempt.admission.admitted) {
        loginPage(res, 429, a, title,
                  loginForm(a,
                            words(a.lang, "Too many attempts; try again later.",
                                  "Çok fazla deneme; daha sonra tekrar deneyin."),
                            email));
        res.setHeader("Retry-After", std::to_string(std::max<int64_t>(
                                         attempt.admission.retryAt - config_.now(), 1)));
        return;
    }
    auto account = store_.idpAccountByEmail(email);
    if (!account || !crypto::verifyPassword(account->passwordHash, password))
        return loginPage(
            res, 401, a, title,
            loginForm(a, words(a.lang, "Wrong e-mail or password.", "E-posta ya da şifre yanlış."),
                      email));
    accounts::settleSignIn(store_, attempt);
    std::string code = crypto::randomToken(24);
    Json data = {{"client_id", a.clientId},
                 {"redirect_uri", a.redirectUri},
                 {"code_challenge", a.challenge},
                 {"nonce", a.nonce},
                 {"scope", a.scope},
                 {"auth_time", config_.now()}};
    store_.putCode(crypto::sha256Hex(code), {account->subject, kCodeKind, data.dump(), "", 0,
                                             config_.now() + config_.devIdpCodeSeconds});
    redirect("code=" + code);
}

void DevIdpHandlers::token(const Req& req, Res& res) {
    auto f = formOf(req);
    int64_t now = config_.now();
    std::string clientId = f["client_id"];
    if (std::find(config_.devIdpClients.begin(), config_.devIdpClients.end(), clientId) ==
        config_.devIdpClients.end())
        return oauthError(res, 401, "invalid_client", "unknown client_id");
    std::string subject, nonce, scope;
    int64_t authTime = now;
    std::string refreshToken;
    if (f["grant_type"] == "authorization_code") {
        auto code = f["code"].empty() || f["code"].size() > 128
                        ? std::nullopt
                        : store_.takeCode(crypto::sha256Hex(f["code"]), kCodeKind, now);
        Json data = code ? Json::parse(code->data, nullptr, false) : Json();
        if (!code || !data.is_object())
            return oauthError(res, 400, "invalid_grant", "the code is invalid, used or expired");
        if (data.value("client_id", "") != clientId ||
            data.value("redirect_uri", "") != f["redirect_uri"])
            return oauthError(res, 400, "invalid_grant", "the code was issued to another client");
        const std::string& verifier = f["code_verifier"];
        if (!unreserved(verifier, 43, 128) ||
            crypto::base64url(crypto::sha256(verifier)) != data.value("code_challenge", ""))
            return oauthError(res, 400, "invalid_grant", "the code_verifier does not match");
        subject = code->owner;
        nonce = data.value("nonce", "");
        scope = data.value("scope", "");
        authTime = data.value("auth_time", now);
        refreshToken = crypto::randomToken(32);
        store_.putCode(crypto::sha256Hex(refreshToken),
                       {subject + " " + clientId, kRefreshKind,
                        Json{{"client_id", clientId}, {"scope", scope}, {"sub", subject}}.dump(),
                        "", 0, now + config_.devIdpRefreshSeconds});
    } else if (f["grant_type"] == "refresh_token") {
        auto code = f["refresh_token"].empty() || f["refresh_token"].size() > 128
                        ? std::nullopt
                        : store_.peekCode(crypto::sha256Hex(f["refresh_token"]), kRefreshKind, now);
        Json data = code ? Json::parse(code->data, nullptr, false) : Json();
        if (!code || !data.is_object() || data.value("client_id", "") != clientId)
            return oauthError(res, 400, "invalid_grant", "the refresh token is not valid");
        subject = data.value("sub", "");
        scope = data.value("scope", "");
    } else {
        return oauthError(res, 400, "unsupported_grant_type",
                          "grant_type is authorization_code or refresh_token");
    }
    auto account = store_.idpAccountBySubject(subject);
    if (!account) return oauthError(res, 400, "invalid_grant", "the account no longer exists");
    Json claims = {{"iss", issuer_.devIssuer()},
                   {"aud", clientId},
                   {"azp", clientId},
                   {"sub", subject},
                   {"iat", now},
                   {"exp", now + kIdTokenSeconds},
                   {"auth_time", authTime}};
    if (!nonce.empty()) claims["nonce"] = nonce;
    if ((" " + scope + " ").find(" email ") != std::string::npos) {
        claims["email"] = account->email;
        claims["email_verified"] = true;
    }
    if ((" " + scope + " ").find(" profile ") != std::string::npos) {
        claims["name"] = account->displayName;
        claims["picture"] = issuer_.devIssuer() + "/avatar/" + subject + ".png";
    }
    std::string access = crypto::randomToken(24);
    store_.putCode(crypto::sha256Hex(access),
                   {crypto::sha256Hex(access), kAccessKind, subject, "", 0, now + kIdTokenSeconds});
    Json reply = {{"access_token", access},
                  {"token_type", "Bearer"},
                  {"expires_in", kIdTokenSeconds},
                  {"scope", scope},
                  {"id_token", jwt::signRs256(key_.get(), jwt::Json::parse(claims.dump()))}};
    if (!refreshToken.empty()) reply["refresh_token"] = refreshToken;
    res.setHeader("Cache-Control", "no-store");
    http::json(res, 200, reply);
}

void DevIdpHandlers::revoke(const Req& req, Res& res) {
    auto f = formOf(req);
    const std::string& token = f["token"];
    if (!token.empty() && token.size() <= 128) {
        std::string hash = crypto::sha256Hex(token);
        if (!store_.takeCode(hash, kRefreshKind, config_.now()))
            store_.takeCode(hash, kAccessKind, config_.now());
    }
    // RFC 7009: an unknown token is answered the same way.
    res.status = 200;
}

void DevIdpHandlers::userInfo(const Req& req, Res& res) {
    std::string token = http::bearer(req);
    auto code = token.empty() || token.size() > 128
                    ? std::nullopt
                    : store_.peekCode(crypto::sha256Hex(token), kAccessKind, config_.now());
    auto account = code ? store_.idpAccountBySubject(code->data) : std::nullopt;
    if (!account) return oauthError(res, 401, "invalid_token", "the access token is not valid");
    http::json(res, 200,
               {{"sub", account->subject},
                {"email", account->email},
                {"email_verified", true},
                {"name", account->displayName},
                {"picture", issuer_.devIssuer() + "/avatar/" + account->subject + ".png"}});
}

void DevIdpHandlers::avatar(const Req& req, Res& res) {
    std::string name = req.capture(0);
    const std::string ext = ".png";
    if (name.size() <= ext.size() || name.size() > 200 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return http::error(res, 404, "NOT_FOUND", "no such picture");
    res.setHeader("Cache-Control", "public, max-age=86400");
    res.setContent(png::identicon(name.substr(0, name.size() - ext.size())), "image/png");
}

}  // namespace quillo::server::api
