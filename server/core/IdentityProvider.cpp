/*
 * Plays the server side of an OpenID Connect sign-in for local test accounts: an e-mail and
 * password buy a short-lived code, the code buys tokens, and an access token buys claims. The
 * steps share no session in memory, only store rows found by the SHA-256 of the code or token. A
 * random grant id owns those rows and ties together what came from one sign-in. signIn does not
 * repeat the checks of requestProblem, so a caller has to run them first.
 */
#include "server/core/IdentityProvider.h"

#include <algorithm>
#include <stdexcept>

#include "server/core/Accounts.h"
#include "server/util/Text.h"

namespace quillo::server::idp {

// The cheap checks come before the password hash, which costs the most. On a refusal `account` may
// be partly filled, so callers go by `why`.
Added addTestAccount(IdpStore& store, const std::string& email, const std::string& password,
                     const std::string& name, crypto::PasswordCost cost, int64_t now) {
    Added out;
    IdpAccount& acc = out.account;
    acc.email = lower(email);
    if (acc.email.find('@') == std::string::npos || !validUtf8(acc.email) || acc.email.size() > 254)
        return out.why = "not an e-mail address", out;
    if (std::string why = accounts::passwordProblem(password); !why.empty())
        return out.why = why, out;
    // The limit counts code points, not bytes: 256 times "ş" is 512 bytes and still passes.
    if (!validUtf8(name) || codePoints(name) > 256) return out.why = "the name is not valid", out;
    acc.displayName = name;
    crypto::init();
    // The subject, not the e-mail, is what codes and tokens carry to find the account again.
    acc.subject = crypto::randomDigits(21);
    acc.passwordHash = crypto::hashPassword(password, cost);
    acc.createdAt = now;
    // No lookup precedes this: the store's answer alone decides whether the e-mail is taken.
    if (!store.createIdpAccount(acc)) {
        out.why = "a test account with this e-mail exists";
        out.taken = true;
    }
    return out;
}

namespace {
// Codes and tokens share one table, so a lookup names the kind it expects: a refresh token shown
// to userInfo is looked for as an access token.
constexpr const char* kCodeKind = "devidpCode";
constexpr const char* kSpentKind = "devidpSpent";  // a code used once, for as long as it lived
constexpr const char* kRefreshKind = "devidpRefresh";
constexpr const char* kAccessKind = "devidpAccess";
// Also the life of the access token, and the expires_in that the client is told.
constexpr int64_t kIdTokenSeconds = 3600;
using Kind = Refusal::Kind;

// The characters PKCE (RFC 7636) allows in a verifier or challenge; both length bounds are
// inclusive.
bool unreserved(const std::string& s, size_t min, size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    return true;
}

// The padding spaces make it match whole words: in " openid email " the word "email" is found but
// "mail" is not.
bool inScope(const std::string& scope, const char* word) {
    return (" " + scope + " ").find(std::string(" ") + word + " ") != std::string::npos;
}

// A token's code row: its hash, at most 128 characters of token.
std::optional<std::string> tokenHash(const std::string& token) {
    // Callers treat nullopt like an unknown token and do not ask the store.
    if (token.empty() || token.size() > 128) return std::nullopt;
    return crypto::sha256Hex(token);
}

Refusal oauth(Kind kind, const char* error, const char* description) {
    return refuse(kind, error, description);
}
}  // namespace

bool loopbackRedirect(const std::string& uri) {
    for (const char* host : {"http://127.0.0.1:", "http://[::1]:", "http://localhost:"}) {
        std::string h = host;
        if (uri.rfind(h, 0) != 0) continue;
        size_t i = h.size(), digits = 0;
        while (i < uri.size() && std::isdigit(static_cast<unsigned char>(uri[i]))) ++i, ++digits;
        if (digits == 0 || digits > 5) return false;
        if (i == uri.size()) return true;
        if (uri[i] != '/') return false;
        // The path must be printable ASCII, and '#' is out because OAuth allows no fragment in a
        // redirect address.
        for (unsigned char c : uri.substr(i))
            if (c <= 0x20 || c >= 0x7f || c == '#' || c == '"' || c == '<' || c == '>')
                return false;
        return true;
    }
    return false;
}

// The first problem found is the one returned. The response type and method are parameters because
// AuthRequest does not keep them.
std::string requestProblem(const AuthRequest& a, const std::vector<std::string>& clients,
                           const std::string& responseType, const std::string& method) {
    if (std::find(clients.begin(), clients.end(), a.clientId) == clients.end())
        return "unknown client_id";
    if (!loopbackRedirect(a.redirectUri) || a.redirectUri.size() > 512)
        return "redirect_uri must be a loopback address (http://127.0.0.1:PORT/…)";
    if (responseType != "code") return "response_type must be code";
    // A SHA-256 is 32 bytes, which is 43 characters in unpadded base64url, hence the lower bound.
    if (method != "S256" || !unreserved(a.challenge, 43, 128))
        return "a code_challenge with code_challenge_method S256 is required";
    if (a.state.size() > 512 || a.nonce.size() > 512) return "state or nonce is too long";
    if (!inScope(a.scope, "openid")) return "scope must hold openid";
    return {};
}

Result<std::string> Provider::signIn(const AuthRequest& a, const std::string& emailText,
                                     const std::string& password, const std::string& address) {
    std::string email = lower(emailText);
    // Malformed input leaves before admitSignIn, so it is not put to the attempt limit; the 1024
    // cap bounds what is hashed.
    if (!accounts::validEmail(email) || password.empty() || password.size() > 1024)
        return refuse(Kind::invalid, "MISSING", "enter an e-mail and a password");
    // Admission comes before the account lookup, so tries at unknown addresses go through it too,
    // and a refused try costs no password hash.
    auto attempt = accounts::admitSignIn(store_, config_, email, address, "devidp");
    if (!attempt.admission.admitted) {
        Refusal r = refuse(Kind::tooMany, "TOO_MANY_ATTEMPTS_TRY_LATER", "too many attempts");
        r.retryAt = attempt.admission.retryAt;
        return r;
    }
    auto account = store_.idpAccountByEmail(email);
    // An unknown address and a wrong password get the same refusal.
    if (!account || !crypto::verifyPassword(account->passwordHash, password))
        return refuse(Kind::unauthorized, "WRONG", "wrong e-mail or password");
    // Reached only with the right password; a wrong one returns above and leaves its attempt
    // unsettled.
    accounts::settleSignIn(store_, attempt);
    int64_t now = config_.now();
    std::string code = crypto::randomToken(24);
    // What token() needs later: client, redirect address and challenge are compared with the
    // exchange, the rest feeds the ID token. `state` is not kept, so the caller must return it to
    // the client itself.
    Json data = {{"client_id", a.clientId},
                 {"redirect_uri", a.redirectUri},
                 {"code_challenge", a.challenge},
                 {"nonce", a.nonce},
                 {"scope", a.scope},
                 {"auth_time", now},
                 {"sub", account->subject}};
    // The grant is the code's owner, so another sign-in's code leaves this one be.
    store_.putCode(crypto::sha256Hex(code), {crypto::randomToken(16), kCodeKind, data.dump(), "", 0,
                                             now + config_.devIdpCodeSeconds});
    return code;
}

// Shared by the ID token and userInfo, so both show the same claims for a scope. With "openid"
// alone it adds nothing; the callers set `sub` themselves.
void Provider::addScopeClaims(Json& claims, const IdpAccount& account,
                              const std::string& scope) const {
    if (inScope(scope, "email")) {
        claims["email"] = account.email;
        claims["email_verified"] = true;
    }
    if (inScope(scope, "profile")) {
        claims["name"] = account.displayName;
        claims["picture"] = issuer() + "/avatar/" + account.subject + ".png";
    }
}

// Reaches the tokens through their owner, so tokens() must store both rows under the grant id. The
// spent mark is left in place.
void Provider::endGrant(const std::string& grant) {
    store_.dropCodes(grant, kRefreshKind);
    store_.dropCodes(grant, kAccessKind);
}

// Issues a full set of tokens for a grant, on the first exchange and on a refresh alike. Returns a
// null Json when the account is gone, which token() turns into invalid_grant.
Json Provider::tokens(const std::string& grant, const Json& granted, const std::string& nonce) {
    int64_t now = config_.now();
    std::string subject = granted.value("sub", ""), clientId = granted.value("client_id", "");
    std::string scope = granted.value("scope", "");
    auto account = store_.idpAccountBySubject(subject);
    if (!account) return Json();
    // The sign-in's time, which a refresh does not change.
    Json claims = {{"iss", issuer()},
                   {"aud", clientId},
                   {"azp", clientId},
                   {"sub", subject},
                   {"iat", now},
                   {"exp", now + kIdTokenSeconds},
                   {"auth_time", granted.value("auth_time", now)}};
    // A refresh passes an empty nonce, so only the ID token of the first exchange carries one.
    if (!nonce.empty()) claims["nonce"] = nonce;
    addScopeClaims(claims, *account, scope);
    // On a refresh this comes back as `granted`, so its keys must be the ones read above; a key
    // dropped here would be lost from the second refresh on.
    Json kept = {{"client_id", clientId},
                 {"scope", scope},
                 {"sub", subject},
                 {"auth_time", claims["auth_time"]}};
    std::string refresh = crypto::randomToken(32), access = crypto::randomToken(24);
    store_.putCode(crypto::sha256Hex(refresh),
                   {grant, kRefreshKind, kept.dump(), "", 0, now + config_.devIdpRefreshSeconds});
    store_.putCode(crypto::sha256Hex(access),
                   {grant, kAccessKind, kept.dump(), "", 0, now + kIdTokenSeconds});
    // This reply is the one place the raw tokens appear, since the store got their hashes. The
    // claims cross into jwt::Json as text.
    return {{"access_token", access},
            {"token_type", "Bearer"},
            {"expires_in", kIdTokenSeconds},
            {"scope", scope},
            {"refresh_token", refresh},
            {"id_token", jwt::signRs256(key_.get(), jwt::Json::parse(claims.dump()))}};
}

// Both grant types end in tokens() under the grant they came with, so a later revoke reaches
// whatever was issued along the way.
Result<Json> Provider::token(const TokenRequest& t) {
    const auto& clients = config_.devIdpClients;
    if (std::find(clients.begin(), clients.end(), t.clientId) == clients.end())
        return oauth(Kind::unauthorized, "invalid_client", "unknown client_id");
    int64_t now = config_.now();
    Json reply;
    if (t.grantType == "authorization_code") {
        auto hash = tokenHash(t.code);
        // Taking the code, not just peeking, is what limits it to one exchange.
        auto code = hash ? store_.takeCode(*hash, kCodeKind, now) : std::nullopt;
        if (!code) {
            // RFC 6749 4.1.2: a code used again ends what it gave the first time.
            if (auto spent = hash ? store_.peekCode(*hash, kSpentKind, now) : std::nullopt)
                endGrant(spent->owner);
            return oauth(Kind::invalid, "invalid_grant", "the code is invalid, used or expired");
        }
        // Marked before the checks below, so a wrong verifier or client also uses the code up. The
        // mark expires with the code, after which a replay is merely an unknown code.
        store_.putCode(*hash, {code->owner, kSpentKind, "", "", 0, code->expiresAt});
        Json data = Json::parse(code->data, nullptr, false);
        if (!data.is_object())
            return oauth(Kind::invalid, "invalid_grant", "the code is invalid, used or expired");
        if (!data.contains("sub")) data["sub"] = code->owner;  // a code from before grants
        // The redirect address must equal the one of the sign-in character for character, port
        // included.
        if (data.value("client_id", "") != t.clientId ||
            data.value("redirect_uri", "") != t.redirectUri)
            return oauth(Kind::invalid, "invalid_grant", "the code was issued to another client");
        // PKCE: the client proves it started the sign-in by showing the text whose hash it sent as
        // the challenge. A row without a challenge cannot match, as the hash is not empty.
        if (!unreserved(t.verifier, 43, 128) ||
            crypto::base64url(crypto::sha256(t.verifier)) != data.value("code_challenge", ""))
            return oauth(Kind::invalid, "invalid_grant", "the code_verifier does not match");
        reply = tokens(code->owner, data, data.value("nonce", ""));
    } else if (t.grantType == "refresh_token") {
        auto hash = tokenHash(t.refreshToken);
        // Peeks first, so a request with the wrong client id does not spend the token. The take
        // further down then decides: if another request got there in between, this one is refused.
        auto held = hash ? store_.peekCode(*hash, kRefreshKind, now) : std::nullopt;
        Json data = held ? Json::parse(held->data, nullptr, false) : Json();
        if (!held || !data.is_object() || data.value("client_id", "") != t.clientId)
            return oauth(Kind::invalid, "invalid_grant", "the refresh token is not valid");
        // Spent by its use: the reply's refresh token replaces it.
        if (!store_.takeCode(*hash, kRefreshKind, now))
            return oauth(Kind::invalid, "invalid_grant", "the refresh token is not valid");
        reply = tokens(held->owner, data, "");
    } else {
        return oauth(Kind::invalid, "unsupported_grant_type",
                     "grant_type is authorization_code or refresh_token");
    }
    // Only tokens() yields null here; by then the code or refresh token is already spent.
    if (reply.is_null())
        return oauth(Kind::invalid, "invalid_grant", "the account no longer exists");
    return reply;
}

void Provider::revoke(const std::string& token) {
    auto hash = tokenHash(token);
    if (!hash) return;
    int64_t now = config_.now();
    // A refresh token takes its whole grant along, an access token only itself. Nothing reports
    // whether the token was known.
    if (auto refresh = store_.takeCode(*hash, kRefreshKind, now))
        endGrant(refresh->owner);
    else
        store_.takeCode(*hash, kAccessKind, now);
}

// Peeks, so an access token works repeatedly until it expires or is dropped.
Result<Json> Provider::userInfo(const std::string& accessToken) {
    auto hash = tokenHash(accessToken);
    auto held = hash ? store_.peekCode(*hash, kAccessKind, config_.now()) : std::nullopt;
    // Tokens from before grants held the subject alone, with every scope.
    Json data = held ? Json::parse(held->data, nullptr, false) : Json();
    // A bare subject of digits parses as a JSON number, not an object, so the raw text is used as
    // the subject.
    if (held && !data.is_object()) data = {{"sub", held->data}, {"scope", "openid email profile"}};
    auto account = held ? store_.idpAccountBySubject(data.value("sub", "")) : std::nullopt;
    if (!account)
        return oauth(Kind::unauthorized, "invalid_token", "the access token is not valid");
    Json claims = {{"sub", account->subject}};
    addScopeClaims(claims, *account, data.value("scope", ""));
    return claims;
}

const jwt::RsaKey& SigningKey::get() {
    // Concurrent first callers wait for one load. If it throws, the flag stays unset and the next
    // call tries again.
    std::call_once(once_, [this] {
        if (store_.servesManyHosts()) {
            // A candidate key is generated in any case, but the one used is what the store
            // returns, so that instances agree.
            std::string pem = store_.sharedKey("dev-idp-rsa", jwt::RsaKey::generate().privatePem());
            auto key = jwt::RsaKey::fromPrivatePem(pem);
            if (!key) throw std::runtime_error("store: the development provider's key is damaged");
            key_ = std::make_unique<jwt::RsaKey>(std::move(*key));
            return;
        }
        key_ =
            std::make_unique<jwt::RsaKey>(jwt::RsaKey::loadOrCreate(dataDir_ + "/devidp-key.pem"));
    });
    return *key_;
}

}  // namespace quillo::server::idp
