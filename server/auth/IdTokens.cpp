/*
 * Decides whether an ID token proves a sign-in at a given issuer, and if so turns its payload into
 * IdentityClaims. The checks run in a fixed order: shape, algorithm and key id, then the
 * signature, and only then issuer, audience, times and subject, so no claim is read before the
 * signature holds. The first failed check ends the call with a code and message and no claims.
 * Keys come from the shared JwksCache, so a call may wait for a fetch.
 */
#include "server/auth/IdTokens.h"

#include <algorithm>

namespace quillo::server {

namespace {
IdTokenCheck refused(std::string code, std::string message) {
    return {std::nullopt, std::move(code), std::move(message)};
}

// A missing member and one that is not a string both read as empty, so callers test for empty
// alone; a numeric "sub" is refused just like an absent one.
std::string text(const jwt::Json& j, const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Google has sent email_verified as a boolean and as the text "true".
bool truth(const jwt::Json& j, const char* k) {
    auto it = j.find(k);
    if (it == j.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return it->is_string() && it->get<std::string>() == "true";
}
}  // namespace

IdTokenCheck IdTokenVerifier::verify(const std::string& token, const TokenIssuer& issuer) const {
    if (token.empty()) return refused("MISSING_ID_TOKEN", "'idToken' is required");
    auto parsed = jwt::parse(token);
    if (!parsed) return refused("INVALID_ID_TOKEN", "the ID token is malformed");
    // Only RS256: "none", HMAC with the public key as secret and the like are refused outright.
    if (text(parsed->header, "alg") != "RS256")
        return refused("INVALID_ID_TOKEN", "the ID token is not signed with RS256");
    std::string kid = text(parsed->header, "kid");
    if (kid.empty() || kid.size() > 256)
        return refused("INVALID_ID_TOKEN", "the ID token names no signing key");
    // The kid is still unverified here, but it only picks among the keys at the configured
    // jwksUrl; the token cannot say where its key is fetched from.
    auto key = keys_.key(issuer.jwksUrl, kid);
    if (!key) return refused("INVALID_ID_TOKEN", "the ID token's signing key is not the issuer's");
    if (!key->verify(parsed->signingInput, parsed->signature))
        return refused("INVALID_ID_TOKEN", "the ID token's signature does not check");

    const jwt::Json& p = parsed->payload;
    std::string iss = text(p, "iss");
    bool issuerOk =
        !iss.empty() &&
        (iss == issuer.issuer || std::find(issuer.alsoAccepted.begin(), issuer.alsoAccepted.end(),
                                           iss) != issuer.alsoAccepted.end());
    if (!issuerOk) return refused("INVALID_ID_TOKEN", "the ID token is from another issuer");

    // aud is one client id or a list of them: one of ours, the others trusted ones; with a list,
    // azp names the one it was issued to, which must be ours.
    auto listed = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    std::vector<std::string> aud;
    // p is const, and operator[] on a const Json must not be given a missing key, so contains()
    // has to come first.
    bool audienceOk = p.contains("aud") && (p["aud"].is_string() || p["aud"].is_array());
    if (audienceOk && p["aud"].is_string()) aud.push_back(p["aud"]);
    if (audienceOk && p["aud"].is_array())
        for (auto& a : p["aud"]) {
            if (!a.is_string()) audienceOk = false;
            if (a.is_string()) aud.push_back(a);
        }
    // An empty list is refused here too, since any_of over nothing is false.
    audienceOk = audienceOk && std::any_of(aud.begin(), aud.end(), [&](const std::string& a) {
                     return listed(issuer.audiences, a);
                 });
    for (auto& a : aud)
        if (!listed(issuer.audiences, a) && !listed(issuer.trustedAudiences, a))
            audienceOk = false;
    if (p.contains("azp") && !listed(issuer.audiences, text(p, "azp"))) audienceOk = false;
    // With "ours" in audiences and "partner" in trustedAudiences, aud ["ours","partner"] passes
    // only with azp "ours"; aud ["ours"] passes without any azp.
    if (aud.size() > 1 && !p.contains("azp")) audienceOk = false;
    if (!audienceOk) return refused("INVALID_ID_TOKEN", "the ID token is for another client");

    auto exp = jwt::numericDate(p, "exp"), iat = jwt::numericDate(p, "iat");
    auto nbf = jwt::numericDate(p, "nbf");
    // The outer optional is empty for a malformed time, the inner one for an absent claim: exp and
    // iat must be present, while nbf may be missing.
    if (!exp || !iat || !*exp || !*iat || !nbf)
        return refused("INVALID_ID_TOKEN", "the ID token's times are not whole seconds in range");
    int64_t now = clock_();
    // With a skew of 60 and now at 1000, exp 940 is refused and 941 passes; iat or nbf 1060 passes
    // and 1061 is refused.
    if (**exp <= now - skew_) return refused("ID_TOKEN_EXPIRED", "the ID token has expired");
    if (**iat > now + skew_)
        return refused("INVALID_ID_TOKEN", "the ID token was issued in the future");
    if (*nbf && **nbf > now + skew_)
        return refused("INVALID_ID_TOKEN", "the ID token is not valid yet");

    IdentityClaims c;
    // The configured spelling is stored, not the token's own, so a user gets the same issuer
    // whichever accepted spelling arrived.
    c.issuer = issuer.issuer;
    c.subject = text(p, "sub");
    if (c.subject.empty() || c.subject.size() > 255)
        return refused("INVALID_ID_TOKEN", "the ID token names no subject");
    c.email = text(p, "email");
    c.emailVerified = !c.email.empty() && truth(p, "email_verified");
    c.name = text(p, "name");
    c.picture = text(p, "picture");
    // The double loses nothing: numericDate() has already held iat to whole seconds far below
    // 2^53.
    c.issuedAt = int64_t(p["iat"].get<double>());
    return {c, {}, {}};
}

}  // namespace quillo::server
