#include "server/core/Accounts.h"

#include <cctype>

#include "server/auth/Crypto.h"
#include "server/util/Text.h"

namespace quillo::server::accounts {

bool validEmail(const std::string& email) {
    if (email.size() < 3 || email.size() > 254) return false;
    size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    std::string domain = email.substr(at + 1);
    size_t dot = domain.rfind('.');
    if (domain.empty() || dot == std::string::npos || dot == 0 || dot + 1 == domain.size() ||
        domain.find("..") != std::string::npos)
        return false;
    for (unsigned char c : email)
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
            c == '\\' || c == '(' || c == ')' || c == '[' || c == ']')
            return false;
    return true;
}

std::string passwordProblem(const std::string& password) {
    if (codePoints(password) < kMinPassword)
        return "the password must be 6 characters long or more";
    if (password.size() > kMaxPasswordBytes) return "the password is longer than 1024 bytes";
    return {};
}

std::string displayNameProblem(const std::string& name) {
    if (codePoints(name) <= kMaxDisplayNameChars) return {};
    return "the display name is longer than " + std::to_string(kMaxDisplayNameChars) +
           " characters";
}

bool validCode(const std::string& code) {
    if (code.empty() || code.size() > 128) return false;
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

std::string hashPassword(const ServerConfig& config, const std::string& password) {
    return crypto::hashPassword(password, {config.passwordOpsLimit, config.passwordMemLimit});
}

SignInAttempt admitSignIn(LimitStore& store, const ServerConfig& config, const std::string& email,
                          const std::string& address, const std::string& scope) {
    int64_t window = config.signInFailureWindowSeconds;
    // An e-mail address holds no blank, so the pair's key is unambiguous.
    std::vector<AttemptLimit> limits = {
        {scope + ":" + email + " " + address, window, 0, config.signInFreeFailures,
         config.signInFirstDelaySeconds, config.signInMaxDelaySeconds},
        {scope + "-account:" + email, window, config.signInMaxFailuresPerAccount},
        {scope + "-address:" + address, window, config.signInMaxFailuresPerAddress},
    };
    SignInAttempt a;
    a.admission = store.admitAttempt(limits, config.now());
    for (auto& l : limits) a.keys.push_back(l.key);
    return a;
}

void settleSignIn(LimitStore& store, const SignInAttempt& a) {
    store.settleAttempt({a.keys[1], a.keys[2]}, {a.keys[0]});
}

void forgetSignIns(LimitStore& store, const std::string& email, const std::string& address) {
    store.settleAttempt({}, {"signin-account:" + email, "signin:" + email + " " + address});
}

Admission admitMail(LimitStore& store, const ServerConfig& config, const std::string& email,
                    const std::string& address) {
    return store.admitAttempt({{"mail-account:" + email, 3600, config.mailsPerAccountPerHour},
                               {"mail-address:" + address, 3600, config.mailsPerAddressPerHour}},
                              config.now());
}

namespace {
// Tokens carry their session id before the dot.
std::string newRefreshToken(const std::string& sid) {
    return sid + "." + crypto::randomToken(32);
}
}  // namespace

Sessions::Tokens Sessions::open(const UserRecord& user) {
    int64_t now = config_.now();
    SessionRecord s;
    s.sid = crypto::randomToken(16);
    std::string refreshToken = newRefreshToken(s.sid);
    s.uid = user.uid;
    s.refreshHash = crypto::sha256Hex(refreshToken);
    s.createdAt = now;
    s.authTime = now;
    s.expiresAt = now + config_.refreshTokenSeconds;
    store_.createSession(s);
    Tokens t = idToken(s, user);
    t.refreshToken = refreshToken;
    return t;
}

Sessions::Tokens Sessions::idToken(const SessionRecord& s, const UserRecord& user) const {
    int64_t now = config_.now();
    IdClaims c{user.uid, s.sid, now, now + config_.idTokenSeconds, s.authTime};
    return {signer_.sign(c), {}, config_.idTokenSeconds};
}

Sessions::Check Sessions::check(std::string_view token) const {
    if (token.empty())
        return {std::nullopt, "MISSING_TOKEN", "sign in first: the request carries no ID token"};
    auto claims = signer_.verify(token);
    if (!claims) return {std::nullopt, "INVALID_ID_TOKEN", "the ID token is not valid"};
    if (claims->expiresAt <= config_.now())
        return {std::nullopt, "TOKEN_EXPIRED", "the ID token has expired; refresh it"};
    return {std::move(claims)};
}

std::string Sessions::sessionIdOf(const std::string& token, const std::string& hash) {
    size_t dot = token.find('.');
    if (dot != std::string::npos) return token.substr(0, dot);
    // Tokens issued before they rotated are found by their hash.
    auto s = store_.sessionByRefreshHash(hash);
    return s ? s->sid : std::string();
}

Sessions::Refresh Sessions::refresh(const std::string& token) {
    std::string hash = crypto::sha256Hex(token);
    std::string sid = sessionIdOf(token, hash);
    Refresh r;
    if (sid.empty()) return r;
    r.fresh = newRefreshToken(sid);
    r.use = store_.rotateRefreshToken(sid, hash, crypto::sha256Hex(r.fresh), config_.now(),
                                      config_.refreshGraceSeconds, &r.session);
    return r;
}

std::optional<SessionRecord> Sessions::ownerOf(const std::string& token) {
    std::string hash = crypto::sha256Hex(token);
    auto s = store_.sessionById(sessionIdOf(token, hash));
    if (s && (s->refreshHash == hash || s->previousHash == hash)) return s;
    return std::nullopt;
}

std::optional<std::string> Sessions::sessionOf(std::string_view idToken) const {
    auto claims = signer_.verify(idToken);
    if (!claims) return std::nullopt;
    return claims->sid;
}

}  // namespace quillo::server::accounts
